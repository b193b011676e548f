"""Playing timelines: the description line, clip lines, position, the end."""

from __future__ import annotations

import re
import shlex

from conftest import NO_KEYS

# The harness reads text with universal newlines, so each "\r" that ends a
# position line arrives as "\n".
POSITION = re.compile(r"<position: (\d+:\d\d:\d\d\.\d{9}) duration: (\d+:\d\d:\d\d\.\d{9})/>\n")


def description_of(stdout: str) -> str:
    match = re.search(r"^Timeline description: `(.*)`$", stdout, re.M)
    assert match, stdout
    return match.group(1)


def test_a_clip_plays_to_its_end(launch, media, tmp_path):
    clip = media("clip.crvm", duration_ms=600)
    result = launch("+clip", clip.name)
    assert result.returncode == 0, result.stderr
    out = result.stdout
    uri = clip.as_uri()
    assert out.startswith(NO_KEYS + "\n\nTimeline description: `")
    assert description_of(out) == (f"+track audio +track video +clip {uri} start=0:00:00.000000000 "
                                   "duration=0:00:00.600000000")
    assert (f"====================\n\n    - Clip from: '{uri}' [∋Quicktime, ▶H.264 (High Profile), ♫MPEG-4 AAC]\n"
            "        start=0:00:00.000000000 duration=0:00:00.600000000\n\n") in out
    positions = POSITION.findall(out)
    assert positions and all(duration == "0:00:00.600000000" for _, duration in positions)
    assert [p for p, _ in positions] == sorted(p for p, _ in positions)
    assert out.endswith("/>\nDone\n\n")
    assert result.stderr == "  layer 0: \n  --------\n"


def test_the_printed_description_fed_back_gives_the_same_line(launch, media):
    media("a.crvm", duration_ms=200)
    media("b.crvm", duration_ms=400)
    first = launch("--mute", "+clip", "a.crvm", "+clip", "b.crvm", "inpoint=0.1", "+test-clip", "snow",
                   "start=0.1", "duration=0.2", "layer=1")
    assert first.returncode == 0, first.stderr
    line = description_of(first.stdout)
    assert "inpoint=0:00:00.100000000" in line and "layer=1" in line
    again = launch("--mute", *shlex.split(line))
    assert again.returncode == 0, again.stderr
    assert description_of(again.stdout) == line


def test_file_names_with_blanks_and_equals_signs_are_quoted(launch, media):
    clip = media("my clip=1.crvm", duration_ms=100)
    result = launch("--mute", "+clip", clip.name, "set-name", "a name")
    assert result.returncode == 0, result.stderr
    line = description_of(result.stdout)
    assert f'+clip "file://{clip.parent.as_uri()[7:]}/my%20clip=1.crvm" start=' in line
    assert launch("--mute", *shlex.split(line)).returncode == 0


def test_clips_follow_each_other_and_the_printer_shows_in_points_only_when_set(launch, media):
    media("a.crvm", duration_ms=200)
    result = launch("--mute", "+clip", "a.crvm", "+clip", "a.crvm", "inpoint=0.05", "+test-clip", "bars",
                    "start=0.1", "duration=0.1", "layer=2")
    assert result.returncode == 0, result.stderr
    body = result.stdout.split("====================\n\n", 1)[1]
    assert ("        start=0:00:00.000000000 duration=0:00:00.200000000\n"
            "    - Clip from: ") in body
    assert "        start=0:00:00.200000000 inpoint=0:00:00.050000000 duration=0:00:00.350000000\n" in body
    assert "    - testclip" in body and "        start=0:00:00.100000000 duration=0:00:00.200000000\n" in body
    # The empty layer 1 prints nothing, not even its heading.
    assert result.stderr == "  layer 0: \n  --------\n\n  layer 2: \n  --------\n"


def test_an_empty_timeline_ends_at_once(launch):
    result = launch("--mute", timeout=5)
    assert result.returncode == 0, result.stderr
    assert result.stdout == NO_KEYS + "\n\nDone\n\n"


def test_mute_uses_fake_sinks_and_a_requested_sink_replaces_one(launch, media, tmp_path):
    media("a.crvm", duration_ms=100)
    dots = tmp_path / "dots"
    result = launch("--mute", "--videosink", "fakesink sync=true", "+clip", "a.crvm",
                    env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    eos = next(dots.glob("*-mox-launch.eos.dot")).read_text()
    assert "CrvFakeAudioSink" in eos and "CrvFakeSink" in eos and "CrvFakeVideoSink" not in eos


def test_track_types_leave_only_the_tracks_asked_for(launch, media, tmp_path):
    media("a.crvm", duration_ms=100)
    dots = tmp_path / "dots"
    result = launch("--mute", "-t", "video", "--video-caps", "video/x-raw, width=(int)64", "+clip", "a.crvm",
                    env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    line = description_of(result.stdout)
    assert line.startswith('+track video restrictions="video/x-raw, width=(int)64" +clip ')
    eos = next(dots.glob("*-mox-launch.eos.dot")).read_text()
    assert "MOXVideoTrack" in eos and "MOXAudioTrack" not in eos
    assert "width: 64" in eos
