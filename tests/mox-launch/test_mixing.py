"""Mixing: a video track mixes through the compositor the registry ranks
highest, a test file's meta can choose another, and --disable-mixing
leaves it out."""

from __future__ import annotations

import pytest

from conftest import dumped_elements

PLAYING = "mox-launch.PAUSED_PLAYING"
COMPOSITORS = {"CrvTestCompositor", "CrvTestGpuCompositor"}


def compositors(dots):
    return {name: kind for name, kind in dumped_elements(dots, PLAYING).items() if kind in COMPOSITORS}


@pytest.mark.parametrize("args, expected", [
    ([], {"testcompositor0": "CrvTestCompositor"}),
    (["--disable-mixing"], {}),
], ids=["mixing", "disable-mixing"])
def test_the_video_track_mixes_unless_mixing_is_disabled(launch, media, tmp_path, args, expected):
    media("a.crvm")
    dots = tmp_path / "dots"
    result = launch("--mute", *args, "+clip", "a.crvm", env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    assert compositors(dots) == expected
    assert "Done" in result.stdout


@pytest.mark.parametrize("mox_meta, level, line, expected", [
    ("compositor-factory=testgpucompositor", "4",
     "Setting compositor factory 'testgpucompositor' rank to 257 (max was 256)", "CrvTestGpuCompositor"),
    ("compositor-factory=nosuchmixer", "2", "Could not find compositor factory: nosuchmixer", "CrvTestCompositor"),
    # Not a compositor: its higher rank leaves the choice as it was.
    ("compositor-factory=fakesink", "4", "Setting compositor factory 'fakesink' rank to 257 (max was 256)",
     "CrvTestCompositor"),
    ("compositor-factory=(int", "2", "Failed to parse `mox` meta: compositor-factory=(int", "CrvTestCompositor"),
], ids=["other-compositor", "unknown-factory", "not-a-compositor", "unreadable-meta"])
def test_a_test_files_compositor_factory_is_the_one_the_track_mixes_with(launch, media, tmp_path, mox_meta, level,
                                                                       line, expected):
    media("a.crvm")
    (tmp_path / "t.validatetest").write_text(f'meta, args={{"+clip", "a.crvm"}}, mox="{mox_meta}"\n')
    dots = tmp_path / "dots"
    result = launch("--mute", "--set-test-file", "t.validatetest",
                    env={"CRV_DEBUG": level, "CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    assert line in result.stderr
    assert list(compositors(dots).values()) == [expected]
    assert "Done" in result.stdout


@pytest.mark.parametrize("mixing, expected", [
    ("true", {"testcompositor0": "CrvTestCompositor"}),
    ("false", {}),
])
def test_a_loaded_projects_video_track_mixes_as_the_project_says(launch, media, tmp_path, mixing, expected):
    media("a.crvm")
    assert launch("--save-only", "p.moxp", "+clip", "a.crvm").returncode == 0
    project = tmp_path / "p.moxp"
    video = "track, type=(string)video, restriction-caps=(string)ANY, mixing=(boolean)"
    project.write_text(project.read_text().replace(video + "true", video + mixing))
    dots = tmp_path / "dots"
    result = launch("--mute", "--load", "p.moxp", env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    assert compositors(dots) == expected
