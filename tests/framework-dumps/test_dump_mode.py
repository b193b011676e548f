"""Graph dumps are created with the mode the user's umask gives, as any
file the user writes."""

from __future__ import annotations

import os
import stat

import pytest

import crvtest


@pytest.mark.parametrize("umask, mode", [(0o022, 0o644), (0o077, 0o600), (0o002, 0o664)])
def test_dumps_follow_the_umask(home, tmp_path, umask, mode):
    dots = tmp_path / "dots"
    env = crvtest.base_env(home, CRV_DEBUG_DUMP_DOT_DIR=str(dots))
    words = [crvtest.program("crv-launch-1.0"), "fakesrc", "num-buffers=2", "!", "fakesink"]
    result = crvtest.run(words, env=env, preexec_fn=lambda: os.umask(umask))
    assert result.returncode == 0, result.stderr
    dumps = sorted(dots.glob("*.dot"))
    assert dumps, "no dump written"
    assert {stat.S_IMODE(path.stat().st_mode) for path in dumps} == {mode}
    assert not list(dots.glob(".*")), "a temporary file was left"
