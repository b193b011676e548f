"""The command line as the running program answers it."""

import pytest

import crvtest


@pytest.mark.parametrize("words", [["-p", "70000"], ["-p", "abc"], ["--port=0x10"], ["--bogus"], ["a.dot", "b.dot"],
                                   ["-d"]])
def test_usage_errors_end_with_two_before_any_log_line(viewer_setup, words):
    result = crvtest.run([viewer_setup.program, "-d", viewer_setup.dotdir, *words], env=viewer_setup.env)
    assert result.returncode == 2
    assert result.stdout == ""
    assert "Usage: crv-dots-viewer" in result.stderr
    assert not viewer_setup.dotdir.exists()


@pytest.mark.parametrize("flag", ["--version", "-V"])
def test_version(viewer_setup, flag):
    result = crvtest.run([viewer_setup.program, "-d", viewer_setup.dotdir, flag], env=viewer_setup.env)
    assert (result.returncode, result.stdout, result.stderr) == (0, "crv-dots-viewer 0.1.0\n", "")
    assert not viewer_setup.dotdir.exists()


def test_help(viewer_setup):
    result = crvtest.run([viewer_setup.program, "--help"], env=viewer_setup.env)
    assert result.returncode == 0
    assert "Opens the served page in the default web browser" in result.stdout
    assert result.stderr == ""
