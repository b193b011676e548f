"""`cmake --install` into a fresh prefix: the programs run from there and
find the installed library and plugins with no variable pointing at them."""

from __future__ import annotations

import os
from pathlib import Path

import pytest

from crvtest import run


@pytest.fixture(scope="module")
def prefix(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("prefix")
    result = run([os.environ["CRV_CMAKE"], "--install", os.environ["CRV_BUILD_DIR"], "--prefix", folder],
                 timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    return folder


def installed_env(home: Path) -> dict[str, str]:
    # nothing of the build tree: no plugin path, no library path
    return {"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8", "NO_COLOR": "1"}


def test_inspect_shows_an_installed_plugin(prefix, home):
    result = run([prefix / "bin" / "crv-inspect-1.0", "fakesink"], env=installed_env(home))
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("Factory Details:\n")
    filename = next(line for line in result.stdout.splitlines() if line.startswith("  Filename "))
    module = Path(filename.split()[-1])
    assert module.name == "libcrvcoreelements.so" and module.is_relative_to(prefix), filename


def test_launch_runs_a_pipeline_of_installed_plugins(prefix, home):
    result = run([prefix / "bin" / "crv-launch-1.0", "fakesrc", "num-buffers=2", "!", "fakesink"],
                 env=installed_env(home))
    assert (result.returncode, result.stderr) == (0, "")
    assert 'Got EOS from element "pipeline0".' in result.stdout


def test_the_dot_viewer_is_installed(prefix, home):
    result = run([prefix / "bin" / "crv-dots-viewer", "--version"], env=installed_env(home))
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("crv-dots-viewer ")
