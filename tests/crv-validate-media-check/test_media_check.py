"""Describes test-media files with crv-validate-media-check-1.0, stores and
compares the descriptions, and checks a crv-validate-1.0 run against one."""

from __future__ import annotations

import pytest

from crvtest import base_env, program, run

RESULT = "\n=======> Test {} (Return value: {})\n"
MEDIA = """crv-test-media 1
container, caps="video/quicktime, variant=(string)iso", duration=(guint64)1000000000
tags, title=(string)"A title"
stream, id=video0, caps="video/x-h264, width=(int)320, height=(int)240, framerate=(fraction)25/1", tags="taglist, language-code=(string)en"
stream, id=audio0, caps="audio/mpeg, mpegversion=(int)4, rate=(int)48000, channels=(int)2"
"""


class MediaCheck:
    def __init__(self, tmp_path):
        self.folder = tmp_path
        self.media = tmp_path / "in.mp4"
        self.media.write_text(MEDIA)
        self.env = base_env(tmp_path / "home")

    def __call__(self, *args, name="crv-validate-media-check-1.0"):
        return run([program(name), *args], timeout=30, env=self.env)

    def store(self, *flags):
        path = self.folder / "expected.xml"
        result = self("-o", str(path), *flags, self.media.as_uri())
        assert result.returncode == 0, result.stdout + result.stderr
        return path


@pytest.fixture
def check(tmp_path):
    return MediaCheck(tmp_path)


def test_prints_the_description(check):
    result = check(check.media.as_uri())
    assert result.returncode == 0
    assert result.stdout.startswith("Media info:\n<file ")
    for part in ('duration="1000000000"', 'seekable="true"', 'frame-detection="false"',
                 '<container caps="video/quicktime, variant=(string)iso"/>',
                 '<tags content="taglist, title=(string)&quot;A title&quot;"/>',
                 '<stream id="video_0" caps="video/x-h264, width=(int)320',
                 '<tags content="taglist, language-code=(string)en"/>',
                 '<stream id="audio_0" caps="audio/mpeg'):
        assert part in result.stdout
    assert "<frame" not in result.stdout
    assert RESULT.format("PASSED", 0) in result.stdout


def test_output_file_is_written_and_printed(check):
    path = check.folder / "out.xml"
    result = check("-o", str(path), check.media.as_uri())
    assert result.returncode == 0
    assert "Media info:\n" + path.read_text() in result.stdout


def test_full_analysis_records_every_frame(check):
    text = check.store("-f").read_text()
    assert 'frame-detection="true"' in text
    # Ten 100 ms buffers per stream, the first one with its checksum.
    assert text.count("<frame ") == 20
    assert '<frame pts="0" dts="0" duration="100000000" offset="0" is-keyframe="true" size="16" checksum="' in text


@pytest.mark.parametrize("flags", [[], ["-f"]])
def test_same_medium_matches(check, flags):
    expected = check.store(*flags)
    result = check("-e", str(expected), check.media.as_uri())
    assert result.returncode == 0, result.stdout
    assert RESULT.format("PASSED", 0) in result.stdout


@pytest.mark.parametrize("change, issue", [
    (("duration=(guint64)1000000000", "duration=(guint64)2000000000"), "media-descriptor::duration-mismatch"),
    (('title=(string)"A title"', 'title=(string)"Another"'), "media-descriptor::tags-mismatch"),
    (('stream, id=audio0, caps="audio/mpeg, mpegversion=(int)4, rate=(int)48000, channels=(int)2"\n', ""),
     "media-descriptor::stream-count-mismatch"),
    (("width=(int)320", "width=(int)640"), "media-descriptor::caps-mismatch"),
])
def test_a_different_medium_fails_with_the_issue(check, change, issue):
    expected = check.store()
    check.media.write_text(MEDIA.replace(*change))
    result = check("-e", str(expected), check.media.as_uri())
    assert result.returncode != 0
    assert issue in result.stdout
    assert "=======> Test FAILED" in result.stdout


def test_stored_frames_turn_frame_analysis_on(check):
    expected = check.store("-f")
    # Same streams, other content: only a frame-by-frame analysis sees it.
    check.media.write_text(MEDIA.replace("duration=(guint64)1000000000",
                                         "duration=(guint64)1000000000, buffer-duration=(guint64)50000000"))
    result = check("-e", str(expected), check.media.as_uri())
    assert result.returncode != 0
    assert "media-descriptor::frames-mismatch" in result.stdout


@pytest.mark.parametrize("case", ["unreadable", "not xml", "missing uri", "failed write", "no uri", "two uris"])
def test_error_table(check, case):
    uri = check.media.as_uri()
    if case == "unreadable":
        result = check("-e", str(check.folder / "missing.xml"), uri)
        assert f"Could not parse file: {check.folder / 'missing.xml'}\n" in result.stdout
    elif case == "not xml":
        bad = check.folder / "bad.xml"
        bad.write_text("<file uri='x' duration='abc'/>")
        result = check("-e", str(bad), uri)
        assert "Could not parse file: " in result.stdout
    elif case == "missing uri":
        missing = (check.folder / "missing.mp4").as_uri()
        result = check(missing)
        assert f"Could not discover file: {missing}\n" in result.stdout
    elif case == "failed write":
        result = check("-o", str(check.folder / "no" / "such" / "d.xml"), uri)
        assert "Media info:" not in result.stdout
    else:
        result = check(*([] if case == "no uri" else [uri, uri]))
        assert "[URI]" in result.stderr
        assert result.returncode == 1
    assert result.returncode >= 1
    assert "=======> Test FAILED" in result.stdout


def test_crv_validate_checks_the_pipeline_against_media_info(check):
    expected = check.store()
    pipeline = ["playbin3", f"uri={check.media.as_uri()}"]
    result = check("--set-media-info", str(expected), *pipeline, name="crv-validate-1.0")
    assert result.returncode == 0, result.stdout
    expected.write_text(expected.read_text().replace("width=(int)320", "width=(int)640"))
    result = check("--set-media-info", str(expected), *pipeline, name="crv-validate-1.0")
    assert result.returncode == 1
    assert "media-descriptor::caps-mismatch" in result.stdout
    result = check("--set-media-info", str(check.folder / "missing.xml"), *pipeline, name="crv-validate-1.0")
    assert result.returncode == 1
