"""The terminal key layer end to end: a driver program on a pseudo-terminal
prints the keys it reads; the terminal's mode is read on the master side."""

from __future__ import annotations

import contextlib
import fcntl
import os
import re
import select
import signal
import termios
import time
from pathlib import Path

import pytest

from crvkeys import (LFLAG, OFLAG, TIMEOUT, JobShell, check_background_run, in_key_mode, restored,  # noqa: F401
                     terminals)
from crvtest import program

DRIVER = "crv-compat-key-driver"
MODES = [pytest.param([], id="worker-thread"), pytest.param(["--main-loop"], id="main-loop")]


def driver(*options: str) -> list[str]:
    return [program(DRIVER), *options]


def key_line(text: bytes, virtual_key: int = 0) -> str:
    return f"key {virtual_key} {text.hex() or '-'}"


def stdin_flags(pid: int) -> int:
    info = Path(f"/proc/{pid}/fdinfo/0").read_text()
    return int(re.search(r"^flags:\s+(\d+)", info, re.M).group(1), 8)


WAYS_OUT = [
    pytest.param([], lambda t: t.send(b"q"), 0, id="q"),
    pytest.param(["--exit-on-q"], lambda t: t.send(b"q"), 0, id="exit-with-input-open"),
    pytest.param([], lambda t: t.send(b"\x03"), -signal.SIGINT, id="ctrl-c"),
    pytest.param([], lambda t: t.send(b"\x1c"), -signal.SIGQUIT, id="ctrl-backslash"),
    pytest.param([], lambda t: t.child.send_signal(signal.SIGTERM), -signal.SIGTERM, id="sigterm"),
    pytest.param([], lambda t: t.child.send_signal(signal.SIGHUP), -signal.SIGHUP, id="sighup"),
    pytest.param([], lambda t: t.child.send_signal(signal.SIGABRT), -signal.SIGABRT, id="sigabrt"),
    pytest.param(["--reopen"], lambda t: t.child.send_signal(signal.SIGTERM), -signal.SIGTERM,
                 id="sigterm-after-reopening"),
]


@pytest.mark.parametrize("options, leave, status", WAYS_OUT)
def test_every_way_out_restores_the_terminal(terminals, options, leave, status):
    terminal = terminals(driver(*options))
    terminal.output.expect("ready")
    mode = terminal.mode()
    assert in_key_mode(mode)
    assert mode[LFLAG] & termios.ISIG and mode[OFLAG] & termios.OPOST, "signals and output processing kept"
    assert not stdin_flags(terminal.child.pid) & os.O_NONBLOCK

    leave(terminal)
    assert terminal.wait() == status
    assert restored(terminal.mode())


DECODED = [
    (b"\x1b", [key_line(b"\x1b")]),
    (b"\x1b[A\x1b[B", [key_line(b"\x1b[A", 38), key_line(b"\x1b[B", 40)]),
    (b"\x1bOC\x1bOD", [key_line(b"\x1b[C", 39), key_line(b"\x1b[D", 37)]),
    (b"\x1b[1;5C\x1b[1;2D", [key_line(b"\x1b[C", 39), key_line(b"\x1b[D", 37)]),
    (b"\x1bOP\x1b[15~", [key_line(b""), key_line(b"")]),
    ("é→".encode(), [key_line("é".encode()), key_line("→".encode())]),
    (b"\x1b[" + b"1;" * 40 + b"Ax", [key_line(b""), key_line(b"x")]),
]


@pytest.mark.parametrize("options", MODES)
def test_keys_are_decoded(terminals, options):
    terminal = terminals(driver(*options))
    terminal.output.expect("ready")
    for sent, keys in DECODED:
        terminal.send(sent)
        for key in keys:
            terminal.output.expect(re.escape(key))
    terminal.send(b"q")
    assert terminal.wait() == 0


def flood_keys(count: int) -> list[bytes]:
    alphabet = [bytes([c]) for c in b"abcdefghijklmnoprstuvwxyz0123456789+-<> "] + ["é".encode(), "→".encode()]
    return [alphabet[i % len(alphabet)] for i in range(count)]


@pytest.mark.parametrize("options", MODES)
def test_a_long_paste_reaches_the_loop_whole_and_in_order(terminals, options):
    keys = flood_keys(5000)
    terminal = terminals(driver(*options))
    terminal.output.expect("ready")
    pending = b"".join(keys) + b"q"
    fcntl.fcntl(terminal.master, fcntl.F_SETFL, fcntl.fcntl(terminal.master, fcntl.F_GETFL) | os.O_NONBLOCK)
    deadline = time.monotonic() + TIMEOUT
    while terminal.child.poll() is None and time.monotonic() < deadline:
        # the driver's output must drain while the input goes in
        _, writable, _ = select.select([], [terminal.master] if pending else [], [], 0)
        if writable:
            with contextlib.suppress(BlockingIOError):
                pending = pending[os.write(terminal.master, pending[:1024]):]
        terminal.output.pump(0.01)
    assert terminal.wait() == 0
    lines = terminal.output.lines()
    got = [line for line in lines if line.startswith("key ")]
    assert got == [key_line(key) for key in keys] + [key_line(b"q")]
    assert lines[-1] == "closed"


@pytest.mark.parametrize("options", MODES)
def test_a_closed_terminal_ends_reading(terminals, options):
    terminal = terminals(driver(*options), ignore_hangup=True)
    terminal.output.expect("ready")
    terminal.hang_up()
    assert terminal.wait() == 0


def test_started_in_the_background_it_leaves_the_terminal_alone(terminals):
    check_background_run(terminals, driver(), "not available: .*")


def test_suspension_gives_the_terminal_back_until_continued_in_the_foreground(terminals):
    shell = JobShell(terminals, "foreground", driver())
    terminal = shell.terminal
    terminal.output.expect("ready")
    assert in_key_mode(terminal.mode())

    terminal.send(b"\x1a")
    shell.events.expect(f"stopped {int(signal.SIGTSTP)}")
    assert restored(terminal.mode())

    shell.command("bg")
    shell.events.expect("continued")
    time.sleep(0.3)
    shell.events.pump(0)
    assert shell.events.lines()[shell.events.seen:] == [], "the terminal touched from the background"
    assert restored(terminal.mode())

    shell.command("fg")
    deadline = time.monotonic() + TIMEOUT
    while not in_key_mode(terminal.mode()):
        assert time.monotonic() < deadline, "key mode did not come back in the foreground"
        time.sleep(0.02)
    terminal.send(b"a")
    terminal.output.expect(re.escape(key_line(b"a")))
    terminal.send(b"q")
    shell.events.expect("exited 0")
    assert restored(terminal.mode())
    shell.close()
