"""Programs that read keys, on a pseudo-terminal whose mode the tests read on
the master side; a small job-control shell puts them in the foreground or the
background and reports their stops."""

from __future__ import annotations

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

from crvtest import base_env, read_ready

JOBSHELL = Path(__file__).with_name("jobshell.py")
TIMEOUT = 20.0

LFLAG, OFLAG = 3, 1  # termios.tcgetattr fields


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
        chunk = read_ready(self.fd, timeout)
        if chunk is None:
            return True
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

    def __init__(self, args: list[str], home: Path, env: dict[str, str] | None = None,
                 ignore_hangup: bool = False, pass_fds=()):
        self.master, self.slave = os.openpty()
        self.output = Lines(self.master)

        def become_session_leader():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if ignore_hangup:
                signal.signal(signal.SIGHUP, signal.SIG_IGN)

        self.child = subprocess.Popen(
            args, stdin=self.slave, stdout=self.slave, stderr=self.slave, env=env or base_env(home),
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


def in_key_mode(mode) -> bool:
    return not mode[LFLAG] & (termios.ICANON | termios.ECHO)


def restored(mode) -> bool:
    return mode[LFLAG] & (termios.ICANON | termios.ECHO) == termios.ICANON | termios.ECHO


class JobShell:
    """A command under the job-control shell, with its event and command pipes."""

    def __init__(self, terminals, placement: str, command: list[str], env: dict[str, str] | None = None):
        events_read, events_write = os.pipe()
        commands_read, self.commands = os.pipe()
        self.terminal = terminals(
            [sys.executable, str(JOBSHELL), str(commands_read), str(events_write), placement, *command],
            env=env, pass_fds=(commands_read, events_write))
        os.close(events_write)
        os.close(commands_read)
        self.events = Lines(events_read)

    def command(self, word: str) -> None:
        os.write(self.commands, (word + "\n").encode())

    def close(self) -> None:
        os.close(self.events.fd)
        os.close(self.commands)


def check_background_run(terminals, command: list[str], printed: str) -> None:
    """Runs the command as a background job: it ends well, prints what matches
    the pattern, and leaves the terminal's mode as it was (a background process
    that set the mode would be stopped by SIGTTOU)."""
    shell = JobShell(terminals, "background", command)
    before = shell.terminal.mode()
    shell.events.expect("exited 0")
    shell.terminal.output.expect(printed)
    assert shell.terminal.mode() == before
    shell.close()
