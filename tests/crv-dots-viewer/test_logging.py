"""The console log: its filter variable, its colours and its line layout."""

import re

import pytest

from viewer_fixture import HOST, start_viewer, wait_listening

ANSI = re.compile(r"\x1b\[[0-9;]*m")


@pytest.mark.parametrize("filter_value, verbose, shows_info", [
    (None, False, True),
    (None, True, True),
    ("warn", False, False),
    ("crv_dots_viewer=warn", True, False),
    ("not a list!", False, True),
    ("", False, True),
    ("crv_dots_viewer=info", False, True),
])
def test_log_filter_variable(procs, viewer_setup, filter_value, verbose, shows_info):
    env = dict(viewer_setup.env)
    if filter_value is not None:
        env["CRV_DOTS_LOG"] = filter_value
    viewer = start_viewer(procs, viewer_setup, *(["-v"] if verbose else []), env=env, wait=False)
    wait_listening(viewer_setup.port)
    viewer.stop()
    assert any("Starting server on" in line for line in viewer.lines()) == shows_info


@pytest.mark.parametrize("no_color, coloured", [(None, True), ("", True), ("1", False)])
def test_colour_follows_no_color(procs, viewer_setup, no_color, coloured):
    env = {k: v for k, v in viewer_setup.env.items() if k != "NO_COLOR"}
    if no_color is not None:
        env["NO_COLOR"] = no_color
    viewer = start_viewer(procs, viewer_setup, env=env, wait=False)
    wait_listening(viewer_setup.port)
    viewer.stop()
    start = next(line for line in viewer.lines() if "Starting server on" in line)
    assert bool(ANSI.search(start)) == coloured
    assert ANSI.sub("", start).endswith(f" INFO crv_dots_viewer: Starting server on http://{HOST}:{viewer_setup.port}")
