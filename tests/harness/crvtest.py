"""End-to-end harness: start the real programs, talk to them, stop them.

Loaded by pytest as a plugin (``-p crvtest``), so its fixtures are available
to every suite; the helpers can also be imported directly.

Every child gets a time-out, runs in its own session and is stopped by pid;
children left running when a test ends are killed by the ``procs`` fixture.
"""

from __future__ import annotations

import contextlib
import os
import pty
import re
import select
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

import pytest

BIN_DIR = Path(os.environ.get("CRV_BIN_DIR", "build/bin"))
LIB_DIR = Path(os.environ.get("CRV_LIB_DIR", "build/lib"))
SOURCE_DIR = Path(os.environ.get("CRV_SOURCE_DIR", Path(__file__).resolve().parents[2]))

DEFAULT_TIMEOUT = 20.0


def program(name: str) -> str:
    """Path of a built program of the tool set."""
    path = BIN_DIR / name
    if not path.exists():
        raise FileNotFoundError(f"program {name} not built in {BIN_DIR}")
    return str(path)


def free_port(host: str = "127.0.0.1") -> int:
    """A TCP port that nothing listens on right now."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as sock:
        sock.bind((host, 0))
        return sock.getsockname()[1]


def base_env(home: Path, **extra: str) -> dict[str, str]:
    """A clean environment: no colour, a private home and cache folder."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(home),
        "NO_COLOR": "1",
        "LANG": "C.UTF-8",
    }
    for key in ("CRV_BIN_DIR", "CRV_LIB_DIR", "CRV_PLUGIN_PATH", "LD_LIBRARY_PATH"):
        if key in os.environ:
            env[key] = os.environ[key]
    env.update(extra)
    return env


def fake_browser(folder: Path) -> tuple[Path, Path]:
    """A BROWSER program that records each call's arguments, one line a call."""
    folder.mkdir(parents=True, exist_ok=True)
    record = folder / "browser-calls.txt"
    script = folder / "fake-browser"
    script.write_text(
        "#!/bin/sh\n"
        f"printf '%s\\n' \"$*\" >> '{record}'\n"
    )
    script.chmod(0o755)
    return script, record


def read_ready(fd: int, timeout: float) -> bytes | None:
    """What the descriptor has within the time-out: None if nothing came,
    b"" at its end (a pty master reads EIO once the other side is gone)."""
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return None
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""


