"""Dumps that crv-launch-1.0 asks for are written by the framework into
CRV_DEBUG_DUMP_DOT_DIR; with crv-dots-viewer watching that folder, each
reaches a connected page whole, under its final name."""

from __future__ import annotations

import re
import sys

import pytest

import crvtest

sys.path.insert(0, str(crvtest.SOURCE_DIR / "tests" / "crv-dots-viewer"))
from viewer_fixture import start_viewer, viewer_setup  # noqa: E402,F401
from wsclient import WsClient  # noqa: E402

STAMP = r"\d+:\d\d:\d\d\.\d{9}"
CLIP = "crv-test-media 1\ncontainer, duration=(guint64)200000000, buffer-duration=(guint64)50000000\n" \
       "stream, caps=\"video/x-raw, width=(int)320\"\n"


def launch(setup, *words: str) -> crvtest.subprocess.CompletedProcess:
    env = crvtest.base_env(setup.home, CRV_DEBUG_DUMP_DOT_DIR=str(setup.dotdir))
    return crvtest.run([crvtest.program("crv-launch-1.0"), *words], env=env, timeout=20)


def receive_dots(page: WsClient, wanted: set[str], limit: int = 20) -> dict[str, dict]:
    """NewDot messages by event name ("PAUSED_PLAYING", "error", ...) until
    every wanted one came."""
    seen: dict[str, dict] = {}
    for _ in range(limit):
        if wanted <= seen.keys():
            break
        (message,) = page.recv_messages(1)
        assert message["type"] == "NewDot"
        match = re.fullmatch(STAMP + r"-crv-launch\.(.+)\.dot", message["name"])
        assert match, message["name"]
        seen[match.group(1)] = message
    return seen


@pytest.mark.parametrize("words, exit_code, wanted, element", [
    (["testmediasrc", "location={clip}", "!", "fakesink", "sync=true"], 0,
     {"NULL_READY", "READY_PAUSED", "PAUSED_PLAYING", "PLAYING_PAUSED"}, "CrvTestMediaSrc"),
    (["scriptsrc", "script=error, at=buffer, buffer=1, message=Scripted", "!", "fakesink"], 1,
     {"error"}, "CrvScriptSrc"),
])
def test_launch_dumps_reach_a_connected_page(procs, viewer_setup, tmp_path, words, exit_code, wanted, element):
    clip = tmp_path / "clip.ctm"
    clip.write_text(CLIP)
    viewer_setup.dotdir.mkdir(parents=True, exist_ok=True)
    start_viewer(procs, viewer_setup)
    with WsClient.connect(viewer_setup.port) as page:
        page.expect_silence()  # an empty folder lists nothing
        result = launch(viewer_setup, *(w.format(clip=clip) for w in words))
        assert result.returncode == exit_code, result.stderr
        dots = receive_dots(page, wanted)
    assert wanted <= dots.keys()
    for message in dots.values():
        assert message["content"].startswith("digraph pipeline {")
        assert f'label="{element}\\n' in message["content"]
        assert (viewer_setup.dotdir / message["name"]).read_text() == message["content"]
    # Nothing else is left in the folder: no temporary names.
    assert all(path.suffix == ".dot" for path in viewer_setup.dotdir.iterdir())
