"""Shared fixtures of the crv-play-1.0 suites: test-media files, the player
run with standard input from /dev/null, and a fake installer helper."""

from __future__ import annotations

import subprocess
from pathlib import Path

import pytest

from crvtest import LIB_DIR, base_env, program

PROGRAM = "crv-play-1.0"
INSTALLABLE = LIB_DIR / "corvane-1.0-installable" / "libcrvtestextradec.so"
SECOND = 1_000_000_000


def media(folder: Path, name: str, *lines: str, caps: str = "audio/x-raw",
          duration: float = 0.3) -> Path:
    """A test-media file of one stream with the given extra lines."""
    path = folder / name
    path.write_text("\n".join([
        "crv-test-media 1",
        f'container, caps="application/x-crv-test-media", duration=(guint64){int(duration * SECOND)}',
        f'stream, id=s0, caps="{caps}"',
        *lines]) + "\n")
    return path


def event(time: float, kind: str, **fields: str) -> str:
    extra = "".join(f", {key.replace('_', '-')}={value}" for key, value in fields.items())
    return f"event, time=(guint64){int(time * SECOND)}, kind={kind}{extra}"


def now_playing(stdout: str) -> list[str]:
    return [line.removeprefix("Now playing ") for line in stdout.replace("\r", "\n").splitlines()
            if line.startswith("Now playing ")]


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


@pytest.fixture
def installer(tmp_path, env):
    """A fake installer helper: records its arguments and, when told to,
    copies the extra decoder into a plugin folder the player scans; ends
    with the exit status or signal asked for."""
    plugins = tmp_path / "plugins"
    plugins.mkdir()
    record = tmp_path / "installer-calls.txt"
    script = tmp_path / "fake-installer"
    script.write_text(
        "#!/bin/sh\n"
        f"printf '%s\\n' \"$*\" >> '{record}'\n"
        "read line && echo 'stdin was not empty' >> '" + str(record) + "'\n"
        f"[ \"$INSTALL\" = yes ] && cp '{INSTALLABLE}' '{plugins}/'\n"
        "[ -n \"$KILL\" ] && kill -$KILL $$\n"
        "exit ${STATUS:-0}\n")
    script.chmod(0o755)

    def environment(status: int = 0, install: bool = False, kill: str = "") -> dict[str, str]:
        return {**env, "CRV_INSTALL_PLUGINS_HELPER": str(script), "CRV_PLUGIN_PATH": str(plugins),
                "STATUS": str(status), "INSTALL": "yes" if install else "no", "KILL": kill}

    environment.record = record
    return environment
