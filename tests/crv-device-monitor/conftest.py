"""Shared fixtures of the crv-device-monitor-1.0 suites: a device folder read
by the test providers, and the program run against it."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

from crvtest import LIB_DIR, base_env, program

PROGRAM = "crv-device-monitor-1.0"


def device_text(name: str, klass: str, caps: str | None = None, properties: str | None = None,
                factory: str | None = None, element: dict[str, str] | None = None) -> str:
    lines = ["[device]", f"name={name}", f"class={klass}"]
    if caps is not None:
        lines.append(f"caps={caps}")
    if properties is not None:
        lines.append(f"properties={properties}")
    if factory is not None:
        lines.append(f"factory={factory}")
    if element:
        lines.append("[element]")
        lines += [f"{key}={value}" for key, value in element.items()]
    return "\n".join(lines) + "\n"


class DeviceFolder:
    """The folder of device descriptions; files arrive whole, by a rename."""

    def __init__(self, path: Path):
        self.path = path
        (path / "hidden").mkdir(parents=True)

    def write(self, file: str, text: str) -> None:
        target = self.path / file
        temporary = target.with_name("." + target.name + ".tmp")
        temporary.write_text(text, encoding="utf-8")
        os.replace(temporary, target)

    def add(self, file: str, *args, **kwargs) -> None:
        self.write(file, device_text(*args, **kwargs))

    def remove(self, file: str) -> None:
        (self.path / file).unlink()


@pytest.fixture
def devices(tmp_path) -> DeviceFolder:
    return DeviceFolder(tmp_path / "devices")


@pytest.fixture
def env(home, devices):
    # Only the test providers: the environment might name other plugin folders.
    return base_env(home, CRV_PLUGIN_PATH=str(LIB_DIR / "crv-device-monitor-tests"),
                    CRV_TEST_DEVICE_FOLDER=str(devices.path))


@pytest.fixture
def monitor(env):
    """Runs the monitor to its end with the words and extra environment."""

    def call(*words, timeout: float = 20.0, **extra: str) -> subprocess.CompletedProcess:
        environment = {key: value for key, value in {**env, **extra}.items() if value is not None}
        try:
            return subprocess.run([program(PROGRAM), *map(str, words)], capture_output=True, text=True,
                                  env=environment, timeout=timeout, stdin=subprocess.DEVNULL,
                                  start_new_session=True)
        except subprocess.TimeoutExpired as expired:
            pytest.fail(f"{PROGRAM} did not end within {timeout}s: {expired.stdout!r} {expired.stderr!r}")

    return call
