"""The run around the bus: position lines on a terminal and in a pipe,
console interrupts, and the graph dumps (also as a running dot viewer shows
them)."""

import re
import signal
import sys
import time
from pathlib import Path

import pytest

import crvtest
from conftest import END, PROGRAM, assert_in_order, lines_of, media_file, scripted

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "crv-dots-viewer"))
from viewer_fixture import viewer_setup  # noqa: E402,F401 (fixture)
from ws_viewer import viewer_factory  # noqa: E402,F401 (fixture)
from wsclient import WsClient  # noqa: E402

POSITION = r"\d+:\d\d:\d\d\.\d / \d+:\d\d:\d\d\.\d \(\d+\.\d %\)"
NO_DURATION = r"\d+:\d\d:\d\d\.\d / 99:99:99\."
SECOND = 1_000_000_000


def timed_media(folder: Path, duration_ns: int) -> list[str]:
    """Words that play a test-media file of that duration in real time."""
    path = media_file(folder, f'container, caps="video/quicktime, variant=(string)iso", duration=(guint64){duration_ns}',
                      'stream, id=video0, caps="video/x-raw, width=(int)320"')
    return ["testmediasrc", f"location={path}", "!", "fakesink", "sync=true"]


# -- position lines -----------------------------------------------------------


def test_position_lines_on_a_terminal_end_with_a_carriage_return(procs, env, tmp_path):
    child = procs.pty([crvtest.program(PROGRAM), *timed_media(tmp_path, SECOND // 2)], env=env)
    assert child.wait() == 0
    assert re.search(POSITION + r"\r(?!\n)", child.text), child.text
    # the terminal's own output ends lines with "\r\n"; position lines never do
    assert not re.search(POSITION + r"\r\n", child.text)


def test_no_position_on_a_terminal(procs, env, tmp_path):
    child = procs.pty([crvtest.program(PROGRAM), "--no-position", "--force-position",
                       *timed_media(tmp_path, SECOND // 2)], env=env)
    assert child.wait() == 0
    assert " / " not in child.text


@pytest.mark.parametrize("options,expected", [([], None), (["--force-position"], POSITION),
                                              (["--force-position", "--no-position"], None)])
def test_position_lines_in_a_pipe(launch, tmp_path, options, expected):
    result = launch(*options, *timed_media(tmp_path, SECOND // 2))
    assert result.returncode == 0
    positions = [line for line in result.stdout.split("\n") if " / " in line]
    if expected is None:
        assert positions == []
    else:
        assert positions and all(re.fullmatch(expected, line) for line in positions), positions
        assert "\r" not in result.stdout


def test_position_without_duration_has_no_percentage(launch):
    result = launch("--force-position", *scripted(buffers=30, sink="fakesink sync=true"))
    positions = [line for line in lines_of(result.stdout) if " / " in line]
    assert positions and all(re.fullmatch(NO_DURATION, line) for line in positions), positions


def test_ten_hours_of_duration_are_cut_to_nine_characters(procs, env, tmp_path):
    child = procs.start([crvtest.program(PROGRAM), "--force-position", *timed_media(tmp_path, 10 * 3600 * SECOND)],
                        env=env)
    line = child.wait_line(r" / ")
    assert re.fullmatch(r"0:00:00\.\d / 10:00:00\. \(0\.0 %\)", line)
    child.signal(signal.SIGINT)
    assert child.wait() == 0


# -- console interrupts ---------------------------------------------------------


ENDLESS = scripted(buffers=-1, sink="fakesink sync=true")


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_an_interrupt_stops_the_run(procs, env, signum):
    child = procs.start([crvtest.program(PROGRAM), *ENDLESS], env=env)
    child.wait_line("Setting pipeline to PLAYING")
    child.signal(signum)
    assert child.wait() == 0
    assert_in_order(child.lines(), ["handling interrupt.", "Interrupt: Stopping pipeline ...", *END])
    assert re.match(r"Execution ended after 0:00:\d\d\.\d{9}$", child.lines()[-3])


def test_quiet_interrupt_prints_nothing(procs, env):
    # position lines are printed even when quiet, and only once the handler is in place
    child = procs.start([crvtest.program(PROGRAM), "-q", "--force-position", *ENDLESS], env=env)
    child.wait_line(" / ")
    child.signal(signal.SIGINT)
    assert child.wait() == 0
    assert all(re.fullmatch(NO_DURATION, line) for line in child.lines()), child.lines()


def test_interrupt_with_eos_on_shutdown_waits_for_the_end_of_stream(procs, env):
    child = procs.start([crvtest.program(PROGRAM), "--eos-on-shutdown", *ENDLESS], env=env)
    child.wait_line("Setting pipeline to PLAYING")
    child.signal(signal.SIGINT)
    assert child.wait() == 0
    assert_in_order(child.lines(), [
        "handling interrupt.",
        "Interrupt: Stopping pipeline ...",
        "EOS on shutdown enabled -- Forcing EOS on the pipeline",
        "Waiting for EOS...",
        'Got EOS from element "pipeline0".',
        "EOS received - stopping pipeline...",
        *END])


def test_a_second_interrupt_ends_the_process_at_once(procs, env):
    # a sink alone never prerolls and never sees the end of stream
    child = procs.start([crvtest.program(PROGRAM), "-e", "fakesink"], env=env)
    child.wait_line("Pipeline is PREROLLING")
    child.signal(signal.SIGINT)
    child.wait_line("Waiting for EOS...")
    assert child.running()
    child.signal(signal.SIGINT)
    assert child.wait() == -signal.SIGINT
    assert "Freeing pipeline ..." not in child.stdout


STALL_PLUGINS = crvtest.LIB_DIR / "crv-launch-tests"


@pytest.mark.parametrize("interrupts,code", [(1, 0), (2, -signal.SIGINT)])
def test_an_interrupt_during_teardown_posts_nothing_and_the_next_one_ends_it(procs, home, interrupts, code):
    # the run ends by itself; going down from PAUSED then takes seconds
    env = crvtest.base_env(home, CRV_PLUGIN_PATH=str(STALL_PLUGINS))
    child = procs.start([crvtest.program(PROGRAM), *scripted(), "stall", "stall=3000"], env=env)
    child.wait_line("Setting pipeline to NULL")
    child.signal(signal.SIGINT)
    if interrupts == 2:
        time.sleep(0.3)
        assert child.running()
        child.signal(signal.SIGINT)
    assert child.wait() == code
    assert "handling interrupt." not in child.stdout
    assert ("Freeing pipeline ..." in child.stdout) == (interrupts == 1)


# -- graph dumps ----------------------------------------------------------------


DUMP_NAME = re.compile(r"\d+:\d\d:\d\d\.\d{9}-(crv-launch\..+)\.dot")
STATE_DUMPS = ["crv-launch.NULL_READY", "crv-launch.READY_PAUSED", "crv-launch.PAUSED_PLAYING",
               "crv-launch.PLAYING_PAUSED", "crv-launch.PAUSED_READY"]


def dumps_in(folder: Path) -> list[str]:
    """The event names of the dumps in a folder, oldest time stamp first."""
    names = sorted(folder.iterdir(), key=lambda p: [float(x) for x in re.split(r"[:-]", p.name)[:3]])
    events = []
    for path in names:
        match = DUMP_NAME.fullmatch(path.name)
        assert match, path.name
        assert path.read_text().startswith("digraph"), path.name
        events.append(match[1])
    return events


@pytest.mark.parametrize("item,code,expected", [
    pytest.param(None, 0, STATE_DUMPS, id="state-changes"),
    pytest.param("warning,message=Careful,at=buffer,buffer=2", 0,
                 ["crv-launch.warning", *STATE_DUMPS], id="warning"),
    pytest.param("error,message=Stop,at=buffer,buffer=2", 1, ["crv-launch.error", *STATE_DUMPS], id="error"),
])
def test_graph_dumps(launch, home, tmp_path, item, code, expected):
    dumps = tmp_path / "dumps"
    dumps.mkdir()
    words = scripted(*([item] if item else []))
    result = launch(*words, environment=crvtest.base_env(home, CRV_DEBUG_DUMP_DOT_DIR=str(dumps)))
    assert result.returncode == code
    assert sorted(dumps_in(dumps)) == sorted(expected)
    # the state changes come in their order
    assert [e for e in dumps_in(dumps) if "_" in e] == STATE_DUMPS


def test_no_dumps_without_the_folder_variable(launch, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert launch(*scripted()).returncode == 0
    assert list(tmp_path.iterdir()) == [tmp_path / "home"]


def test_dumps_reach_a_running_dot_viewer(viewer_factory, launch, home, tmp_path):
    dots = tmp_path / "dots"
    dots.mkdir()
    viewer = viewer_factory("--dotdir", dots, "--verbose")
    with WsClient.connect(viewer.port) as page:
        viewer.proc.wait_line("Viewer Client added")
        result = launch(*scripted(), environment=crvtest.base_env(home, CRV_DEBUG_DUMP_DOT_DIR=str(dots)))
        assert result.returncode == 0
        events = []
        while len(events) < len(STATE_DUMPS):
            (message,) = page.recv_messages(1)
            assert message["type"] == "NewDot"
            assert message["content"].startswith("digraph")
            assert message["content"] == (dots / message["name"]).read_text()
            events.append(DUMP_NAME.fullmatch(message["name"])[1])
    assert events == STATE_DUMPS
    # written under temporary names, then renamed: nothing else is left
    assert all(path.suffix == ".dot" for path in dots.iterdir())
