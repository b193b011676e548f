"""Runs under the validation library: scenarios, test files, action types."""

from __future__ import annotations

import pytest

CLIP_URI_LINE = "    - Clip from: 'file://"


def write(tmp_path, name: str, *lines: str):
    path = tmp_path / name
    path.write_text("\n".join(lines) + "\n")
    return path


def test_a_validated_run_ends_with_the_runners_result_and_dumps_the_graph(launch, media, tmp_path):
    media("a.crvm")
    write(tmp_path, "late.scenario", 'description, summary="too late"',
          "wait, playback-time=10.0, duration=0.1")
    dots = tmp_path / "dots"
    # The scenario, not the end of stream, ends this run.
    result = launch("--mute", "--ignore-eos", "--set-scenario", "./late.scenario", "+clip", "a.crvm",
                    env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 1
    assert "1 action not executed: wait" in result.stdout
    assert "Issues found: 1 critical, 0 warning, 0 issue" in result.stdout
    assert "State change request NULL, quitting application" in result.stdout
    assert len(list(dots.glob("*-mox-launch--validate-error.dot"))) == 1


def test_a_scenario_that_seeks_then_stops_plays_the_command_lines_clips(launch, media, tmp_path):
    media("a.crvm", duration_ms=5000)
    write(tmp_path, "seek-stop.scenario", 'description, summary="seek and stop"',
          'seek, playback-time=0.1, start=0.5, flags="flush+accurate"',
          "stop, playback-time=0.8")
    result = launch("--mute", "--set-scenario", "./seek-stop.scenario", "+clip", "a.crvm")
    assert result.returncode == 0, result.stderr
    assert result.stdout.count(CLIP_URI_LINE) == 1
    assert "`+track audio +track video +clip" in result.stdout
    executed = [line.split(",")[0] for line in result.stdout.splitlines() if line.startswith("Executing ")]
    assert executed == ["Executing seek", "Executing stop"]
    assert "[scenario ./seek-stop.scenario] State change request NULL, quitting application\n" in result.stdout
    assert "Done" not in result.stdout


@pytest.mark.parametrize("args, env", [
    (["--set-scenario", "none"], {}),
    (["--enable-validate"], {}),
    ([], {"CRV_VALIDATE_SCENARIO": ""}),
], ids=["scenario-none", "enable-validate", "empty-scenario-variable"])
def test_validation_without_a_scenario_plays_to_the_end(launch, media, args, env):
    media("a.crvm")
    result = launch("--mute", *args, "+clip", "a.crvm", env=env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.count(CLIP_URI_LINE) == 1
    # An empty variable still gives an empty scenario, whose request to stop
    # at the end may come before the end of stream is handled.
    assert "Done" in result.stdout or "State change request NULL" in result.stdout
    assert "Executing" not in result.stdout
    # Validation runs: the position printer stays silent.
    assert "<position:" not in result.stdout


def test_a_scenario_and_a_test_file_together_are_refused(launch, media, tmp_path):
    media("a.crvm")
    write(tmp_path, "t.validatetest", 'meta, args={"+clip", "a.crvm"}')
    result = launch("--mute", "--set-scenario", "seek_forward", "--set-test-file", "t.validatetest")
    assert result.returncode == 1
    assert "mox-launch-1.0-ERROR **" in result.stderr
    assert "Can not specify scenario and testfile at the same time" in result.stderr
    assert "Timeline description" not in result.stdout


def test_a_test_file_brings_the_timeline_from_its_args(launch, media, tmp_path):
    media("a.crvm")
    write(tmp_path, "t.validatetest", 'meta, args={"+clip", "a.crvm"}')
    result = launch("--mute", "--set-test-file", "t.validatetest")
    assert result.returncode == 0, result.stderr
    assert result.stdout.count(CLIP_URI_LINE) == 1
    assert "Done" in result.stdout


def test_inspect_action_type_prints_the_table_or_fails_for_an_unknown_name(launch):
    one = launch("--inspect-action-type", "seek")
    assert one.returncode == 0
    assert one.stdout.startswith("Action type: seek\n")
    every = launch("--inspect-action-type")
    assert every.returncode == 0
    listed = {line.split(" ")[0] for line in every.stdout.splitlines()}
    assert {"seek", "stop", "eos", "set-property"} <= listed
    unknown = launch("--inspect-action-type", "no-such-action", env={"CRV_DEBUG": "3"})
    assert unknown.returncode == 1
    assert "Could not print all wanted types" in unknown.stderr


@pytest.mark.parametrize("mox_meta, level, line", [
    ("compositor-factory=nosuchmixer", "2", "Could not find compositor factory: nosuchmixer"),
    ("compositor-factory=fakesink", "4", "Setting compositor factory 'fakesink' rank to "),
    ("compositor-factory=(int", "2", "Failed to parse `mox` meta: compositor-factory=(int"),
], ids=["unknown-factory", "raised-rank", "unreadable-meta"])
def test_a_test_files_compositor_meta_only_reaches_the_debug_log(launch, media, tmp_path, mox_meta, level, line):
    media("a.crvm")
    write(tmp_path, "t.validatetest", f'meta, args={{"+clip", "a.crvm"}}, mox="{mox_meta}"')
    result = launch("--mute", "--set-test-file", "t.validatetest", env={"CRV_DEBUG": level})
    assert result.returncode == 0, result.stderr
    assert line in result.stderr
    assert "Done" in result.stdout
