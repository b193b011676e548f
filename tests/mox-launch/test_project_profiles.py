"""Projects carry the encoding profiles they were rendered with: a saved
project renders again with its own profile, quietly, and --encoding-profile
picks one of them by name."""

from __future__ import annotations

import pytest

from test_rendering import typefind

RESTRICTED = "video/quicktime:video/x-raw,width=640->video/x-h264:audio/mpeg,mpegversion=4"
QUICKTIME = "video/quicktime"


def profile_lines(name: str, container: str, video: str) -> str:
    return (f"encoding-profile, type=(string)container, name=(string){name}, format=(string){container}, "
            "presence=(uint)0\n"
            f"encoding-stream, type=(string)video, format=(string){video}, presence=(uint)0\n")


def test_a_rendered_project_keeps_its_profile_and_renders_with_it_again(launch, media, home, tmp_path):
    media("a.crvm", duration_ms=200)
    first = launch("-o", "first.mp4", "--format", RESTRICTED, "--save", "p.moxp", "+clip", "a.crvm")
    assert first.returncode == 0, first.stderr
    project = (tmp_path / "p.moxp").read_text()
    assert project.startswith("mox-project 2\n")
    assert "encoding-stream, type=(string)video, format=(string)video/x-h264, " \
           "restriction=(string)\"video/x-raw, width=(int)640\"" in project

    # The output name would say Ogg: the project's profile wins, and no details are printed.
    again = launch("--load", "p.moxp", "-o", "again.ogg", "--save", "q.moxp")
    assert again.returncode == 0, again.stderr
    assert "Encoding details" not in again.stdout and "falling back" not in again.stderr
    assert typefind(tmp_path / "again.ogg", home).startswith(QUICKTIME)
    assert "width=(int)640" in (tmp_path / "again.ogg").read_text()
    assert (tmp_path / "q.moxp").read_text() == project


def test_format_still_wins_over_the_project_profile(launch, media, home, tmp_path):
    media("a.crvm", duration_ms=200)
    assert launch("-o", "first.mp4", "--save", "p.moxp", "+clip", "a.crvm").returncode == 0
    result = launch("--load", "p.moxp", "-o", "other.mkv", "--format", "video/webm:video/x-vp8:audio/x-vorbis")
    assert result.returncode == 0, result.stderr
    assert "\nEncoding details:\n" in result.stdout
    assert typefind(tmp_path / "other.mkv", home) == "video/webm"


@pytest.mark.parametrize("args, caps", [
    ([], "video/x-matroska"),                                   # the first one
    (["--encoding-profile", "web"], "video/webm"),              # the one of that name
    (["-e", "none-such"], "video/x-matroska"),                  # no match: the first one still
])
def test_encoding_profile_names_one_of_the_project_profiles(launch, media, home, tmp_path, args, caps):
    media("a.crvm", duration_ms=200)
    assert launch("--save-only", "p.moxp", "+clip", "a.crvm").returncode == 0
    project = tmp_path / "p.moxp"
    body = project.read_text().split("\n", 1)[1]
    project.write_text("mox-project 2\n" + body
                       + profile_lines("first", "video/x-matroska", "video/x-h264")
                       + profile_lines("web", "video/webm", "video/x-vp8")
                       + profile_lines("archive", "application/ogg", "video/x-theora"))
    result = launch("--load", "p.moxp", "-o", "out.mp4", *args)
    assert result.returncode == 0, result.stderr
    assert "Encoding details" not in result.stdout
    assert typefind(tmp_path / "out.mp4", home) == caps
