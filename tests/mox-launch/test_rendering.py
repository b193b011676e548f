"""Rendering: the profile from the output name, --format and --container-profile,
the "Encoding details" block and the file written, read back by the type
finder and the discoverer."""

from __future__ import annotations

import re

import pytest

from crvtest import base_env, program, run

FALLBACK = ("No format specified and couldn't find one from output file extension, "
            "falling back to theora+vorbis in ogg.")
MP4 = ["     > ∋ Quicktime: ", "       - ▶ H.264 (High Profile)", "       - ♫ MPEG-4 AAC"]
OGG = ["     > ∋ Ogg: ", "       - ▶ Theora", "       - ♫ Vorbis"]
CHILD = "       - ▶ "
QUICKTIME = "video/quicktime, variant=(string)iso"


def details(output: str, profile: list[str]) -> str:
    return "\n".join(["\nEncoding details:", "================", f"  -> Output file: {output}",
                      "  -> Profile:", *profile, "", ""])


def typefind(path, home) -> str:
    result = run([program("crv-typefind-1.0"), str(path)], timeout=20, env=base_env(home))
    assert result.returncode == 0, result.stderr
    return result.stdout.split(" - ", 1)[1].strip()


def discover(path, home) -> tuple[str, list[str]]:
    result = run([program("crv-discoverer-1.0"), str(path)], timeout=20, env=base_env(home))
    assert result.returncode == 0, result.stderr
    duration = re.search(r"Duration: (\S+)", result.stdout).group(1)
    return duration, re.findall(r"^\s+((?:audio|video) #\d+: .*)$", result.stdout, re.M)


@pytest.mark.parametrize("output, args, profile, caps, warned", [
    ("out.mp4", [], MP4, QUICKTIME, False),
    ("out.webm", [], ["     > ∋ WebM: ", "       - ▶ On2 VP8", "       - ♫ Vorbis"], "video/webm", False),
    ("out.xyz", [], OGG, "application/ogg", True),
    ("noext", [], OGG, "application/ogg", True),
    (".hidden", [], OGG, "application/ogg", True),
    ("a.folder/plain", [], OGG, "application/ogg", True),
    ("out.mp4", ["--format", "video/x-matroska:video/x-h264:audio/x-vorbis"],
     ["     > ∋ Matroska: ", "       - ▶ H.264 (High Profile)", "       - ♫ Vorbis"], "video/x-matroska", False),
    ("out.mp4", ["--container-profile", "video/x-matroska"],
     ["     > ∋ Matroska: ", *MP4[1:]], "video/x-matroska", False),
])
def test_the_output_name_and_options_choose_the_profile(launch, media, home, tmp_path, output, args, profile,
                                                        caps, warned):
    clip = media("clip.crvm", duration_ms=500)
    (tmp_path / "a.folder").mkdir()
    result = launch("-o", output, *args, "+clip", clip.name)
    assert result.returncode == 0, result.stderr
    assert (FALLBACK in result.stderr) == warned
    assert result.stdout.startswith(details(output, profile)), result.stdout
    written = tmp_path / output
    assert typefind(written, home).startswith(caps)
    duration, streams = discover(written, home)
    assert duration == "0:00:00.500000000"
    # One stream per track, the audio track first: the profile's children as the codecs they name.
    assert streams == [f"audio #1: {profile[2][len(CHILD):]}", f"video #2: {profile[1][len(CHILD):]}"]
    assert not [p.name for p in written.parent.iterdir() if p.name.startswith(".") and p.name != ".hidden"]


def test_restrictions_reach_the_written_streams(launch, media, home, tmp_path):
    clip = media("clip.crvm", duration_ms=200)
    fmt = ("video/quicktime:video/x-raw,width=640,height=480->video/x-h264:"
           "audio/x-raw,channels=1,rate=8000->audio/mpeg,mpegversion=4")
    result = launch("-o", "r.mp4", "--format", fmt, "+clip", clip.name)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(details("r.mp4", [
        MP4[0], MP4[1] + " (640x480)", MP4[2] + " (1 channels @ 8000hz)"]))
    text = (tmp_path / "r.mp4").read_text()
    assert "width=(int)640, height=(int)480" in text and "channels=(int)1" in text and "rate=(int)8000" in text


