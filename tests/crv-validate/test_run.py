"""The result of a run, the output lines, the dumps and the bus handling."""

from __future__ import annotations

import signal

import pytest

from conftest import PROGRAM, failed_with, passed
from crvtest import program


def test_clean_end_of_stream_passes_and_dumps_the_state_changes(validate):
    result = validate("fakesrc num-buffers=5 ! fakesink")
    assert passed(result), result.stdout + result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "**-> Pipeline: 'fakesrc num-buffers=5 ! fakesink'**"
    assert lines[1] == "**-> Starting pipeline**"
    # text mode reads the carriage return as a line end
    assert "Prerolling...\n**-> Pipeline started**" in result.stdout
    assert "Returning" not in result.stdout
    names = validate.dump_names()
    # the way down comes after the loop, which no longer dispatches
    for transition in ("NULL_READY", "READY_PAUSED", "PAUSED_PLAYING"):
        assert f"crv-validate.{transition}" in names


def test_several_words_are_parsed_as_a_list_and_not_printed(validate):
    result = validate("fakesrc", "num-buffers=3", "!", "fakesink")
    assert passed(result)
    assert "**-> Pipeline:" not in result.stdout


def test_scripted_error_fails_with_the_count_and_the_issue(validate):
    result = validate('scriptsrc script="error, at=buffer, buffer=2, message=Broken" ! fakesink')
    assert failed_with(result, 1), result.stdout
    assert "runtime::error-on-bus" in result.stdout
    assert "Detected on <scriptsrc0>" in result.stdout
    assert "Got error: Broken from /pipeline0/scriptsrc0" in result.stdout
    assert "Returning 1 as errors were found\n" in result.stdout
    assert "crv-validate.error" in validate.dump_names()


def test_two_errors_count_two(validate):
    script = "error, at=time, time=1000000, from=pad; error, at=time, time=1000000, message=Second"
    result = validate(f'scriptsrc script="{script}" num-buffers=50 ! fakesink sync=true')
    assert failed_with(result, 2), result.stdout


def test_refused_state_ends_with_minus_one(validate):
    result = validate("scriptsrc fail-state=READY->PAUSED ! fakesink")
    assert "Pipeline failed to go to PLAYING state\n" in result.stdout
    assert failed_with(result, -1), result.stdout


@pytest.mark.parametrize("args, stream, text", [
    ((), "stdout", "PIPELINE-DESCRIPTION"),
    (("--no-such-option",), "stderr", "Error initializing: Unknown option --no-such-option"),
    (("-m",), "stdout", "Runs a crv launch pipeline"),
])
def test_usage_errors_end_with_one(validate, args, stream, text):
    result = validate(*args)
    assert result.returncode == 1
    assert text in getattr(result, stream)
    assert "=======> Test" not in result.stdout


def test_syntax_error_fails_to_create_the_pipeline(validate):
    result = validate("fakesrc ! ! fakesink")
    assert result.returncode == 1
    assert "Failed to create pipeline: " in result.stdout


@pytest.mark.parametrize("config, status, stream, text", [
    (None, 77, "stdout", 'Test skipped: missing plugin: no element "nosuchelement"'),
    ("1", 1, "stderr", 'Erroneous pipeline: no element "nosuchelement"'),
])
def test_missing_element_skips_unless_configured_to_fail(validate, config, status, stream, text):
    env = {"CRV_VALIDATE_FAIL_ON_MISSING_PLUGIN": config} if config else {}
    result = validate("fakesrc ! nosuchelement ! fakesink", **env)
    assert result.returncode == status
    assert text in getattr(result, stream)


def test_warning_prints_debug_text_and_source_path(validate):
    script = 'warning, at=buffer, buffer=1, message=Careful, debug=\\"more words\\"'
    result = validate(f'scriptsrc script="{script}" ! fakesink')
    assert passed(result), result.stdout
    assert "WARNING: from element /pipeline0/scriptsrc0: Careful\nAdditional debug info:\nmore words\n" \
        in result.stdout
    assert "runtime::warning-on-bus" in result.stdout
    assert "crv-validate.warning" in validate.dump_names()


def test_warning_without_source_prints_null(validate):
    result = validate('scriptsrc script="warning, at=buffer, buffer=1, from=none" ! fakesink')
    assert "WARNING: from element (NULL): Scripted failure\n" in result.stdout
    assert "Additional debug info" not in result.stdout


def test_state_requests_of_elements_are_ignored(validate):
    result = validate('scriptsrc script="request-state, at=buffer, buffer=1, target=NULL" ! fakesink')
    assert passed(result), result.stdout
    assert "quitting mainloop" not in result.stdout


@pytest.mark.parametrize("mode, pauses", [("stream", True), ("live", False)])
def test_buffering_pauses_and_resumes_unless_live(validate, mode, pauses):
    script = (f"buffering, at=time, time=100000000, percent=10, mode={mode};"
              f"buffering, at=time, time=400000000, percent=100, mode={mode}")
    result = validate(f'scriptsrc num-buffers=60 script="{script}" ! fakesink sync=true')
    assert passed(result), result.stdout
    names = validate.dump_names()
    played = names.index("crv-validate.PAUSED_PLAYING")
    again = "crv-validate.PLAYING_PAUSED" in names[played:] and names.count("crv-validate.PAUSED_PLAYING") == 2
    assert again == pauses, names


def test_live_pipeline_says_so(validate):
    result = validate("scriptsrc is-live=true num-buffers=5 ! fakesink")
    assert passed(result), result.stdout
    assert "Pipeline is live.\n**-> Pipeline started**" in result.stdout


def test_verbosity_messages_prints_each_message(validate):
    result = validate("-v", "messages", "fakesrc num-buffers=2 ! fakesink")
    assert passed(result), result.stdout
    assert "(message) state-changed from pipeline0\n" in result.stdout
    assert "(message) eos from pipeline0\n" in result.stdout


def test_verbosity_props_changes_prints_property_changes(validate):
    validate.scenario("change", "description, summary=change",
                      "set-property, playback-time=0.05, target-element-name=src, property-name=num-buffers, "
                      "property-value=12")
    result = validate("-v", "props-changes", "--set-scenario", "change",
                      "scriptsrc name=src num-buffers=30 ! fakesink sync=true")
    assert passed(result), result.stdout
    assert "(property change) /pipeline0/src.num-buffers = 12\n" in result.stdout


def test_a_crash_is_reported_and_raised_again(validate):
    result = validate("scriptsrc num-buffers=5 ! faultinjector fault=crash ! fakesink")
    assert result.returncode == -signal.SIGSEGV
    assert "Caught signal SIGSEGV in process " in result.stderr


def test_a_crash_spins_only_when_asked(validate, procs):
    child = procs.start([program(PROGRAM), "scriptsrc num-buffers=5 ! faultinjector fault=crash ! fakesink"],
                        env={**validate.env, "CRV_VALIDATE_SPIN_ON_FAULT": "1"})
    child.wait_line("Spinning: attach a debugger", stream="stderr")
    assert child.running()
    child.kill()
