"""The command line: help, option errors, transitions, the editing library's start."""

from __future__ import annotations

import pytest

from conftest import NO_KEYS


def test_no_arguments_prints_the_help_on_stdout_and_fails(launch):
    result = launch()
    assert result.returncode == 1
    assert result.stdout.startswith("Usage:\n  mox-launch-1.0 [OPTION…] - plays or renders a timeline.")
    assert "Timeline description format:" in result.stdout
    assert "+test-clip PATTERN" in result.stdout
    assert result.stderr == ""


@pytest.mark.parametrize("args, message", [
    (["-t", "subtitles", "+test-clip", "a"], "Error initializing: Error parsing option -t\n\n"),
    (["--track-types=audio+bogus", "+test-clip", "a"], "Error initializing: Error parsing option --track-types\n\n"),
    (["--load"], "Error initializing: Missing argument for --load\n\n"),
])
def test_unreadable_options_fail_the_parse(launch, args, message):
    result = launch(*args)
    assert (result.returncode, result.stderr, result.stdout) == (1, message, "")


def test_transitions_are_listed_after_the_keyboard_answer(launch):
    result = launch("--list-transitions")
    lines = result.stdout.splitlines()
    assert result.returncode == 0
    assert lines[0] == NO_KEYS
    assert lines[1:4] == ["none", "bar-wipe-lr", "bar-wipe-tb"]
    assert "crossfade" in lines


def test_transitions_without_interaction_say_nothing_of_the_keyboard(launch):
    result = launch("--list-transitions", "--no-interactive")
    assert result.returncode == 0
    assert result.stdout.splitlines()[0] == "none"


def test_without_the_plugins_the_editing_library_does_not_start(launch):
    result = launch("+test-clip", "smpte", env={"CRV_PLUGIN_SYSTEM_PATH": ""})
    assert (result.returncode, result.stdout, result.stderr) == (1, "", "Error initializing MOX\n\n")


@pytest.mark.parametrize("mode, expected", [
    ("unix", "\033[00;31mError initializing MOX\n\n\033[00m"),
    ("off", "Error initializing MOX\n\n"),
    ("on", "Error initializing MOX\n\n"),
])
def test_error_lines_are_coloured_only_in_the_ansi_mode(launch, mode, expected):
    result = launch("+test-clip", "smpte", env={"CRV_PLUGIN_SYSTEM_PATH": "", "CRV_DEBUG_COLOR_MODE": mode})
    assert result.stderr == expected


def test_done_is_green_in_the_ansi_mode(launch):
    result = launch("--mute", "+test-clip", "smpte", "duration=0.1", env={"CRV_DEBUG_COLOR_MODE": "unix"})
    assert result.returncode == 0
    assert result.stdout.endswith("\033[00;32m\nDone\n\n\033[00m")


def test_on_a_terminal_the_keyboard_shortcuts_are_announced(home, tmp_path):
    from crvtest import PtyProc, base_env, program
    proc = PtyProc([program("mox-launch-1.0"), "--mute", "--list-transitions"], env=base_env(home), cwd=tmp_path)
    try:
        assert proc.wait() == 0
        lines = proc.text.splitlines()
        assert lines[0] == "Press 'k' to see a list of keyboard shortcuts."
        assert lines[1] == "none"
    finally:
        proc.close()
