"""Runs mox-launch-1.0 on test-media clips that the tests write."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from crvtest import base_env, program, run

PROGRAM = "mox-launch-1.0"
NO_KEYS = "Interactive keyboard handling in terminal not available."


VIDEO_CAPS = "video/x-h264, width=(int)320, height=(int)240, framerate=(fraction)25/1"
AUDIO_CAPS = "audio/mpeg, mpegversion=(int)4, rate=(int)44100, channels=(int)2"


def clip_text(duration_ms: int = 300, events: tuple[str, ...] = (), video: str = VIDEO_CAPS,
              audio: str = AUDIO_CAPS) -> str:
    lines = ["crv-test-media 1",
             f'container, caps="video/quicktime, variant=(string)iso", duration=(guint64){duration_ms * 1000000}',
             f'stream, caps="{video}"',
             f'stream, caps="{audio}"']
    return "\n".join(lines + list(events)) + "\n"


@pytest.fixture
def media(tmp_path):
    """Writes a clip of that name and returns its path."""
    def write(name: str = "clip.crvm", duration_ms: int = 300, events: tuple[str, ...] = (), **caps) -> Path:
        path = tmp_path / name
        path.write_text(clip_text(duration_ms, events, **caps))
        return path
    return write


def dumped_elements(dots: Path, event: str) -> dict[str, str]:
    """The elements of the one graph dumped for that event: name -> type."""
    [dump] = dots.glob(f"*-{event}.dot")
    return {name: type_name for type_name, name in
            re.findall(r'label="<?([A-Za-z]\w*)>?\\n([\w-]+)\\n\[', dump.read_text())}


@pytest.fixture
def launch(home, tmp_path):
    """Runs the program to its end in the test's folder."""
    def go(*args, env: dict | None = None, timeout: float = 20):
        return run([program(PROGRAM), *args], timeout=timeout, cwd=tmp_path,
                   env=base_env(home, **(env or {})))
    return go
