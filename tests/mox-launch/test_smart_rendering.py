"""Smart rendering: clips already in the chosen format pass into the output
untouched, through an encoder that is still there, the H.264 encoder tuned
so that re-encoded stretches join the ones passed untouched."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from test_rendering import discover, typefind

TUNED = ("bframes=0", "b-adapt=false", "b-pyramid=false")
# The clip's own buffers: 64-byte video buffers, 50 ms audio buffers.
CLIP = "\n".join([
    "crv-test-media 1",
    'container, caps="video/quicktime, variant=(string)iso", duration=(guint64)300000000',
    'stream, caps="video/x-h264, width=(int)320, height=(int)240, framerate=(fraction)25/1", buffer-size=64',
    'stream, caps="audio/mpeg, mpegversion=(int)4, rate=(int)44100, channels=(int)2", '
    "buffer-duration=(guint64)50000000", ""])
UNTOUCHED = {"video0": (64, 100_000_000), "audio0": (16, 50_000_000)}
ENCODED = {"video0": (16, 40_000_000), "audio0": (16, 20_000_000)}


def first_buffers(path: Path) -> dict[str, tuple[int, int]]:
    """Each written stream's first buffer: its size and duration."""
    text = path.read_text()
    default = int(re.search(r"^container, .*buffer-duration=\(uint64\)(\d+)", text, re.M).group(1))
    streams = {}
    for line in re.findall(r"^stream, .*$", text, re.M):
        size = re.search(r"buffer-size=\(int\)(\d+)", line)
        duration = re.search(r"buffer-duration=\(uint64\)(\d+)", line)
        streams[re.search(r"id=\(string\)(\w+)", line).group(1)] = (
            int(size.group(1)) if size else 16, int(duration.group(1)) if duration else default)
    return streams


def encoder_label(dots: Path) -> list[str]:
    """The label lines of the H.264 encoder in the dump taken at the end."""
    eos = next(dots.glob("*-mox-launch.eos.dot")).read_text()
    return re.search(r'label="CrvX264Enc\\n([^"]*)"', eos).group(1).split("\\n")


@pytest.mark.parametrize("args, untouched", [
    (["--smart-rendering"], {"video0", "audio0"}),
    # the same profile, rendered: everything is encoded
    (["--profile-from", "a"], set()),
    # a track restricted keeps nothing untouched, the other track does
    (["--smart-rendering", "--video-caps", "video/x-raw,width=320,height=240"], {"audio0"}),
])
def test_clips_in_the_format_pass_untouched_only_when_smart_rendering(launch, home, tmp_path, args, untouched):
    (tmp_path / "a.crvm").write_text(CLIP)
    result = launch(*args, "-o", "out.mp4", "+clip", "a.crvm", "set-name", "a")
    assert result.returncode == 0, result.stderr
    written = tmp_path / "out.mp4"
    assert typefind(written, home).startswith("video/quicktime")
    assert discover(written, home) == ("0:00:00.300000000", ["audio #1: MPEG-4 AAC", "video #2: H.264 (High Profile)"])
    assert first_buffers(written) == {
        stream: (UNTOUCHED if stream in untouched else ENCODED)[stream] for stream in ("video0", "audio0")}


def test_a_stream_switches_between_untouched_and_encoded_clips(launch, home, tmp_path):
    (tmp_path / "a.crvm").write_text(CLIP)
    (tmp_path / "b.crvm").write_text("\n".join([
        "crv-test-media 1", 'container, caps="video/x-matroska", duration=(guint64)200000000',
        'stream, caps="video/x-vp8, width=(int)320, height=(int)240, framerate=(fraction)25/1"',
        'stream, caps="audio/x-vorbis, rate=(int)44100, channels=(int)2"', ""]))
    result = launch("--smart-rendering", "-o", "out.mp4", "+clip", "a.crvm", "+clip", "b.crvm", "+clip", "a.crvm")
    assert result.returncode == 0, result.stderr
    # the clip in between is encoded into the format of the two around it
    assert discover(tmp_path / "out.mp4", home) == (
        "0:00:00.800000000", ["audio #1: MPEG-4 AAC", "video #2: H.264 (High Profile)"])
    assert first_buffers(tmp_path / "out.mp4") == UNTOUCHED


@pytest.mark.parametrize("args, tuned", [(["--smart-rendering"], True), ([], False)])
def test_smart_rendering_tunes_the_h264_encoder(launch, media, tmp_path, args, tuned):
    media("a.crvm")
    dots = tmp_path / "dots"
    result = launch(*args, "-o", "out.mp4", "+clip", "a.crvm", env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    label = encoder_label(dots)
    assert [line for line in label if line.split("=")[0] in ("bframes", "b-adapt", "b-pyramid")] == (
        list(TUNED) if tuned else [])
