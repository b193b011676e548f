"""Runs crv-validate-transcoding-1.0 on test-media files and reads what it
wrote back with crv-typefind-1.0."""

from __future__ import annotations

import re

import pytest

from crvtest import base_env, program, run

PROGRAM = "crv-validate-transcoding-1.0"
RESULT = "\n=======> Test {} (Return value: {})\n"
HOUR = 3600 * 10**9
MEDIA = """crv-test-media 1
container, caps="video/quicktime, variant=(string)iso", duration=(guint64)1000000000
tags, title=(string)"A title"
stream, id=video0, caps="video/x-h264, width=(int)320, height=(int)240, framerate=(fraction)25/1", tags="taglist, language-code=(string)en"
stream, id=audio0, caps="audio/mpeg, mpegversion=(int)4, rate=(int)48000, channels=(int)2"
"""


class Transcoding:
    def __init__(self, tmp_path):
        self.folder = tmp_path
        self.input = tmp_path / "in.mp4"
        self.input.write_text(MEDIA)
        self.output = tmp_path / "out.ogg"
        self.scenarios = tmp_path / "scenarios"
        self.scenarios.mkdir()
        self.env = base_env(tmp_path / "home", CRV_VALIDATE_SCENARIOS_PATH=str(self.scenarios))

    def scenario(self, name, *lines):
        (self.scenarios / f"{name}.scenario").write_text("\n".join(lines) + "\n")

    def __call__(self, *args, timeout: float = 30):
        return run([program(PROGRAM), *args], timeout=timeout, env=self.env)

    def uris(self):
        return [self.input.as_uri(), self.output.as_uri()]

    def lasting(self, duration: int = HOUR):
        """An input of the duration; an hour takes the transcoder about a second:
        a short one may be through before the scenario acts on the prerolled
        pipeline."""
        self.input.write_text(MEDIA.replace("duration=(guint64)1000000000", f"duration=(guint64){duration}"))

    def output_duration(self) -> int:
        container = next(line for line in self.output.read_text().splitlines() if line.startswith("container, "))
        return int(re.search(r"(?<![\w-])duration=\(uint64\)(\d+)", container).group(1))


@pytest.fixture
def transcode(tmp_path):
    return Transcoding(tmp_path)


def test_default_profile_writes_ogg_theora_vorbis(transcode):
    result = transcode(*transcode.uris())
    assert result.returncode == 0, result.stderr
    assert RESULT.format("PASSED", 0) in result.stdout
    text = transcode.output.read_text()
    assert text.startswith("crv-test-media 1\n")
    assert "caps=(string)application/ogg, duration=(uint64)1000000000" in text
    assert 'title=(string)"A title"' in text
    assert '"video/x-theora, width=(int)320, height=(int)240, framerate=(fraction)25/1", tags=(string)"taglist, language-code=(string)en"' in text
    assert '"audio/x-vorbis, rate=(int)48000, channels=(int)2"' in text
    # Nothing but the output is left in the folder.
    assert sorted(p.name for p in transcode.folder.iterdir() if p.name != "home") == ["in.mp4", "out.ogg", "scenarios"]
    found = run([program("crv-typefind-1.0"), str(transcode.output)], timeout=30, env=transcode.env)
    assert "application/ogg" in found.stdout


def test_custom_profile_with_restrictions_and_presence(transcode):
    profile = "video/webm:video/x-raw,width=640,height=480->video/x-vp8:audio/x-raw,channels=1->audio/x-opus|1"
    result = transcode("-o", profile, *transcode.uris())
    assert result.returncode == 0, result.stderr
    text = transcode.output.read_text()
    assert "caps=(string)video/webm" in text
    assert '"video/x-vp8, width=(int)640, height=(int)480, framerate=(fraction)25/1"' in text
    assert '"audio/x-opus, rate=(int)48000, channels=(int)1"' in text


def test_a_stream_no_profile_takes_is_left_out(transcode):
    result = transcode("-o", "video/webm:video/x-vp8", *transcode.uris())
    assert result.returncode == 0, result.stderr
    text = transcode.output.read_text()
    assert "video/x-vp8" in text and "audio/" not in text


@pytest.mark.parametrize("count", [1, 3])
def test_wrong_uri_counts(transcode, count):
    result = transcode(*(transcode.uris() + [transcode.output.as_uri()])[:count])
    assert result.returncode == 1
    assert result.stderr.startswith(f"{count} arguments received, 2 expected.\nYou should run the test using:\n"
                                    "    ./crv-validate-transcoding-1.0 <input-uri> <output-uri> [options]\n")


