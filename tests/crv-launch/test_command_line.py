"""Command line, construction of the pipeline, the first state changes and
the exit codes."""

import pytest

from conftest import END, START, ELAPSED, assert_in_order, lines_of, scripted

REFUSED_PLAYING = scripted(fail_state="PAUSED->PLAYING")


@pytest.mark.parametrize("words,code,stderr_lines", [
    pytest.param([], 1, ["ERROR: pipeline could not be constructed: empty pipeline not allowed."],
                 id="no-words"),
    pytest.param(["nosuchelement"], 1,
                 ['ERROR: pipeline could not be constructed: no element "nosuchelement".'], id="unknown-element"),
    pytest.param(["fakesrc", "nosuch=1", "!", "fakesink"], 1,
                 ['WARNING: erroneous pipeline: no property "nosuch" in element "fakesrc0"'], id="bad-property"),
    pytest.param(["--nosuch-option", "fakesrc", "!", "fakesink"], 1,
                 ["Error initializing: Unknown option --nosuch-option"], id="bad-option"),
    pytest.param(["-X"], 1, ["Error initializing: Missing argument for -X"], id="missing-argument"),
])
def test_construction_failures_end_before_running(launch, words, code, stderr_lines):
    result = launch(*words)
    assert result.returncode == code
    assert lines_of(result.stderr) == stderr_lines
    # nothing was run: no progress texts and no teardown
    assert result.stdout == ""


def test_finite_pipeline_runs_to_the_end_of_stream(launch):
    result = launch("fakesrc", "num-buffers=5", "!", "fakesink")
    assert result.returncode == 0, result.stderr
    lines = lines_of(result.stdout)
    assert lines[:5] == START
    assert lines[5:7] == ["New clock: CrvSystemClock", 'Got EOS from element "pipeline0".']
    assert ELAPSED.match(lines[7])
    assert lines[8:] == END
    assert result.stderr == ""


def test_live_source_needs_no_preroll_and_still_plays(launch):
    result = launch(*scripted(is_live="true", sink="fakesink sync=true"))
    assert result.returncode == 0, result.stderr
    assert_in_order(lines_of(result.stdout), [
        "Setting pipeline to PAUSED ...",
        "Pipeline is live and does not need PREROLL ...",
        "Pipeline is PREROLLED ...",
        "Setting pipeline to PLAYING ...",
        'Got EOS from element "pipeline0".',
        *END])
    assert "Pipeline is PREROLLING ..." not in result.stdout


@pytest.mark.parametrize("words,stderr_lines,stdout_tail", [
    pytest.param(["filesrc", "location=/nonexistent/file", "!", "fakesink"], [
        'ERROR: from element /pipeline0/filesrc0: Could not open file "/nonexistent/file" for reading.',
        "ERROR: pipeline doesn't want to preroll.",
        "Failed to set pipeline to PAUSED."], ["Setting pipeline to PAUSED ...", *END], id="missing-file"),
    pytest.param(scripted(fail_state="READY->PAUSED"), [
        "ERROR: from element /pipeline0/scriptsrc0: Could not change state.",
        "ERROR: pipeline doesn't want to preroll.",
        "Failed to set pipeline to PAUSED."], ["Setting pipeline to PAUSED ...", *END], id="refused-paused"),
    pytest.param(REFUSED_PLAYING, [
        "ERROR: from element /pipeline0/scriptsrc0: Could not change state.",
        # the error comes while PLAYING is still being asked for
        "ERROR: pipeline doesn't want to preroll.",
        "ERROR: pipeline doesn't want to play."], ["Setting pipeline to PLAYING ..."], id="refused-playing"),
])
def test_refused_states_end_with_255(launch, words, stderr_lines, stdout_tail):
    result = launch(*words)
    assert result.returncode == 255
    assert_in_order(lines_of(result.stderr), stderr_lines)
    assert_in_order(lines_of(result.stdout), stdout_tail)


