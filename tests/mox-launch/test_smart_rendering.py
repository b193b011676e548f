"""Smart rendering: the H.264 encoder tuned so that re-encoded stretches join
the ones passed untouched, seen in the pipeline's graph dump."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

TUNED = ("bframes=0", "b-adapt=false", "b-pyramid=false")


def encoder_label(dots: Path) -> list[str]:
    """The label lines of the H.264 encoder in the dump taken at the end."""
    eos = next(dots.glob("*-mox-launch.eos.dot")).read_text()
    return re.search(r'label="CrvX264Enc\\n([^"]*)"', eos).group(1).split("\\n")


@pytest.mark.parametrize("args, tuned", [(["--smart-rendering"], True), ([], False)])
def test_smart_rendering_tunes_the_h264_encoder(launch, media, tmp_path, args, tuned):
    media("a.crvm")
    dots = tmp_path / "dots"
    result = launch(*args, "-o", "out.mp4", "+clip", "a.crvm", env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    label = encoder_label(dots)
    assert [line for line in label if line.split("=")[0] in ("bframes", "b-adapt", "b-pyramid")] == (
        list(TUNED) if tuned else [])