def test_help_lists_the_core_options(transcode):
    result = transcode(transcode.input.as_uri(), "--help")
    assert result.returncode == 0
    assert "[input-uri] [output-uri]" in result.stdout
    assert "--output-format" in result.stdout
    assert "--help-corvane" in result.stdout
    every = transcode("--help-all", "--help")
    assert every.returncode == 0
    assert "Corvane Options" in every.stdout and "--crv-debug=LIST" in every.stdout


@pytest.mark.parametrize("case", ["invalid profile", "missing input", "output is input", "scripted error"])
def test_failures_end_with_minus_one(transcode, case):
    uris = transcode.uris()
    args = []
    if case == "invalid profile":
        args = ["-o", "text/x-nothing"]
    elif case == "missing input":
        uris[0] = (transcode.folder / "missing.mp4").as_uri()
    elif case == "output is input":
        uris[1] = uris[0]
    else:
        transcode.input.write_text(MEDIA + 'event, time=(guint64)500000000, kind=error, message="Scripted"\n')
    result = transcode(*args, *uris)
    assert result.returncode == 255, result.stdout + result.stderr
    assert RESULT.format("FAILED", -1) in result.stdout
    if case == "output is input":
        assert transcode.input.read_text() == MEDIA
    if case != "scripted error":
        assert not transcode.output.exists()


def test_set_restriction_restricts_every_audio_profile(transcode):
    transcode.lasting()
    transcode.scenario("restrict", "description, summary=restrict",
                       "set-restriction, restriction-caps=\"audio/x-raw,channels=1\"")
    result = transcode("--set-scenario", "restrict", *transcode.uris())
    assert "setting caps to audio/x-raw,channels=1 on profiles of type CrvEncodingAudioProfile" in result.stdout
    assert '"audio/x-vorbis, rate=(int)48000, channels=(int)1"' in transcode.output.read_text()


@pytest.mark.parametrize("fields, message", [
    ('restriction-caps="image/jpeg"', "the caps image/jpeg give us no hint"),
    ('restriction-caps="audio/x-raw;audio/x-raw,rate=8000"', "give us no hint"),
    ('restriction-caps="video/x-raw", profile-name=nosuch', "Could not find profile for nosuch"),
    ('restriction-caps="video/x-raw", profile-type=CrvEncodingContainerProfile',
     "Can not set restrictions on container profiles"),
])
def test_set_restriction_stops_on_what_it_cannot_apply(transcode, fields, message):
    transcode.lasting()
    transcode.scenario("restrict", "description, summary=restrict", f"set-restriction, {fields}")
    result = transcode("--set-scenario", "restrict", *transcode.uris())
    assert result.returncode != 0
    assert message in result.stderr


def test_set_restriction_on_a_single_stream_profile_changes_nothing(transcode):
    transcode.lasting()
    transcode.scenario("restrict", "description, summary=restrict",
                       "set-restriction, restriction-caps=\"audio/x-raw,channels=1\"")
    result = transcode("--set-scenario", "restrict", "-o", "audio/x-vorbis", *transcode.uris())
    assert "setting caps to audio/x-raw,channels=1 on profiles of type CrvEncodingAudioProfile" in result.stdout
    assert result.returncode == 0, result.stdout + result.stderr


def test_default_output_reads_back_with_the_media_check(transcode):
    assert transcode(*transcode.uris()).returncode == 0
    result = run([program("crv-validate-media-check-1.0"), transcode.output.as_uri()], timeout=30, env=transcode.env)
    assert result.returncode == 0, result.stdout
    assert '<container caps="application/ogg"/>' in result.stdout
    assert '<stream id="video_0" caps="video/x-theora, width=(int)320' in result.stdout
    assert '<stream id="audio_0" caps="audio/x-vorbis, rate=(int)48000' in result.stdout


def test_an_eos_action_ends_the_output_where_it_is(transcode):
    # Far more than the transcoder gets through within the time-out, however
    # late the action comes: only the EOS can end the run.
    transcode.lasting(1000 * HOUR)
    transcode.scenario("early", "description, summary=early", "eos")
    result = transcode("--set-scenario", "early", *transcode.uris())
    assert result.returncode == 0, result.stdout + result.stderr
    assert 0 < transcode.output_duration() < 1000 * HOUR


def test_set_restriction_without_its_caps_stops_when_the_scenario_loads(transcode):
    transcode.scenario("restrict", "description, summary=restrict", "set-restriction, profile-name=x")
    result = transcode("--set-scenario", "restrict", *transcode.uris())
    assert result.returncode != 0
    assert "restriction-caps" in result.stderr
    assert not transcode.output.exists()
