"""Runs crv-launch-1.0 on pipelines of the stand-in's core elements, its
scripted source and its test-media files."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import pytest

from crvtest import base_env, program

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
    """A scripted source posting items (joined by ";") into a sink, as command-line words.
    The script is single-quoted, so that the items keep their double quotes."""
    words = ["scriptsrc", f"num-buffers={buffers}"]
    words += [f"{name.replace('_', '-')}={value}" for name, value in props.items()]
    if items:
        words.append("script='" + ";".join(items) + "'")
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


def run_keeping_cr(args, env: dict[str, str], timeout: float = 20.0) -> subprocess.CompletedProcess:
    """Runs a program to its end with its output as text, carriage returns kept
    (the buffering and position lines end with them)."""
    try:
        result = subprocess.run([str(a) for a in args], capture_output=True, env=env, timeout=timeout,
                                stdin=subprocess.DEVNULL, start_new_session=True)
    except subprocess.TimeoutExpired as expired:
        pytest.fail(f"{args[0]} did not end within {timeout}s; output so far: {expired.stdout!r} {expired.stderr!r}")
    result.stdout = result.stdout.decode("utf-8", "replace")
    result.stderr = result.stderr.decode("utf-8", "replace")
    return result


@pytest.fixture
def launch(env):
    """Runs the program with the words; environment= replaces the environment."""

    def call(*words, environment: dict[str, str] | None = None, timeout: float = 20.0):
        return run_keeping_cr([program(PROGRAM), *words], environment or env, timeout)

    return call
