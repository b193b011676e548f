"""Runs crv-inspect-1.0 on a registry made of test plugins only."""

from __future__ import annotations

import os
import re
from pathlib import Path

import pytest

from crvtest import LIB_DIR, base_env, program, run

GOLDEN_DIR = Path(__file__).parent / "golden"
TEST_PLUGIN_DIR = (LIB_DIR / "corvane-1.0-tests").resolve()
INSPECT_PLUGIN_DIR = (LIB_DIR / "crv-inspect-tests").resolve()
FIELDS_PLUGIN_DIR = (LIB_DIR / "crv-inspect-fields").resolve()
# The stand-in's test plugins and the one of these suites, in that order.
PLUGIN_DIRS = (TEST_PLUGIN_DIR, INSPECT_PLUGIN_DIR)
# The documentation base the build uses unless configured otherwise.
DOC_BASE = os.environ.get("CRV_INSPECT_DOC_BASE", "https://corvane.example/documentation")


def inspect_env(home: Path, plugin_dirs=PLUGIN_DIRS, **extra: str) -> dict[str, str]:
    # the plugin path alone; an empty system path leaves out the built-in plugins
    env = base_env(home, CRV_PLUGIN_PATH=os.pathsep.join(str(d) for d in plugin_dirs), CRV_PLUGIN_SYSTEM_PATH="")
    env.update(extra)
    return env


@pytest.fixture
def inspect(home):
    """Runs the program with arguments; keyword env= adds variables."""

    def call(*args, env: dict[str, str] | None = None, plugin_dirs=PLUGIN_DIRS):
        return run([program("crv-inspect-1.0"), *args], env=inspect_env(home, plugin_dirs, **(env or {})))

    return call


def golden(name: str) -> str:
    return (GOLDEN_DIR / name).read_text()


def normalised(output: str) -> str:
    """Output with the machine's folders and run-time type numbers replaced by
    the markers that the golden files use."""
    output = (output.replace(str(TEST_PLUGIN_DIR), "@TEST_PLUGIN_DIR@")
              .replace(str(INSPECT_PLUGIN_DIR), "@INSPECT_PLUGIN_DIR@")
              .replace(DOC_BASE, "@DOC_BASE@"))
    # GType's own type number is given out when the program starts
    return re.sub(r'Unknown type \d+ "GType"', 'Unknown type @GTYPE@ "GType"', output)
