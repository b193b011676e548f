"""Starting crv-dots-viewer for a test: a free loopback port, a private home
and dot folder, a fake BROWSER that records its calls, and a wait for the
server to listen."""

from __future__ import annotations

import http.client
import socket
import time
from dataclasses import dataclass, field
from pathlib import Path

import pytest

import crvtest

HOST = "127.0.0.1"
START_LINE = r"Starting server on http://"


@dataclass
class ViewerSetup:
    home: Path
    dotdir: Path
    port: int
    browser: Path
    browser_record: Path
    env: dict[str, str] = field(default_factory=dict)

    @property
    def program(self) -> str:
        return crvtest.program("crv-dots-viewer")

    @property
    def url(self) -> str:
        return f"http://{HOST}:{self.port}"

    def args(self, *extra) -> list[str]:
        """The viewer's command line on this port and dot folder (unless extra
        names its own --dotdir), then extra."""
        extra = [str(word) for word in extra]
        dotdir = [] if "--dotdir" in extra else ["-d", str(self.dotdir)]
        return [self.program, "-a", HOST, "-p", str(self.port), *dotdir, *extra]

    def browser_calls(self) -> list[str]:
        if not self.browser_record.exists():
            return []
        return self.browser_record.read_text().splitlines()


@pytest.fixture
def viewer_setup(tmp_path, home) -> ViewerSetup:
    browser, record = crvtest.fake_browser(tmp_path / "browser")
    setup = ViewerSetup(home=home, dotdir=tmp_path / "dots", port=crvtest.free_port(HOST),
                        browser=browser, browser_record=record)
    setup.env = crvtest.base_env(home, BROWSER=str(browser))
    return setup


def wait_listening(port: int, timeout: float = crvtest.DEFAULT_TIMEOUT) -> None:
    def connects():
        try:
            with socket.create_connection((HOST, port), timeout=0.5):
                return True
        except OSError:
            return False

    crvtest.wait_for(connects, timeout, what=f"the viewer to listen on port {port}")


def start_viewer(procs, setup: ViewerSetup, *extra, env: dict[str, str] | None = None,
                 wait: bool = True, cwd: Path | None = None) -> crvtest.Proc:
    """Starts the viewer with setup.args(*extra); waits until it serves unless wait is false."""
    child = procs.start(setup.args(*extra), env=env if env is not None else setup.env, cwd=cwd)
    if wait:
        child.wait_line(START_LINE)
        wait_listening(setup.port)
    return child


@dataclass
class Answer:
    status: int
    headers: dict[str, str]
    body: bytes


def request(port: int, path: str, method: str = "GET", headers: dict[str, str] | None = None) -> Answer:
    """One HTTP request on a fresh connection; header names in lower case."""
    connection = http.client.HTTPConnection(HOST, port, timeout=10)
    try:
        connection.request(method, path, headers=headers or {})
        response = connection.getresponse()
        body = response.read()
        return Answer(response.status, {k.lower(): v for k, v in response.getheaders()}, body)
    finally:
        connection.close()


def wait_browser_calls(setup: ViewerSetup, count: int = 1, timeout: float = crvtest.DEFAULT_TIMEOUT) -> list[str]:
    return crvtest.wait_for(lambda: len(setup.browser_calls()) >= count and setup.browser_calls(), timeout,
                            what=f"{count} browser call(s)")


def settle(seconds: float) -> None:
    """Gives the program time in which something must not happen."""
    time.sleep(seconds)
