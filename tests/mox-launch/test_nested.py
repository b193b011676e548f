"""Nested timelines: a project used as a clip's media, referred to by the
projects that use it, or embedded in them with --embed-nesteds."""

from __future__ import annotations

import pytest


def nested_project(launch, media, tmp_path):
    media("a.crvm")
    assert launch("--save-only", "nested.moxp", "+clip", "a.crvm").returncode == 0
    return tmp_path / "nested.moxp"


@pytest.mark.parametrize("embed", [False, True], ids=["refers", "embeds"])
def test_a_nested_timeline_is_embedded_only_when_asked(launch, media, tmp_path, embed):
    nested = nested_project(launch, media, tmp_path)
    nested_text, uri = nested.read_text(), nested.as_uri()
    options = ["--embed-nesteds"] if embed else []
    saved = launch("--save-only", "outer.moxp", *options, "+clip", "nested.moxp", "+clip", "a.crvm")
    assert saved.returncode == 0, saved.stderr
    outer = (tmp_path / "outer.moxp").read_text()
    assert f"asset, id=(string){uri}, extractable-type=(string)MOXUriClip\n" in outer
    assert f"kind=(string)uri, target=(string){uri}, " in outer
    escaped = nested_text.replace("\n", "\\n")
    if embed:
        assert outer.startswith(f'mox-project 3\ntimeline, id=(string){uri}, content=(string)"{escaped}"\nasset, ')
    else:
        assert outer.startswith("mox-project 1\n") and "timeline," not in outer

    # Without the nested file, only the project that embeds it still plays.
    nested.unlink()
    loaded = launch("--mute", "--load", "outer.moxp", "--save", "again.moxp")
    if not embed:
        assert loaded.returncode == 1
        # Told once, though both its asset line and its clip need it.
        assert loaded.stderr.count("Error loading asset ") == 1
        assert f"Error loading asset {uri}: No such file: {nested}\n" in loaded.stderr
        return
    assert loaded.returncode == 0, loaded.stderr
    assert f"+clip {uri} start=0:00:00.000000000 duration=0:00:00.300000000 +clip " in loaded.stdout
    assert f"    - Clip from: '{uri}' []\n" in loaded.stdout
    assert loaded.stdout.endswith("Done\n\n")
    # What was embedded stays embedded when the project is saved again.
    assert (tmp_path / "again.moxp").read_text() == outer


@pytest.mark.parametrize("load", [True, False], ids=["loaded", "as-clip"])
def test_a_project_that_contains_itself_is_an_error_not_a_crash(launch, media, tmp_path, load):
    nested = nested_project(launch, media, tmp_path)
    selfish = tmp_path / "self.moxp"
    selfish.write_text(nested.read_text().replace((tmp_path / "a.crvm").as_uri(), selfish.as_uri()))
    result = launch("--mute", *(["--load", "self.moxp"] if load else ["+clip", "self.moxp"]), timeout=10)
    assert result.returncode == 1
    assert f"Error loading asset {selfish.as_uri()}: " in result.stderr
    assert f"The nested timeline {selfish.as_uri()} contains itself\n" in result.stderr
