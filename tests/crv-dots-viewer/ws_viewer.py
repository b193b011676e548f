"""Fixtures of the WebSocket, listing, watcher and exit suites: a running
viewer on a free loopback port, its dot folder and its log.

Import them into a suite: ``from ws_viewer import viewer, viewer_factory``."""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

import pytest

import crvtest
from viewer_fixture import HOST, START_LINE, ViewerSetup, wait_listening


@dataclass
class RunningViewer:
    proc: crvtest.Proc
    setup: ViewerSetup

    @property
    def port(self) -> int:
        return self.setup.port


@pytest.fixture
def viewer_factory(procs, viewer_setup):
    """Starts the viewer with extra arguments; a --dotdir among them replaces
    the setup's folder. ``cwd`` runs it from another working folder."""

    def start(*extra, cwd: Path | None = None) -> RunningViewer:
        extra = [str(a) for a in extra]
        args = [viewer_setup.program, "-a", HOST, "-p", str(viewer_setup.port)]
        if "--dotdir" not in extra:
            args += ["-d", str(viewer_setup.dotdir)]
        child = procs.start(args + extra, env=viewer_setup.env, cwd=cwd)
        child.wait_line(START_LINE)
        wait_listening(viewer_setup.port)
        return RunningViewer(child, viewer_setup)

    return start


@pytest.fixture
def viewer(viewer_factory) -> RunningViewer:
    return viewer_factory()
