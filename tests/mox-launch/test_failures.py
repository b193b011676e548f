"""Runs that fail: what they print and that they end with 1."""

from __future__ import annotations

import pytest


def test_a_missing_clip_fails_naming_it(launch, tmp_path):
    result = launch("+clip", "missing.crvm")
    uri = (tmp_path / "missing.crvm").as_uri()
    assert result.returncode == 1
    assert result.stderr == f"Error loading asset {uri}: No such file: {tmp_path / 'missing.crvm'}\n\n"


@pytest.mark.parametrize("words, reason", [
    (["+clip", "a.crvm", "+frobnicate"], "Unknown command: +frobnicate"),
    (["+test-clip", "a", "start=later"], "Not a time for start: later"),
])
def test_a_bad_description_fails_before_playing(launch, media, words, reason):
    media("a.crvm")
    result = launch(*words)
    assert result.returncode == 1
    assert result.stderr == f"\nERROR: Could not create timeline because: {reason}\n\n\n"
    assert "Timeline description" not in result.stdout


def test_a_scripted_media_error_ends_the_run_with_its_dump(launch, media, tmp_path):
    media("bad.crvm", duration_ms=800, events=(
        'event, time=(guint64)200000000, kind=error, message="A scripted failure", debug="at 0.2 s"',))
    dots = tmp_path / "dots"
    result = launch("--mute", "+clip", "bad.crvm", env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 1
    assert "ERROR from element moxcomposition0: A scripted failure\n\n" in result.stderr
    assert "Debugging info: " in result.stderr and "at 0.2 s\n\n" in result.stderr
    assert "Done" not in result.stdout
    assert len(list(dots.glob("*-mox-launch-error.dot"))) == 1


def test_a_warning_is_dumped_and_the_run_goes_on(launch, media, tmp_path):
    media("warn.crvm", duration_ms=300, events=(
        'event, time=(guint64)100000000, kind=warning, message="A scripted warning"',))
    dots = tmp_path / "dots"
    result = launch("--mute", "+clip", "warn.crvm", env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    assert result.stdout.endswith("Done\n\n")
    names = sorted(p.name.split("-", 1)[1] for p in dots.glob("*.dot"))
    assert names == ["mox-launch.NULL_READY.dot", "mox-launch.PAUSED_PLAYING.dot", "mox-launch.READY_PAUSED.dot",
                     "mox-launch.eos.dot", "mox-launch.warning.dot"]


def test_an_unknown_sink_ends_the_run_without_playing(launch, media):
    media("a.crvm")
    result = launch("--videosink", "nosuchsink", "+clip", "a.crvm",
                    env={"CRV_DEBUG": "default:ERROR", "CRV_DEBUG_NO_COLOR": "1"})
    assert result.returncode == 1
    assert "could not create the requested videosink nosuchsink" in result.stderr
    assert "Timeline description" not in result.stdout and "Done" not in result.stdout


def test_unreadable_track_caps_on_a_loaded_project_end_in_order(launch, media, tmp_path):
    media("a.crvm", duration_ms=100)
    assert launch("--save-only", "p.moxp", "+clip", "a.crvm").returncode == 0
    before = (tmp_path / "p.moxp").read_bytes()
    result = launch("--mute", "--load", "p.moxp", "--save", "p.moxp", "--video-caps", "not caps((")
    assert result.returncode == 1
    assert result.stderr.startswith("\n(mox-launch-1.0:") or result.stderr.startswith("(mox-launch-1.0:")
    assert "mox-launch-1.0-ERROR **: " in result.stderr
    assert result.stderr.rstrip().endswith("Could not create caps for MOXVideoTrack from: not caps((")
    assert "Done" not in result.stdout
    # The save that follows the load writes the same project; no shutdown save
    # follows the failure.
    assert (tmp_path / "p.moxp").read_bytes() == before
