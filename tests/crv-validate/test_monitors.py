"""Each check of the monitors, fired by a fault-injecting element, and
clean streams that must pass."""

from __future__ import annotations

import pytest

from conftest import failed_with, passed

SEEK = ("description, summary=seek", "seek, playback-time=0.1, start=0.5")


@pytest.mark.parametrize("fault, issue, seeks", [
    ("before-segment", "buffer::before-segment", False),
    ("after-eos", "buffer::after-eos", False),
    ("backwards", "buffer::timestamp-backwards", False),
    ("outside-segment", "buffer::timestamp-outside-segment", False),
    ("seek-segment", "event::seek-segment-mismatch", True),
    ("seek-first-buffer", "event::seek-first-buffer-mismatch", True),
])
def test_each_data_check_reports_its_issue_on_the_pushing_pad(validate, fault, issue, seeks):
    args = []
    if seeks:
        validate.scenario("seek", *SEEK)
        args = ["--set-scenario", "seek"]
    source = f"testmediasrc location={validate.media}" if seeks else "scriptsrc num-buffers=8"
    result = validate(*args, f"{source} ! faultinjector name=faulty fault={fault} ! fakesink sync=true")
    assert result.returncode != 0 and "Test FAILED" in result.stdout, result.stdout
    assert f"({issue})" in result.stdout
    assert "Detected on </pipeline0/faulty:src>" in result.stdout, result.stdout


@pytest.mark.parametrize("pipeline, scenario", [
    ("scriptsrc num-buffers=8 ! faultinjector ! fakesink sync=true", None),
    ("testmediasrc location={media} ! faultinjector ! fakesink sync=true", SEEK),
    ("filesrc location={media} ! testmediademux ! queue ! fakesink sync=true", SEEK),
])
def test_clean_streams_and_seeks_pass(validate, pipeline, scenario):
    args = []
    if scenario:
        validate.scenario("seek", *scenario)
        args = ["--set-scenario", "seek"]
    result = validate(*args, pipeline.format(media=validate.media))
    assert passed(result), result.stdout


def test_refused_state_change_is_reported_on_the_refusing_element(validate):
    result = validate("scriptsrc fail-state=PAUSED->PLAYING ! fakesink")
    assert failed_with(result, 2), result.stdout
    assert "(state::change-failure)\n       Detected on <scriptsrc0>\n" \
        "       Details : scriptsrc0 refused to change state PAUSED->PLAYING" in result.stdout


def test_missing_plugin_message_is_reported(validate):
    result = validate('scriptsrc script="missing-plugin, at=buffer, buffer=1, name=wonderdec" ! fakesink')
    assert failed_with(result, 1), result.stdout
    assert "(runtime::missing-plugin)" in result.stdout
    assert "Missing element plugin: wonderdec" in result.stdout


def test_children_added_later_get_monitors(validate):
    # the decoding bin makes its children while it goes to PAUSED
    result = validate("-v", "new-elements", f"mediadecoder uri=file://{validate.media} ! fakesink")
    assert passed(result), result.stdout
    for child in ("source", "typefind0", "testmediademux0", "queue0"):
        assert f"(element-added) {child} added to mediadecoder0\n" in result.stdout


@pytest.mark.parametrize("fault, issue, status", [
    ("g-warning", "g-log::warning", 0),
    ("g-critical", "g-log::critical", 1),
])
def test_glib_logs_become_reports(validate, fault, issue, status):
    result = validate(f"scriptsrc num-buffers=5 ! faultinjector fault={fault} ! fakesink")
    assert result.returncode == status, result.stdout
    assert f"({issue})" in result.stdout
    assert "Injected" in result.stdout and "Injected" in result.stderr
