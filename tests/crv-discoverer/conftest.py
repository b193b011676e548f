"""Shared fixtures of the crv-discoverer-1.0 suites: media written by the
tests and the program run on them."""

from __future__ import annotations

import subprocess
from pathlib import Path

import pytest

from crvtest import base_env, program

PROGRAM = "crv-discoverer-1.0"
GOLDEN = Path(__file__).parent / "golden"

CONTAINER = 'container, caps="video/quicktime, variant=(string)iso", duration=(guint64)5000000000'


def media_text(*lines: str) -> str:
    return "crv-test-media 1\n" + "".join(line + "\n" for line in lines)


def deep_toc(levels: int) -> list[str]:
    """An edition holding chapters nested levels deep, tags on the first two."""
    lines = ['toc-entry, id=e0, type=edition, tags="taglist, title=(string)Edition"']
    for level in range(1, levels):
        tags = ', tags="taglist, title=(string)Level1"' if level == 1 else ""
        lines.append(f"toc-entry, id=c{level}, parent={'e0' if level == 1 else f'c{level - 1}'}, type=chapter,"
                     f" start=(guint64){level * 1000000}, stop=(guint64){level * 2000000}{tags}")
    return lines


RICH = media_text(
    CONTAINER,
    'tags, title=(string)"A title", artist=(string)Someone',
    'stream, id=video0, caps="video/x-h264, width=(int)320, height=(int)240, framerate=(fraction)25/1,'
    ' codec_data=(buffer)0164001f", tags="taglist, bitrate=(uint)1000000", misc="extra, profile=(string)high"',
    'stream, id=video1, caps="video/x-h264, profile=(string){ high, main }, codec_data=(buffer)0164,'
    ' streamheader=(buffer)< 01, 02 >, mixed=< (buffer)01, (int)2 >"',
    'stream, id=audio0, caps="audio/mpeg, mpegversion=(int)4, rate=(int)48000, channels=(int)2,'
    ' channel-mask=(bitmask)0x3", tags="taglist, language-code=(string)en"',
    'stream, id=audio1, caps="audio/x-vorbis, rate=(int)44100, channels=(int)1"',
    'stream, id=audio2, caps="audio/x-opus, rate=(int)48000, channels=(int)3, channel-mask=(bitmask)0x3"',
    'stream, id=text0, caps="application/x-ssa", tags="taglist, language-code=(string)fr"',
    *deep_toc(20))


@pytest.fixture
def media(tmp_path) -> Path:
    folder = tmp_path / "media"
    folder.mkdir()
    return folder


@pytest.fixture
def discoverer(home):
    """Runs the program to its end; output as text."""

    def call(*words, cwd: Path | None = None, timeout: float = 30.0, **extra: str) -> subprocess.CompletedProcess:
        try:
            return subprocess.run([program(PROGRAM), *map(str, words)], capture_output=True, text=True,
                                  env=base_env(home, **extra), timeout=timeout, stdin=subprocess.DEVNULL,
                                  start_new_session=True, cwd=cwd)
        except subprocess.TimeoutExpired as expired:
            pytest.fail(f"{PROGRAM} did not end within {timeout}s: {expired.stdout!r} {expired.stderr!r}")

    return call
