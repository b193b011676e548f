"""The dot folder: --dotdir as typed, else the cache folder rules."""

import pytest

import crvtest
from viewer_fixture import HOST


def cache_case(tmp_path, home, case):
    """The environment of one cache-folder case and the dot folder it gives,
    as the log shows it and as it lies on disk."""
    env = crvtest.base_env(home)
    if case == "xdg":
        env["XDG_CACHE_HOME"] = str(tmp_path / "xdg")
        return env, str(tmp_path / "xdg" / "corvane-dots"), tmp_path / "xdg" / "corvane-dots"
    if case == "empty xdg":
        env["XDG_CACHE_HOME"] = ""
        return env, str(home / ".cache" / "corvane-dots"), home / ".cache" / "corvane-dots"
    if case == "relative xdg":
        env["XDG_CACHE_HOME"] = "rel"
        return env, "rel/corvane-dots", tmp_path / "rel" / "corvane-dots"
    if case == "empty home":
        env["HOME"] = ""
        return env, ".cache/corvane-dots", tmp_path / ".cache" / "corvane-dots"
    if case == "userprofile":
        del env["HOME"]
        env["USERPROFILE"] = str(tmp_path / "profile")
        return env, str(tmp_path / "profile" / ".cache" / "corvane-dots"), tmp_path / "profile" / ".cache" / "corvane-dots"
    raise ValueError(case)


@pytest.mark.parametrize("case", ["xdg", "empty xdg", "relative xdg", "empty home", "userprofile"])
def test_default_dot_folder(procs, viewer_setup, tmp_path, home, case):
    env, logged, folder = cache_case(tmp_path, home, case)
    viewer = procs.start([viewer_setup.program, "-a", HOST, "-p", viewer_setup.port], env=env, cwd=tmp_path)
    viewer.wait_line("Starting server on")
    assert folder.is_dir()
    assert any(line.endswith(f'Watching dot files in "{logged}"') for line in viewer.lines())


def test_relative_dot_folder_stays_relative(procs, viewer_setup, tmp_path):
    viewer = procs.start([viewer_setup.program, "-a", HOST, "-p", viewer_setup.port, "-d", "sub/dots"],
                         env=viewer_setup.env, cwd=tmp_path)
    viewer.wait_line('Watching dot files in "sub/dots"$')
    assert (tmp_path / "sub" / "dots").is_dir()


def test_dot_folder_that_is_a_file_is_fatal(viewer_setup, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("")
    result = crvtest.run([viewer_setup.program, "-a", HOST, "-p", viewer_setup.port, "-d", blocker / "dots"],
                         env=viewer_setup.env)
    assert result.returncode != 0
    assert result.stderr.startswith("Failed to create dot directory: ")
    assert "Starting server" not in result.stdout
