"""Fixtures of the WebSocket, listing, watcher and exit suites: a running
viewer on a free loopback port, its dot folder and its log.

Import them into a suite: ``from ws_viewer import viewer, viewer_factory``."""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

import pytest

import crvtest
from viewer_fixture import ViewerSetup, start_viewer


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
        return RunningViewer(start_viewer(procs, viewer_setup, *extra, cwd=cwd), viewer_setup)

    return start


@pytest.fixture
def viewer(viewer_factory) -> RunningViewer:
    return viewer_factory()
