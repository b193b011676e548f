"""Projects: saving, loading, saving again, and loads that fail."""

from __future__ import annotations

import pytest

from conftest import NO_KEYS

HEADER = "mox-project 1\n"


def test_save_only_writes_the_project_and_plays_nothing(launch, media, tmp_path):
    clip = media("a.crvm", duration_ms=200)
    result = launch("--save-only", "p.moxp", "+clip", "a.crvm", "+test-clip", "smpte", "duration=0.1", "layer=1")
    assert result.returncode == 0, result.stderr
    assert "Done" not in result.stdout and "<position" not in result.stdout
    text = (tmp_path / "p.moxp").read_text()
    assert text.startswith(HEADER)
    assert f"asset, id=(string){clip.as_uri()}, extractable-type=(string)MOXUriClip\n" in text
    assert "track, type=(string)audio" in text and "track, type=(string)video" in text
    assert "clip, layer=(uint)1, kind=(string)test, target=(string)smpte" in text
    assert not [p for p in tmp_path.iterdir() if p.name.startswith(".")]


def test_a_loaded_project_saved_elsewhere_reloads_the_same(launch, media, tmp_path):
    media("a.crvm", duration_ms=200)
    assert launch("--save-only", "one.moxp", "+clip", "a.crvm", "set-name", "first").returncode == 0
    result = launch("--mute", "--load", "one.moxp", "--save", "two.moxp")
    assert result.returncode == 0, result.stderr
    out = result.stdout
    assert out.startswith(NO_KEYS + "\nLoading project from : one.moxp\n")
    assert f"\nSaving project to {(tmp_path / 'two.moxp').as_uri()}\n" in out
    assert "    - Clip from: " in out and out.endswith("Done\n\n")
    assert (tmp_path / "two.moxp").read_bytes() == (tmp_path / "one.moxp").read_bytes()
    assert "name=(string)first" in (tmp_path / "one.moxp").read_text()
    again = launch("--mute", "--load", "two.moxp", "--save-only", "three.moxp")
    assert again.returncode == 0, again.stderr
    assert (tmp_path / "three.moxp").read_bytes() == (tmp_path / "one.moxp").read_bytes()


def test_plus_r_saves_the_project_back_to_its_own_file(launch, media, tmp_path):
    media("a.crvm", duration_ms=100)
    assert launch("--save-only", "p.moxp", "+clip", "a.crvm").returncode == 0
    project = tmp_path / "p.moxp"
    project.write_text(project.read_text().replace("name=(string)uriclip0", "name=(string)renamed"))
    before = project.read_text()
    result = launch("--mute", "--load", "p.moxp", "--save", "+r")
    assert result.returncode == 0, result.stderr
    assert f"\nSaving project to {project.as_uri()}\n" in result.stdout
    assert project.read_text() == before
    assert not (tmp_path / "+r").exists()


def test_load_with_track_types_removes_the_other_tracks(launch, media, tmp_path):
    media("a.crvm", duration_ms=100)
    assert launch("--save-only", "p.moxp", "+clip", "a.crvm").returncode == 0
    result = launch("--mute", "--load", "p.moxp", "-t", "audio")
    assert result.returncode == 0, result.stderr
    assert "Timeline description: `+track audio +clip " in result.stdout


@pytest.mark.parametrize("damage, message", [
    (lambda text: text.replace("a.crvm", "gone.crvm"), "Error loading asset "),
    (lambda text: text + "frobnicate, x=1\n", "Error loading timeline: '"),
    (lambda text: "not a project\n", "Error loading timeline: '"),
])
@pytest.mark.parametrize("save", ["--save", "--save-only"])
def test_a_failed_load_leaves_the_project_file_as_it_was(launch, media, tmp_path, damage, message, save):
    media("a.crvm", duration_ms=100)
    assert launch("--save-only", "p.moxp", "+clip", "a.crvm").returncode == 0
    project = tmp_path / "p.moxp"
    project.write_text(damage(project.read_text()))
    before = project.read_bytes()
    result = launch("--mute", "--load", "p.moxp", save, "p.moxp")
    assert result.returncode == 1
    assert message in result.stderr
    assert "Saving project" not in result.stdout
    assert project.read_bytes() == before


def test_a_missing_project_file_fails_to_load(launch, tmp_path):
    result = launch("--mute", "--load", "none.moxp")
    assert result.returncode == 1
    assert result.stderr.startswith("Error loading timeline: '")


def test_save_with_a_description_writes_the_timeline_it_played(launch, media, tmp_path):
    media("a.crvm", duration_ms=100)
    assert launch("--save-only", "only.moxp", "+clip", "a.crvm").returncode == 0
    result = launch("--mute", "--save", "played.moxp", "+clip", "a.crvm")
    assert result.returncode == 0, result.stderr
    assert result.stdout.count("\nSaving project to ") == 1  # the loaded handler's; the others are silent
    assert (tmp_path / "played.moxp").read_bytes() == (tmp_path / "only.moxp").read_bytes()


def test_save_only_takes_plus_r_as_a_file_name(launch, media, tmp_path):
    media("a.crvm", duration_ms=100)
    assert launch("--save-only", "+r", "+clip", "a.crvm").returncode == 0
    assert (tmp_path / "+r").read_text().startswith(HEADER)
