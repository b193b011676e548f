"""The framework's snapshot tracer: a program run with CRV_TRACERS=snapshot
answers the viewer's snapshot requests with a dump of its pipelines, finds a
restarted viewer again, and changes nothing of the program's run when no
viewer is there."""

from __future__ import annotations

import re
import signal
import sys

import pytest

import crvtest

sys.path.insert(0, str(crvtest.SOURCE_DIR / "tests" / "crv-dots-viewer"))
from viewer_fixture import start_viewer, viewer_setup  # noqa: E402,F401
from wsclient import WsClient  # noqa: E402

SNAPSHOT_DUMP = re.compile(r"\d+:\d\d:\d\d\.\d{9}-snapshot\.pipeline0\.dot")
ADDED = "Snapshot Client added"


def media(folder, seconds: int):
    clip = folder / "clip.ctm"
    clip.write_text(f"crv-test-media 1\ncontainer, duration=(guint64){seconds}000000000\n"
                    "stream, caps=\"video/x-raw, width=(int)320\"\n")
    return clip


def launch_words(clip) -> list[str]:
    return [crvtest.program("crv-launch-1.0"), "testmediasrc", f"location={clip}", "!", "fakesink", "sync=true"]


def added_count(viewer) -> int:
    return sum(ADDED in line for line in viewer.lines())


def snapshot_dump(port: int) -> dict:
    """Asks for a snapshot as a page does and returns the NewDot of the dump
    it brings (the listing and the program's own dumps come first)."""
    with WsClient.connect(port) as page:
        page.send_text('{"type":"Snapshot"}')
        for _ in range(50):
            (message,) = page.recv_messages(1)
            if SNAPSHOT_DUMP.fullmatch(message["name"]):
                return message
    pytest.fail("no snapshot dump reached the page")


def test_snapshot_requests_reach_the_program_and_a_restarted_viewer_is_found_again(procs, viewer_setup, tmp_path):
    viewer_setup.dotdir.mkdir(parents=True)
    viewer = start_viewer(procs, viewer_setup)
    tracers = f"snapshot(address=127.0.0.1:{viewer_setup.port})"
    env = crvtest.base_env(viewer_setup.home, CRV_DEBUG_DUMP_DOT_DIR=str(viewer_setup.dotdir), CRV_TRACERS=tracers)
    # Only a tracer switched on connects: showing it does not.
    inspect = crvtest.run([crvtest.program("crv-inspect-1.0"), "snapshot"], env=env)
    assert inspect.returncode == 0 and "address" in inspect.stdout, inspect.stdout + inspect.stderr

    program = procs.start(launch_words(media(tmp_path, 60)), env=env)
    viewer.wait_line(ADDED)
    dump = snapshot_dump(viewer_setup.port)
    assert dump["content"].startswith("digraph pipeline {")
    assert 'label="CrvTestMediaSrc\\n' in dump["content"] and "[>]" in dump["content"]
    assert (viewer_setup.dotdir / dump["name"]).read_text() == dump["content"]
    assert added_count(viewer) == 1

    viewer.stop()
    viewer = start_viewer(procs, viewer_setup)
    viewer.wait_line(ADDED)
    assert SNAPSHOT_DUMP.fullmatch(snapshot_dump(viewer_setup.port)["name"])

    # The program ends as usual and leaves the viewer cleanly.
    program.signal(signal.SIGINT)
    assert program.wait() == 0, program.stderr
    assert program.stderr == ""
    viewer.wait_line("Client removed")


def test_without_a_viewer_the_program_runs_as_without_the_tracer(viewer_setup, tmp_path):
    clip = media(tmp_path, 1)
    nobody = f"snapshot(address=127.0.0.1:{crvtest.free_port()})"
    runs = []
    for extra in ({}, {"CRV_TRACERS": nobody}):
        env = crvtest.base_env(viewer_setup.home, CRV_DEBUG_DUMP_DOT_DIR=str(viewer_setup.dotdir), **extra)
        result = crvtest.run(launch_words(clip), env=env)
        elapsed = re.compile(r"^Execution ended after .*$", re.M)
        runs.append((result.returncode, elapsed.sub("", result.stdout), result.stderr))
    assert runs[0][0] == 0 and runs[0][2] == ""
    assert runs[1] == runs[0]


@pytest.mark.parametrize("tracers, message", [
    ("nosuch", 'CRV_TRACERS: no tracer named "nosuch"'),
    ("snapshot(port=3000)", 'CRV_TRACERS: tracer "snapshot" has no property "port" to set'),
    ("snapshot(address=127.0.0.1:3000", 'CRV_TRACERS: "snapshot(address=127.0.0.1:3000" lacks the closing parenthesis'),
    ("snapshot(address=localhost)", 'CRV_TRACERS: "localhost" is no viewer address (host:port) for tracer "snapshot"'),
    ('snapshot(address="a b:1")', 'CRV_TRACERS: "a b:1" is no viewer address (host:port) for tracer "snapshot"'),
    ("snapshot(address=a b:1)", 'CRV_TRACERS: cannot read the parameters "address=a b:1" of tracer "snapshot"'),
])
def test_a_mistake_in_the_tracer_list_is_reported_and_the_program_runs(viewer_setup, tracers, message):
    env = crvtest.base_env(viewer_setup.home, CRV_TRACERS=tracers)
    result = crvtest.run([crvtest.program("crv-launch-1.0"), "fakesrc", "num-buffers=1", "!", "fakesink"], env=env)
    assert result.returncode == 0
    assert result.stderr == message + "\n"