def test_an_output_naming_a_clip_is_refused_and_the_clip_kept(launch, media):
    clip = media("clip.crvm", duration_ms=200)
    before = clip.read_bytes()
    result = launch("-o", clip.name, "+clip", clip.name)
    assert result.returncode == 1
    assert "Failed to setup rendering details" in result.stderr
    assert clip.read_bytes() == before


@pytest.mark.parametrize("args, message", [
    (["--format", "nonsense"], "Invalid format specified: nonsense"),
    (["--container-profile", "garbage(("], "Failed to parse container profile garbage(("),
    (["--container-profile", "video/x-h264"], "Top level profile should be container profile"),
    (["--container-profile", "video/quicktime:video/x-h264"], "--container-profile cannot contain children profiles"),
])
def test_bad_formats_and_container_profiles_are_fatal(launch, media, tmp_path, args, message):
    clip = media("clip.crvm", duration_ms=200)
    result = launch("-o", "x.mp4", *args, "+clip", clip.name)
    assert result.returncode == 1
    assert message in result.stderr
    assert "Failed to setup rendering details" in result.stderr
    assert "Encoding details" not in result.stdout
    assert not (tmp_path / "x.mp4").exists()


MKV_TWO_AUDIO = "\n".join(['crv-test-media 1', 'container, caps="video/x-matroska", duration=(guint64)300000000',
                           'stream, caps="video/x-vp8, width=(int)320, height=(int)240, framerate=(fraction)25/1"',
                           'stream, caps="audio/x-vorbis, rate=(int)44100, channels=(int)2"',
                           'stream, caps="audio/x-opus, rate=(int)48000, channels=(int)2"', ""])
FROM_INPUTS = "  -> Profile: (selected from input files format for efficient smart rendering\n"


def test_profile_from_a_clip_takes_its_streams(launch, home, tmp_path):
    (tmp_path / "two.crvm").write_text(MKV_TWO_AUDIO)
    result = launch("--profile-from", "two", "-o", "p.out", "+clip", "two.crvm", "set-name", "two")
    assert result.returncode == 0, result.stderr
    assert FROM_INPUTS + ("     > ∋ Matroska: \n       - ▶ On2 VP8 (320x240@25/1fps)\n"
                          "       - ♫ Vorbis (2 channels @ 44100hz)\n"
                          "       - ♫ Opus (2 channels @ 48000hz)\n\n") in result.stdout
    assert typefind(tmp_path / "p.out", home) == "video/x-matroska"
    assert discover(tmp_path / "p.out", home) == ("0:00:00.300000000", [
        "audio #1: Vorbis", "audio #2: Opus", "video #3: On2 VP8"])

    unknown = launch("--profile-from", "nope", "-o", "q.out", "+clip", "two.crvm")
    assert unknown.returncode == 1
    assert "ERROR: can't create profile from named clip, no such clip nope" in unknown.stderr
    assert not (tmp_path / "q.out").exists()


def test_smart_rendering_takes_the_format_most_clips_share(launch, media, home, tmp_path):
    (tmp_path / "two.crvm").write_text(MKV_TWO_AUDIO)
    media("a.crvm", duration_ms=200)
    media("b.crvm", duration_ms=200)
    clips = ["+clip", "two.crvm", "+clip", "a.crvm", "+clip", "b.crvm"]
    smart = launch("--smart-rendering", "-o", "s.out", *clips)
    assert smart.returncode == 0, smart.stderr
    assert FROM_INPUTS + MP4[0] + "\n" + MP4[1] + " (320x240@25/1fps)\n" in smart.stdout
    assert typefind(tmp_path / "s.out", home).startswith(QUICKTIME)

    plain = launch("-o", "p.out", *clips)
    assert plain.returncode == 0, plain.stderr
    assert "selected from input files" not in plain.stdout and FALLBACK in plain.stderr
    assert typefind(tmp_path / "p.out", home) == "application/ogg"