def test_refused_paused_tears_down_without_the_main_loop(launch):
    result = launch(*scripted(fail_state="READY->PAUSED"))
    assert lines_of(result.stdout) == [START[0], START[1], *END]


def test_refused_playing_lets_the_run_end_as_it_goes_on(launch):
    result = launch(*REFUSED_PLAYING)
    # the error message of the refusal then ends the main loop: teardown follows
    assert lines_of(result.stdout)[-2:] == END
    assert ELAPSED.match(lines_of(result.stdout)[-3])


@pytest.mark.parametrize("words,error", [
    pytest.param(["(", *scripted("error,message=Inside,at=buffer,buffer=1"), ")"],
                 "ERROR: from element /pipeline0/bin0/scriptsrc0: Inside", id="bin"),
    # a source linked to nothing cannot stream
    pytest.param(["fakesrc"], "ERROR: from element /pipeline0/fakesrc0: Internal data stream error.", id="element"),
])
def test_a_single_element_runs_inside_a_new_pipeline_named_pipeline0(launch, words, error):
    result = launch(*words)
    assert result.returncode == 1
    assert lines_of(result.stderr)[0] == error


TOO_DEEP = ["ERROR: pipeline could not be constructed: syntax error: bins nested more than 256 deep."]


@pytest.mark.parametrize("words,code,stderr_lines", [
    pytest.param(["("] * 256 + ["fakesrc", "num-buffers=2", "!", "fakesink"] + [")"] * 256, 0, [], id="256-deep"),
    pytest.param(["("] * 257 + ["fakesrc", "num-buffers=2", "!", "fakesink"] + [")"] * 257, 1, TOO_DEEP,
                 id="257-deep"),
    # once a stack overflow
    pytest.param(["(" * 65000, "fakesink"], 1, TOO_DEEP, id="65000-open"),
])
def test_bins_nest_at_most_256_deep(launch, words, code, stderr_lines):
    result = launch(*words)
    assert (result.returncode, lines_of(result.stderr)) == (code, stderr_lines)


@pytest.mark.parametrize("options,name", [([], "crv-launch-1.0"), (["--prog-name", "my-launcher"], "my-launcher"),
                                          (["-p", "other", "-q"], "other")])
def test_version(launch, options, name):
    result = launch(*options, "--version")
    assert result.returncode == 0
    assert lines_of(result.stdout) == [f"{name} version 1.29.2", "Corvane 1.29.2", "Unknown package origin"]


def test_help_lists_the_options(launch):
    result = launch("--help")
    assert result.returncode == 0
    assert "PIPELINE-DESCRIPTION" in result.stdout
    for text in ("--tags", "--toc", "--verbose", "--quiet", "--messages", "--exclude=PROPERTY-NAME",
                 "--prog-name=PROGRAM-NAME", "--no-fault", "--eos-on-shutdown", "--version", "--no-position",
                 "--force-position", "Output tags (also known as metadata)"):
        assert text in result.stdout


def test_no_fault_changes_nothing(launch):
    def masked(result):
        return [("elapsed" if ELAPSED.match(line) else line) for line in lines_of(result.stdout)], result.returncode

    words = scripted("warning,message=Careful,at=buffer,buffer=1")
    assert masked(launch("--no-fault", *words)) == masked(launch(*words))


def test_quiet_keeps_errors_and_position_lines_only(launch, tmp_path):
    result = launch("-q", "--force-position", *scripted(
        "warning,message=Careful,at=buffer,buffer=1", "error,message=Stop,at=buffer,buffer=30",
        buffers=40, sink="fakesink sync=true"))
    assert result.returncode == 1
    assert lines_of(result.stderr)[0] == "ERROR: from element /pipeline0/scriptsrc0: Stop"
    positions = lines_of(result.stdout)
    assert positions, "no position lines"
    assert all(" / 99:99:99." in line for line in positions), positions
