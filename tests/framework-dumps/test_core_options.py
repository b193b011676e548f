"""The core library's options: listed in a program's help, taken out of the
words before the program reads them, and each doing what it says."""

from __future__ import annotations

import crvtest

HELP_LINES = ["Corvane Options",
              "  --crv-debug=LIST ",
              "  --crv-debug-no-color ",
              "  --crv-plugin-path=PATHS "]


def test_help_all_lists_the_core_options(home):
    result = crvtest.run([crvtest.program("crv-launch-1.0"), "--help-all"], env=crvtest.base_env(home))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    found = [next((i for i, line in enumerate(lines) if line.startswith(want)), None) for want in HELP_LINES]
    assert None not in found, result.stdout
    assert found == sorted(found)
    assert "  --help-corvane " in result.stdout


def test_debug_option_sends_records_and_is_no_file_name(home, tmp_path):
    media = tmp_path / "a.txt"
    media.write_text("plain text\n")
    result = crvtest.run([crvtest.program("crv-typefind-1.0"), "--crv-debug=default:5", str(media)],
                         env=crvtest.base_env(home))
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [f"{media} - text/plain"]
    assert "Starting typefinding for" in result.stderr


def test_plugin_path_option_adds_a_plugin_folder(home):
    words = [crvtest.program("crv-inspect-1.0"), "single"]
    env = crvtest.base_env(home, CRV_PLUGIN_PATH="")
    assert crvtest.run(words, env=env).returncode == 255
    option = f"--crv-plugin-path={crvtest.LIB_DIR.resolve() / 'corvane-1.0-tests'}"
    result = crvtest.run([words[0], option, "single"], env=env)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "testsingle" in result.stdout


def test_debug_colour_on_a_terminal_and_off_by_option(procs, home, tmp_path):
    media = tmp_path / "a.txt"
    media.write_text("plain text\n")
    env = crvtest.base_env(home, CRV_DEBUG="default:5")
    outputs = []
    for extra in ([], ["--crv-debug-no-color"]):
        child = procs.pty([crvtest.program("crv-typefind-1.0"), *extra, str(media)], env=env)
        assert child.wait() == 0
        assert "Starting typefinding for" in child.text
        outputs.append(child.text)
    coloured, plain = outputs
    assert "\x1b[36mDEBUG\x1b[00m" in coloured
    assert "\x1b[" not in plain
