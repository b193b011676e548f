"""Scenarios: lookup, the scenario variable, actions on the running
pipeline, and the end of every run."""

from __future__ import annotations

import pytest

from conftest import ENDLESS, failed_with, passed

SINK = "fakesink sync=true"


def media_pipeline(validate, sink: str = SINK) -> str:
    return f"testmediasrc location={validate.media} ! {sink}"


def test_seek_pause_and_eos_run_and_pass(validate):
    validate.scenario("drive", "description, summary=\"seek, pause, end\"",
                      "seek, playback-time=0.1, start=1.0",
                      "pause, duration=0.2",
                      "eos, playback-time=1.3")
    result = validate("--set-scenario", "drive", media_pipeline(validate))
    assert passed(result), result.stdout
    out = result.stdout
    assert out.index("Executing seek") < out.index("Executing pause") < out.index("Executing eos")
    assert "[scenario drive] State change request NULL, quitting mainloop\n" in out
    names = validate.dump_names()
    # paused by the scenario, then playing again
    assert names.count("crv-validate.PAUSED_PLAYING") >= 2


def test_a_set_property_that_breaks_the_run_fails_it(validate):
    validate.scenario("break", "description, summary=\"make it fail\"",
                      "set-property, playback-time=0.05, target-element-name=id, property-name=error-after, "
                      "property-value=2")
    result = validate("--set-scenario", "break", f"scriptsrc num-buffers=-1 ! identity name=id ! {SINK}")
    # the identity's error, and the source's flow error it leads to
    assert failed_with(result, 2), result.stdout
    assert "Got error: Failed after iterations as requested. from /pipeline0/id" in result.stdout


@pytest.mark.parametrize("value, ok", [("3", True), ("4", False)])
def test_check_property_reports_a_different_value(validate, value, ok):
    validate.scenario("check", "description, summary=check",
                      f"check-property, target-element-name=src, property-name=num-buffers, property-value={value}")
    result = validate("--set-scenario", "check", "fakesrc name=src num-buffers=3 ! fakesink")
    assert passed(result) == ok, result.stdout
    if not ok:
        assert "src.num-buffers is \"3\", expected \"4\"" in result.stdout


def test_actions_left_at_the_end_of_stream_are_reported(validate):
    validate.scenario("late", "description, summary=late", "seek, playback-time=60.0, start=0.0")
    result = validate("--set-scenario", "late", "fakesrc num-buffers=3 ! fakesink")
    assert failed_with(result, 1), result.stdout
    assert "scenario::not-ended" in result.stdout
    assert "The end of stream came with 1 action not executed: seek" in result.stdout


def test_stop_obeyed_and_set_state_null_is_a_request(validate):
    validate.scenario("halt", "description, summary=halt", "set-state, playback-time=0.1, state=null")
    result = validate("--set-scenario", "halt", ENDLESS, timeout=15)
    assert passed(result), result.stdout
    assert "State change request NULL, quitting mainloop" in result.stdout


def test_scenario_that_handles_states_starts_the_pipeline(validate):
    validate.scenario("states", "description, summary=states, handles-states=true",
                      "play", "wait, duration=0.1", "stop")
    result = validate("--set-scenario", "states", ENDLESS)
    assert passed(result), result.stdout
    assert "**-> Letting scenario handle set state**\n" in result.stdout
    assert "**-> Pipeline started**" not in result.stdout


def test_error_with_a_scenario_ends_through_the_scenario(validate):
    validate.scenario("empty", "description, summary=empty")
    result = validate("--set-scenario", "empty", 'scriptsrc script="error, at=buffer, buffer=1" ! fakesink')
    assert failed_with(result, 1), result.stdout
    assert "[scenario empty] State change request NULL" in result.stdout


def test_scenario_variable_from_outside_with_a_pipeline_glob(validate):
    validate.scenario("cut", "description, summary=cut", "stop, playback-time=0.1")
    matching = validate(ENDLESS, CRV_VALIDATE_SCENARIO="cut->pipe*")
    assert passed(matching) and "[scenario cut]" in matching.stdout
    # another pipeline's scenario does not apply, but the run still ends
    other = validate("fakesrc num-buffers=3 ! fakesink", CRV_VALIDATE_SCENARIO="cut->other*")
    assert passed(other) and "[scenario (none)]" in other.stdout


def test_configs_run_at_once_and_join_the_scenario(validate):
    validate.scenario("quick", "description, summary=config, is-config=true",
                      "set-property, target-element-name=src, property-name=num-buffers, property-value=2")
    validate.scenario("verify", "description, summary=verify",
                      "check-property, target-element-name=src, property-name=num-buffers, property-value=2")
    result = validate("--set-scenario", "verify", "--set-configs", "quick", "fakesrc name=src ! fakesink")
    assert passed(result), result.stdout


def test_scenario_by_path(validate, tmp_path):
    path = tmp_path / "elsewhere.scenario"
    path.write_text("description, summary=path\nstop, playback-time=0.05\n")
    result = validate("--set-scenario", str(path), ENDLESS)
    assert passed(result), result.stdout


@pytest.mark.parametrize("lines, text", [
    (None, 'Could not find scenario "absent"'),
    (["seek, start=1.0"], "does not begin with a description line"),
    (["description, summary=x", "fly, playback-time=1.0"], 'Unknown action type "fly"'),
    (["description, summary=x", "seek, playback-time=1.0"], 'lacks its mandatory parameter "start"'),
    (["description, summary=x", "seek, start=(int"], "line 2"),
])
def test_bad_scenarios_abort_with_a_message(validate, lines, text):
    if lines:
        validate.scenario("absent", *lines)
    result = validate("--set-scenario", "absent", "fakesrc num-buffers=3 ! fakesink")
    assert result.returncode == 1
    assert text in result.stderr


@pytest.mark.parametrize("lines, state", [
    (["description, summary=idle, handles-states=true"], "NULL"),
    (["description, summary=parked", "pause, playback-time=0.1"], "PAUSED"),
])
def test_a_scenario_that_leaves_the_pipeline_stopped_ends_the_run(validate, lines, state):
    validate.scenario("parked", *lines)
    result = validate("--set-scenario", "parked", ENDLESS, timeout=15)
    assert passed(result), result.stdout
    assert f"[scenario parked] All actions done, the pipeline is left in {state}: ending the run\n" in result.stdout


def test_set_configs_alone_sets_the_scenario_variable(validate):
    validate.scenario("short", "description, summary=config, is-config=true",
                      "set-property, target-element-name=src, property-name=num-buffers, property-value=2")
    result = validate("--set-configs", "short", "-v", "messages", "fakesrc name=src num-buffers=-1 ! fakesink")
    # the config ends the endless source; the scenario context ends the run
    assert passed(result), result.stdout
    assert "[scenario short] State change request NULL" in result.stdout


def test_a_seek_that_never_completes_ends_the_run(validate):
    validate.scenario("stuck", "description, summary=stuck", "seek, playback-time=0.1, start=0.5", "eos")
    result = validate("--set-scenario", "stuck",
                      f"testmediasrc location={validate.media} ! faultinjector fault=stall-after-flush ! "
                      "fakesink sync=true", timeout=40)
    assert failed_with(result, 2), result.stdout
    assert "seek: the pipeline did not preroll again within 10 s of the seek" in result.stdout
    assert "A seek that did not complete came with 1 action not executed: eos" in result.stdout
