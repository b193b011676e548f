"""Runs crv-launch-1.0 on pipelines of the stand-in's core elements, its
scripted source and its test-media files."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from crvtest import base_env, program, run

PROGRAM = "crv-launch-1.0"

# What every run prints around its own lines, in order.
START = ["Use Windows high-resolution clock, precision: 1 ms",
         "Setting pipeline to PAUSED ...",
         "Pipeline is PREROLLING ...",
         "Pipeline is PREROLLED ...",
         "Setting pipeline to PLAYING ..."]
END = ["Setting pipeline to NULL ...", "Freeing pipeline ..."]
ELAPSED = re.compile(r"^Execution ended after \d+:\d\d:\d\d\.\d{9}$")


def scripted(*items: str, buffers: int = 3, sink: str = "fakesink", **props: str) -> list[str]:
    """A scripted source posting items (joined by ";") into a sink, as command-line words."""
    words = ["scriptsrc", f"num-buffers={buffers}"]
    words += [f"{name.replace('_', '-')}={value}" for name, value in props.items()]
    if items:
        words.append("script=" + ";".join(items))
    return [*words, "!", *sink.split()]


def media_file(folder: Path, *lines: str, name: str = "media.ctm") -> Path:
    """A test-media file with the header and the given structure lines."""
    path = folder / name
    path.write_text("\n".join(["crv-test-media 1", *lines]) + "\n")
    return path


def lines_of(text: str) -> list[str]:
    return text.splitlines()


def assert_in_order(lines: list[str], expected: list[str]) -> None:
    """The expected lines appear in this order among the lines (others may lie between)."""
    position = 0
    for wanted in expected:
        try:
            position = lines.index(wanted, position) + 1
        except ValueError:
            pytest.fail(f"no line {wanted!r} after line {position} in {lines!r}")


@pytest.fixture
def env(home):
    return base_env(home)


@pytest.fixture
def launch(env):
    """Runs the program with the words; keyword env= replaces the environment."""

    def call(*words, environment: dict[str, str] | None = None, timeout: float = 20.0):
        return run([program(PROGRAM), *words], env=environment or env, timeout=timeout)

    return call
