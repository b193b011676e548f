"""Shared fixtures of the crv-play-1.0 suites: the player run with standard
input from /dev/null."""

from __future__ import annotations

import subprocess
from pathlib import Path

import pytest

from crvtest import base_env, program

PROGRAM = "crv-play-1.0"


@pytest.fixture
def env(home):
    return base_env(home)


@pytest.fixture
def play(env):
    """Runs the player to its end with the words; output as text, carriage
    returns kept."""

    def call(*words, environment: dict[str, str] | None = None, timeout: float = 30.0,
             cwd: Path | None = None) -> subprocess.CompletedProcess:
        try:
            result = subprocess.run([program(PROGRAM), *map(str, words)], capture_output=True,
                                    env=environment or env, timeout=timeout, stdin=subprocess.DEVNULL,
                                    start_new_session=True, cwd=cwd)
        except subprocess.TimeoutExpired as expired:
            pytest.fail(f"{PROGRAM} did not end within {timeout}s: {expired.stdout!r} {expired.stderr!r}")
        result.stdout = result.stdout.decode("utf-8", "replace")
        result.stderr = result.stderr.decode("utf-8", "replace")
        return result

    return call
