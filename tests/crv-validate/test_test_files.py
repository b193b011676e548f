"""Test files: args as typed, variables, the refused combinations and loops."""

from __future__ import annotations

import pytest

from conftest import ENDLESS, failed_with, passed


def test_args_run_as_typed_with_variables(validate):
    test = validate.file("one.validatetest",
                         'meta, args={ "fakesrc", "num-buffers=3", "!", "$(videosink)", "name=$(test-name)" }\n')
    result = validate("--set-test-file", str(test), "--use-fakesinks")
    assert passed(result), result.stdout
    # several words: parsed as a list, not printed
    assert "**-> Pipeline:" not in result.stdout
    assert "[scenario one.validatetest] State change request NULL" in result.stdout


def test_test_file_actions_drive_the_pipeline(validate):
    test = validate.file("stop.validatetest",
                         f'meta, args={{ "{ENDLESS}" }}\n'

                         "# ends the endless source\n"
                         "stop, playback-time=0.1\n")
    result = validate("--set-test-file", str(test))
    assert passed(result), result.stdout
    assert f"**-> Pipeline: '{ENDLESS}'**" in result.stdout


def test_failing_check_in_a_test_file_fails_the_run(validate):
    test = validate.file("check.validatetest",
                         'meta, args={ "fakesrc name=src num-buffers=3 ! fakesink" }\n'
                         "check-property, target-element-name=src, property-name=num-buffers, property-value=9\n")
    result = validate("--set-test-file", str(test))
    assert failed_with(result, 1), result.stdout
    assert "scenario::execution-error" in result.stdout


@pytest.mark.parametrize("content, text", [
    (None, "Could not read test file"),
    ("args, x=1\n", "does not begin with a meta structure"),
    ("meta, summary=none\n", "No 'args' in .validatetest meta structure: meta, summary=(string)none"),
    ('meta, args={ "$(nope)" }\n', 'Unknown variable "nope"'),
])
def test_unusable_test_files_abort_naming_them(validate, content, text):
    path = validate.folder / "bad.validatetest"
    if content is not None:
        path.write_text(content)
    result = validate("--set-test-file", str(path))
    assert result.returncode == 1
    assert text in result.stderr
    if content is not None and "args" not in text:
        assert str(path) in result.stderr


def test_scenario_and_test_file_together_are_refused(validate):
    test = validate.file("t.validatetest", 'meta, args={ "fakesrc ! fakesink" }\n')
    result = validate("--set-test-file", str(test), "--set-scenario", "play_15s")
    assert result.returncode == 1
    assert "Can not specify scenario and testfile at the same time" in result.stderr


@pytest.mark.parametrize("chain", [1, 2])
def test_a_test_file_loop_is_refused(validate, chain):
    first = validate.folder / "a.validatetest"
    second = validate.folder / ("b.validatetest" if chain == 2 else "a.validatetest")
    first.write_text(f'meta, args={{ "--set-test-file", "{second}" }}\n')
    if chain == 2:
        second.write_text(f'meta, args={{ "--set-test-file", "{first}" }}\n')
    result = validate("--set-test-file", str(first), timeout=15)
    assert result.returncode == 1
    assert "leads back to itself" in result.stderr