def wait_for(predicate, timeout: float = DEFAULT_TIMEOUT, interval: float = 0.02, what: str = "condition"):
    """Polls predicate until it returns a true value; fails the test on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            pytest.fail(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def run(args, timeout: float = DEFAULT_TIMEOUT, **kwargs) -> subprocess.CompletedProcess:
    """Runs a program to its end; a hang fails the test instead of blocking it."""
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    try:
        return subprocess.run(
            [str(a) for a in args], capture_output=True, text=True, errors="replace",
            timeout=timeout, start_new_session=True, **kwargs)
    except subprocess.TimeoutExpired as expired:
        pytest.fail(f"{args[0]} did not end within {timeout}s; output so far: {expired.stdout!r} {expired.stderr!r}")


class Proc:
    """A running child whose output is collected line by line in the background."""

    def __init__(self, args, **kwargs):
        self.args = [str(a) for a in args]
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        self.popen = subprocess.Popen(
            self.args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            errors="replace", start_new_session=True, **kwargs)
        self.pid = self.popen.pid
        self._lines: dict[str, list[str]] = {"stdout": [], "stderr": []}
        self._lock = threading.Lock()
        self._readers = [
            threading.Thread(target=self._collect, args=(name, getattr(self.popen, name)), daemon=True)
            for name in ("stdout", "stderr")
        ]
        for reader in self._readers:
            reader.start()

    def _collect(self, name, stream):
        for line in stream:
            with self._lock:
                self._lines[name].append(line.rstrip("\n"))

    def lines(self, stream: str = "stdout") -> list[str]:
        with self._lock:
            return list(self._lines[stream])

    @property
    def stdout(self) -> str:
        return "\n".join(self.lines("stdout"))

    @property
    def stderr(self) -> str:
        return "\n".join(self.lines("stderr"))

    def wait_line(self, pattern: str, stream: str = "stdout", timeout: float = DEFAULT_TIMEOUT) -> str:
        """Waits for a line that matches the regular expression and returns it."""
        regex = re.compile(pattern)

        def found():
            return next((line for line in self.lines(stream) if regex.search(line)), None)

        return wait_for(found, timeout, what=f"a line matching {pattern!r} on {stream} of {self.args[0]}"
                        f" (got stdout={self.stdout!r} stderr={self.stderr!r})")

    def wait(self, timeout: float = DEFAULT_TIMEOUT) -> int:
        try:
            code = self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            pytest.fail(f"{self.args[0]} did not end within {timeout}s;"
                        f" stdout={self.stdout!r} stderr={self.stderr!r}")
        for reader in self._readers:
            reader.join(timeout=5)
        return code

    def signal(self, signum: int) -> None:
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.pid, signum)

    def running(self) -> bool:
        return self.popen.poll() is None

    def kill(self) -> None:
        """Ends the child and whatever it started (its whole session)."""
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(self.pid, signal.SIGKILL)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.popen.wait(5)

    def stop(self, timeout: float = 5.0) -> int:
        """SIGTERM, then SIGKILL when the child does not end in time."""
        if self.running():
            self.signal(signal.SIGTERM)
            try:
                self.popen.wait(timeout)
            except subprocess.TimeoutExpired:
                self.kill()
        return self.wait(timeout)


class PtyProc:
    """A child on a pseudo-terminal, for programs that behave differently on a terminal."""

    def __init__(self, args, env=None, cwd=None, columns: int = 120, rows: int = 40):
        self.args = [str(a) for a in args]
        pid, fd = pty.fork()
        if pid == 0:  # child
            try:
                if cwd:
                    os.chdir(cwd)
                os.execve(self.args[0], self.args, env if env is not None else os.environ)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        with contextlib.suppress(OSError):
            import fcntl
            import struct
            import termios
            fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.output = b""
        self.status: int | None = None

    def _pump(self, timeout: float) -> bool:
        chunk = read_ready(self.fd, timeout)
        if chunk is None:
            return True
        if not chunk:
            return False
        self.output += chunk
        return True

    @property
    def text(self) -> str:
        return self.output.decode("utf-8", "replace")

    def _alive(self) -> bool:
        if self.status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid:
            self.status = os.waitstatus_to_exitcode(status)
            return False
        return True

    def wait(self, timeout: float = DEFAULT_TIMEOUT) -> int:
        deadline = time.monotonic() + timeout
        while self._alive():
            if time.monotonic() > deadline:
                self.kill()
                pytest.fail(f"{self.args[0]} did not end within {timeout}s on the terminal; got {self.text!r}")
            self._pump(0.05)
        while self._pump(0.05) and select.select([self.fd], [], [], 0)[0]:
            pass
        return self.status

    def kill(self) -> None:
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.pid, signal.SIGKILL)
        with contextlib.suppress(ChildProcessError):
            os.waitpid(self.pid, 0)
        self.status = self.status if self.status is not None else -9

    def close(self) -> None:
        if self._alive():
            self.kill()
        with contextlib.suppress(OSError):
            os.close(self.fd)


@pytest.fixture
def procs():
    """Starts children with ``procs.start(...)`` / ``procs.pty(...)``; all are stopped at the end."""

    class Children:
        def __init__(self):
            self.started: list = []

        def start(self, args, **kwargs) -> Proc:
            child = Proc(args, **kwargs)
            self.started.append(child)
            return child

        def pty(self, args, **kwargs) -> PtyProc:
            child = PtyProc(args, **kwargs)
            self.started.append(child)
            return child

    children = Children()
    yield children
    for child in children.started:
        if isinstance(child, PtyProc):
            child.close()
        elif child.running():
            child.kill()


@pytest.fixture
def home(tmp_path) -> Path:
    folder = tmp_path / "home"
    folder.mkdir()
    return folder
