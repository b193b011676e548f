"""Runs mox-launch-1.0 on test-media clips that the tests write."""

from __future__ import annotations

from pathlib import Path

import pytest

from crvtest import base_env, program, run

PROGRAM = "mox-launch-1.0"
NO_KEYS = "Interactive keyboard handling in terminal not available."


def clip_text(duration_ms: int = 300, events: tuple[str, ...] = ()) -> str:
    lines = ["crv-test-media 1",
             f'container, caps="video/quicktime, variant=(string)iso", duration=(guint64){duration_ms * 1000000}',
             'stream, caps="video/x-h264, width=(int)320, height=(int)240, framerate=(fraction)25/1"',
             'stream, caps="audio/mpeg, mpegversion=(int)4, rate=(int)44100, channels=(int)2"']
    return "\n".join(lines + list(events)) + "\n"


@pytest.fixture
def media(tmp_path):
    """Writes a clip of that name and returns its path."""
    def write(name: str = "clip.crvm", duration_ms: int = 300, events: tuple[str, ...] = ()) -> Path:
        path = tmp_path / name
        path.write_text(clip_text(duration_ms, events))
        return path
    return write


@pytest.fixture
def launch(home, tmp_path):
    """Runs the program to its end in the test's folder."""
    def go(*args, env: dict | None = None, timeout: float = 20):
        return run([program(PROGRAM), *args], timeout=timeout, cwd=tmp_path,
                   env=base_env(home, **(env or {})))
    return go
