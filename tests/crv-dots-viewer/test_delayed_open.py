"""The page opening of a serving copy: one second after start-up, on its own
thread, the server going on whatever happens to it."""

import json
import os
import signal
import socket
import sys
import time

import crvtest
from viewer_fixture import HOST, request, settle, start_viewer, wait_browser_calls


def inspecting_browser(folder):
    """A BROWSER that records its argument, the time, its standard streams and
    every other descriptor it inherited, then stays alive holding them."""
    record = folder / "inspection.json"
    script = folder / "inspecting-browser"
    script.write_text(
        f"#!{sys.executable}\n"
        "import json, os, sys, time\n"
        "fds = {}\n"
        "for fd in range(1024):\n"
        "    try:\n"
        "        fds[fd] = os.readlink(f'/proc/self/fd/{fd}')\n"
        "    except OSError:\n"
        "        pass\n"
        f"open({str(record)!r}, 'w').write(json.dumps({{'url': sys.argv[1:], 'time': time.time(),"
        " 'fds': fds, 'pid': os.getpid(), 'sid': os.getsid(0)}))\n"
        "time.sleep(30)\n")
    script.chmod(0o755)
    return script, record


def test_open_runs_a_second_after_start_without_our_descriptors(procs, viewer_setup, tmp_path):
    browser, record = inspecting_browser(tmp_path)
    started = time.time()
    viewer = start_viewer(procs, viewer_setup, "--open", env=dict(viewer_setup.env, BROWSER=str(browser)))
    inspection = json.loads(crvtest.wait_for(lambda: record.exists() and record.read_text(),
                                             what="the browser to start"))
    try:
        assert inspection["url"] == [viewer_setup.url]
        assert inspection["time"] - started >= 0.9
        assert inspection["fds"][str(0)] == "/dev/null" and inspection["fds"][str(1)] == "/dev/null"
        assert sorted(int(fd) for fd in inspection["fds"]) in ([0, 1, 2], [0, 1, 2, 3]), inspection["fds"]
        assert inspection["sid"] == inspection["pid"], "the browser runs in a session of its own"
        lines = viewer.lines()
        opening = next(i for i, line in enumerate(lines) if line.endswith(f"Openning {viewer_setup.url}"))
        starting = next(i for i, line in enumerate(lines) if "Starting server on" in line)
        assert starting < opening
        # The browser outlives the viewer without keeping its port (it keeps
        # the viewer's standard error, so the output readers wait for it).
        viewer.signal(signal.SIGTERM)
        assert viewer.popen.wait(crvtest.DEFAULT_TIMEOUT) == 0
        with socket.socket() as probe:
            probe.bind((HOST, viewer_setup.port))
    finally:
        os.kill(inspection["pid"], signal.SIGKILL)


def test_open_with_a_file_copies_then_opens_and_serves_on(procs, viewer_setup, tmp_path):
    source = tmp_path / "graph.dot"
    source.write_text("digraph graph { x }\n")
    viewer = start_viewer(procs, viewer_setup, source)
    assert wait_browser_calls(viewer_setup) == [f"{viewer_setup.url}?pipeline=graph.dot"]
    copy = viewer_setup.dotdir / "graph.dot"
    assert copy.read_text() == source.read_text()
    copying = viewer.wait_line(f'Copying "{source}" to "{copy}"')
    opening = viewer.wait_line(f"Openning {viewer_setup.url}\\?pipeline=graph.dot$")
    assert viewer.lines().index(copying) < viewer.lines().index(opening)
    settle(1.5)
    assert len(viewer_setup.browser_calls()) == 1, "the page is opened once"
    assert request(viewer_setup.port, "/").status == 200


def test_failures_end_only_the_opening(procs, viewer_setup, tmp_path):
    missing = start_viewer(procs, viewer_setup, tmp_path / "absent.dot")
    crvtest.wait_for(lambda: "Failed to copy .dot file" in missing.stderr, what="the copy failure")
    assert request(viewer_setup.port, "/").status == 200
    missing.stop()

    env = dict(viewer_setup.env, BROWSER=str(tmp_path / "no-such-browser"))
    no_browser = start_viewer(procs, viewer_setup, "--open", env=env)
    line = no_browser.wait_line("Error opening dot file: ")
    assert " ERROR crv_dots_viewer: Error opening dot file: Could not start the browser" in line
    assert request(viewer_setup.port, "/").status == 200
    assert no_browser.running()
    assert viewer_setup.browser_calls() == []
