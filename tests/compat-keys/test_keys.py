"""The terminal key layer end to end: a driver program on a pseudo-terminal
prints the keys it reads; the terminal's mode is read on the master side."""

from __future__ import annotations

import contextlib
import fcntl
import os
import re
import resource
import select
import signal
import subprocess
import sys
import termios
import time
from pathlib import Path

import pytest

from crvtest import base_env, program

DRIVER = "crv-compat-key-driver"
JOBSHELL = Path(__file__).with_name("jobshell.py")
TIMEOUT = 20.0
MODES = [pytest.param([], id="worker-thread"), pytest.param(["--main-loop"], id="main-loop")]

LFLAG, OFLAG = 3, 1


class Lines:
    """Lines read from a descriptor, waited for with a time-out."""

    def __init__(self, fd: int):
        self.fd = fd
        self.data = b""
        self.seen = 0

    def pump(self, timeout: float) -> bool:
        if self.fd < 0:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        self.data += chunk
        return bool(chunk)

    def lines(self) -> list[str]:
        return self.data.decode("utf-8", "replace").replace("\r", "").split("\n")[:-1]

    def expect(self, pattern: str, timeout: float = TIMEOUT) -> str:
        """The first line after the last one expected that matches the pattern."""
        deadline = time.monotonic() + timeout
        while True:
            for index, line in enumerate(self.lines()[self.seen:], self.seen):
                if re.fullmatch(pattern, line):
                    self.seen = index + 1
                    return line
            if time.monotonic() > deadline or not self.pump(0.05):
                pytest.fail(f"no line {pattern!r}; got {self.lines()!r}")


class Terminal:
    """A pseudo-terminal whose slave is the controlling terminal of one child."""

    def __init__(self, args: list[str], home: Path, ignore_hangup: bool = False, pass_fds=()):
        self.master, self.slave = os.openpty()
        self.output = Lines(self.master)

        def become_session_leader():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if ignore_hangup:
                signal.signal(signal.SIGHUP, signal.SIG_IGN)

        self.child = subprocess.Popen(
            args, stdin=self.slave, stdout=self.slave, stderr=self.slave, env=base_env(home),
            start_new_session=True, preexec_fn=become_session_leader, pass_fds=pass_fds)

    def mode(self) -> list:
        return termios.tcgetattr(self.master)

    def send(self, data: bytes) -> None:
        os.write(self.master, data)

    def wait(self, timeout: float = TIMEOUT) -> int:
        deadline = time.monotonic() + timeout
        while self.child.poll() is None:
            if time.monotonic() > deadline:
                self.child.kill()
                pytest.fail(f"{self.child.args[0]} did not end within {timeout}s; got {self.output.lines()!r}")
            self.output.pump(0.05)
        while self.output.pump(0) and select.select([self.master], [], [], 0.05)[0]:
            pass
        return self.child.returncode

    def hang_up(self) -> None:
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)
        self.master = self.slave = self.output.fd = -1

    def close(self) -> None:
        if self.child.poll() is None:
            self.child.kill()
            self.child.wait(5)
        self.hang_up()


@pytest.fixture
def terminals(home):
    started: list[Terminal] = []

    def start(*args, **kwargs) -> Terminal:
        terminal = Terminal(*args, home=home, **kwargs)
        started.append(terminal)
        return terminal

    yield start
    for terminal in started:
        terminal.close()


def driver(*options: str) -> list[str]:
    return [program(DRIVER), *options]


def in_key_mode(mode) -> bool:
    return not mode[LFLAG] & (termios.ICANON | termios.ECHO)


def restored(mode) -> bool:
    return mode[LFLAG] & (termios.ICANON | termios.ECHO) == termios.ICANON | termios.ECHO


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


class JobShell:
    """The driver under the job-control shell, with its event and command pipes."""

    def __init__(self, terminals, placement: str):
        events_read, events_write = os.pipe()
        commands_read, self.commands = os.pipe()
        self.terminal = terminals(
            [sys.executable, str(JOBSHELL), str(commands_read), str(events_write), placement, *driver()],
            pass_fds=(commands_read, events_write))
        os.close(events_write)
        os.close(commands_read)
        self.events = Lines(events_read)

    def command(self, word: str) -> None:
        os.write(self.commands, (word + "\n").encode())

    def close(self) -> None:
        os.close(self.events.fd)
        os.close(self.commands)


def test_started_in_the_background_it_leaves_the_terminal_alone(terminals):
    shell = JobShell(terminals, "background")
    before = shell.terminal.mode()
    # a background process that set the mode would be stopped by SIGTTOU
    shell.events.expect("exited 0")
    shell.terminal.output.expect("not available: .*")
    assert shell.terminal.mode() == before
    shell.close()


def test_suspension_gives_the_terminal_back_until_continued_in_the_foreground(terminals):
    shell = JobShell(terminals, "foreground")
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
