"""Start-up, the one-copy rule and the end of a serving copy."""

import re
import signal

import pytest

import crvtest
from viewer_fixture import HOST, START_LINE, request, settle, start_viewer, wait_browser_calls

TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z"


def test_first_copy_logs_its_start_and_serves(procs, viewer_setup):
    viewer_setup.dotdir = viewer_setup.dotdir / "nested" / "deeper"
    viewer = start_viewer(procs, viewer_setup)
    assert viewer_setup.dotdir.is_dir()
    assert all(re.match(f"^{TIME}  INFO ", line) for line in viewer.lines())
    assert [re.sub(f"^{TIME} ", "", line) for line in viewer.lines()] == [
        f" INFO crv_dots_viewer: Instance crvdots-{HOST}-{viewer_setup.port} is single: true",
        f' INFO crv_dots_viewer: Watching dot files in "{viewer_setup.dotdir}"',
        f" INFO crv_dots_viewer: Starting server on http://{HOST}:{viewer_setup.port}",
    ]
    assert request(viewer_setup.port, "/").status == 200
    settle(1.5)
    assert viewer_setup.browser_calls() == [], "nothing is opened without a file or --open"


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM])
def test_interrupt_ends_in_order(procs, viewer_setup, signum):
    viewer = start_viewer(procs, viewer_setup)
    viewer.signal(signum)
    assert viewer.wait() == 0
    assert viewer.stderr == ""


def test_second_copy_without_work_fails_to_bind(procs, viewer_setup):
    start_viewer(procs, viewer_setup)
    second = crvtest.run(viewer_setup.args(), env=viewer_setup.env)
    assert second.returncode == 1
    assert second.stderr == "Error: Couldn't bind adresss\n\nCaused by:\n    Address already in use (os error 98)\n"
    assert f"Instance crvdots-{HOST}-{viewer_setup.port} is single: false" in second.stdout
    assert "Server already running, trying to open dot file" in second.stdout
    assert f"Starting server on http://{HOST}:{viewer_setup.port}" in second.stdout
    assert viewer_setup.browser_calls() == []


def test_second_copy_with_open_hands_over(procs, viewer_setup):
    first = start_viewer(procs, viewer_setup)
    second = crvtest.run(viewer_setup.args("--open"), env=viewer_setup.env)
    assert second.returncode == 0, second.stderr
    assert f"Openning {viewer_setup.url}" in second.stdout
    assert START_LINE not in second.stdout
    assert wait_browser_calls(viewer_setup) == [viewer_setup.url]
    assert first.running()


@pytest.mark.parametrize("name, encoded", [("x.dot", "x.dot"), ("a b&c+é.dot", "a%20b%26c%2B%C3%A9.dot")])
def test_second_copy_with_a_file_copies_it_into_its_own_folder(procs, viewer_setup, tmp_path, name, encoded):
    start_viewer(procs, viewer_setup)
    source = tmp_path / "elsewhere" / name
    source.parent.mkdir()
    source.write_text("digraph G { a -> b }\n")
    own_folder = tmp_path / "second-dots"
    args = viewer_setup.args(source)
    args[args.index("-d") + 1] = str(own_folder)
    second = crvtest.run(args, env=viewer_setup.env)
    assert second.returncode == 0, second.stderr
    assert (own_folder / name).read_text() == source.read_text()
    assert f'Copying "{source}" to "{own_folder / name}"' in second.stdout
    assert wait_browser_calls(viewer_setup) == [f"{viewer_setup.url}?pipeline={encoded}"]


def test_second_copy_of_a_file_already_in_the_folder_keeps_it(procs, viewer_setup):
    start_viewer(procs, viewer_setup)
    inside = viewer_setup.dotdir / "same.dot"
    inside.write_text("digraph same {}\n")
    second = crvtest.run(viewer_setup.args(inside), env=viewer_setup.env)
    assert second.returncode == 0, second.stderr
    assert inside.read_text() == "digraph same {}\n"
    assert wait_browser_calls(viewer_setup) == [f"{viewer_setup.url}?pipeline=same.dot"]


@pytest.mark.parametrize("case", ["missing file", "no file name", "missing browser"])
def test_second_copy_hand_over_failures(procs, viewer_setup, tmp_path, case):
    start_viewer(procs, viewer_setup)
    env = dict(viewer_setup.env)
    if case == "missing file":
        args = viewer_setup.args(tmp_path / "absent.dot")
    elif case == "no file name":
        args = viewer_setup.args("..")
    else:
        args = viewer_setup.args("--open")
        env["BROWSER"] = str(tmp_path / "no-such-browser")
    second = crvtest.run(args, env=env)
    assert second.returncode == 1
    if case == "missing file":
        assert second.stderr.startswith("Failed to copy .dot file")
    elif case == "no file name":
        assert second.stderr.startswith('Error: ".." names no file')
    else:
        assert second.stderr.startswith("Error: Could not start the browser")
    assert viewer_setup.browser_calls() == []


def test_empty_browser_counts_as_unset(procs, viewer_setup, tmp_path):
    start_viewer(procs, viewer_setup)
    bin_dir = tmp_path / "bin"
    xdg_open, record = crvtest.fake_browser(bin_dir)
    xdg_open.rename(bin_dir / "xdg-open")
    env = dict(viewer_setup.env, BROWSER="", PATH=f"{bin_dir}:{viewer_setup.env['PATH']}")
    second = crvtest.run(viewer_setup.args("--open"), env=env)
    assert second.returncode == 0, second.stderr
    crvtest.wait_for(record.exists, what="xdg-open to be called")
    assert record.read_text().splitlines() == [viewer_setup.url]


def test_ipv6_literal_is_bracketed_in_urls(procs, viewer_setup):
    viewer = procs.start([viewer_setup.program, "-a", "::1", "-p", viewer_setup.port, "-d", viewer_setup.dotdir],
                         env=viewer_setup.env)
    viewer.wait_line(f"Starting server on http://\\[::1\\]:{viewer_setup.port}$")
    assert f"Instance crvdots-::1-{viewer_setup.port} is single: true" in viewer.stdout
    second = crvtest.run([viewer_setup.program, "-a", "::1", "-p", viewer_setup.port, "-d", viewer_setup.dotdir,
                          "--open"], env=viewer_setup.env)
    assert second.returncode == 0, second.stderr
    assert wait_browser_calls(viewer_setup) == [f"http://[::1]:{viewer_setup.port}"]


def test_another_address_text_for_the_same_socket_is_another_instance(procs, viewer_setup):
    start_viewer(procs, viewer_setup)
    other = crvtest.run([viewer_setup.program, "-a", "127.1", "-p", viewer_setup.port, "-d", viewer_setup.dotdir],
                        env=viewer_setup.env)
    assert f"Instance crvdots-127.1-{viewer_setup.port} is single: true" in other.stdout
    assert other.returncode == 1
    assert other.stderr.startswith("Error: Couldn't bind adresss")
