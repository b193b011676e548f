"""The framework's debug log: CRV_DEBUG's category:level list sends records
of those levels to standard error, and nothing without it."""

from __future__ import annotations

import pytest

import crvtest


@pytest.mark.parametrize("debug, logged", [
    ("default:5", True),
    ("*:debug", True),
    ("default:4", False),
    (None, False),
])
def test_debug_records_follow_the_threshold(home, tmp_path, debug, logged):
    media = tmp_path / "a.txt"
    media.write_text("plain text\n")
    extra = {"CRV_DEBUG": debug} if debug else {}
    result = crvtest.run([crvtest.program("crv-typefind-1.0"), str(media)], env=crvtest.base_env(home, **extra))
    assert result.returncode == 0
    assert f"{media} - text/plain" in result.stdout
    records = [line for line in result.stderr.splitlines() if "Starting typefinding for" in line]
    assert bool(records) == logged, result.stderr
    if logged:
        assert " DEBUG " in records[0] and " default " in records[0]
