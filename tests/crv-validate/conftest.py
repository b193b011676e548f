"""Runs crv-validate-1.0 on pipelines of the stand-in's scripted source and
test-media files, with scenarios and test files written by each test."""

from __future__ import annotations

import os
from pathlib import Path

import pytest

from crvtest import LIB_DIR, base_env, program, run

PROGRAM = "crv-validate-1.0"
RESULT = "\n=======> Test {} (Return value: {})\n"
# Timed buffers without end: only a scenario or a test file ends the run.
ENDLESS = "scriptsrc num-buffers=-1 ! fakesink sync=true"

# Two seconds of seekable test media, streamed in time.
MEDIA = """crv-test-media 1
container, caps="video/quicktime, variant=(string)iso", duration=(guint64)2000000000, seekable=true
stream, id=video0, caps="video/x-raw, width=(int)320, height=(int)240"
"""


def passed(result) -> bool:
    return result.returncode == 0 and RESULT.format("PASSED", 0) in result.stdout


def failed_with(result, status: int) -> bool:
    return result.returncode == status % 256 and RESULT.format("FAILED", status) in result.stdout


class Validate:
    """Runs the program with a private home, the test plugins and the
    scenario folder of the test."""

    def __init__(self, tmp_path: Path):
        self.folder = tmp_path
        self.scenarios = tmp_path / "scenarios"
        self.scenarios.mkdir()
        self.dumps = tmp_path / "dumps"
        self.media = tmp_path / "media.ctm"
        self.media.write_text(MEDIA)
        self.env = base_env(
            tmp_path / "home",
            CRV_PLUGIN_PATH=str(LIB_DIR / "corvane-1.0-tests") + os.pathsep + str(LIB_DIR / "crv-validate-tests"),
            CRV_VALIDATE_SCENARIOS_PATH=str(self.scenarios),
            CRV_DEBUG_DUMP_DOT_DIR=str(self.dumps))

    def scenario(self, name: str, *lines: str) -> Path:
        path = self.scenarios / f"{name}.scenario"
        path.write_text("\n".join(lines) + "\n")
        return path

    def file(self, name: str, text: str) -> Path:
        path = self.folder / name
        path.write_text(text)
        return path

    def __call__(self, *args, timeout: float = 30, **env):
        return run([program(PROGRAM), *args], timeout=timeout, env={**self.env, **env})

    def dump_names(self) -> list[str]:
        """The dump names without their time stamps, in time order."""
        if not self.dumps.exists():
            return []
        names = sorted(p.name for p in self.dumps.glob("*.dot"))
        return [n.split("-", 1)[1][:-len(".dot")] for n in names]


@pytest.fixture
def validate(tmp_path) -> Validate:
    return Validate(tmp_path)
