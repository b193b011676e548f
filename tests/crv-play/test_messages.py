"""The bus messages: what each scripted event of a test-media file prints
and what the player does about it."""

import re

import pytest

from crvtest import LIB_DIR

from conftest import event, media, now_playing


@pytest.mark.parametrize("lines,stdout_parts,stderr_pattern", [
    pytest.param([event(0.1, "error", message="Boom", debug="Why")], [],
                 r"ERROR Boom for {uri}\nERROR debug information: .*\nWhy\n", id="error-with-debug"),
    pytest.param([event(0.1, "warning", message="Careful", debug="Because")], [],
                 r"WARNING Careful\nWARNING debug information: .*\nBecause\n", id="warning"),
    pytest.param([event(0.1, "clock-lost")], [r"Clock lost, selecting a new one\n"], "", id="clock-lost"),
    pytest.param([event(0.1, "latency")], [r"Redistribute latency\.\.\.\n"], "", id="latency"),
    pytest.param([event(0.1, "request-state", target="PLAYING")],
                 [r"Setting state to PLAYING as requested by /playbin/decoder/testmediademux\d+\.\.\.\n"], "",
                 id="request-state"),
])
def test_message_table(play, tmp_path, lines, stdout_parts, stderr_pattern):
    first = media(tmp_path, "first.ctm", *lines)
    second = media(tmp_path, "second.ctm")
    result = play("--no-position", first, second)
    assert result.returncode == 0
    for part in stdout_parts:
        assert re.search(part, result.stdout), result.stdout
    assert re.fullmatch(stderr_pattern.replace("{uri}", re.escape(first.as_uri())), result.stderr), result.stderr
    # Whatever happened to the first item, the second one is played.
    assert now_playing(result.stdout) == [str(first), str(second)]
    assert result.stdout.rstrip("\n").endswith("Reached end of play list.")


def test_buffering_stops_the_position_lines(play, tmp_path):
    item = media(tmp_path, "net.ctm", event(0.0, "buffering", percent="10"),
                 event(0.4, "buffering", percent="60"), event(0.8, "buffering", percent="100"), duration=0.5)
    result = play(item)
    assert result.returncode == 0
    out = result.stdout
    start, end = out.index("Buffering... 10%  \r"), out.index("Buffering... 100%  \r")
    assert "\nBuffering... 10%" in out
    assert "Buffering... 60%  \r" in out[start:end]
    assert " / 0:00:00.5" not in out[start:end]
    assert " / 0:00:00.5" in out[end:]


def test_live_item(play, env, tmp_path):
    item = media(tmp_path, "live.ctm", duration=0.4)
    result = play("--no-position", f"crvlive://{item}",
                  environment={**env, "CRV_PLUGIN_PATH": str(LIB_DIR / "corvane-1.0-live")})
    assert result.returncode == 0, result.stderr
    out = result.stdout
    assert "Pipeline is live.\n" in out
    assert "Prerolling..." not in out
    assert out.index("Pipeline is live.") < out.index("0:00:00.4 / 0:00:00.4") < out.index("Reached end of play list.")
