"""Listings: scenarios, action types and issue types."""

from __future__ import annotations

import pytest


def test_list_scenarios_with_output_file(validate):
    validate.scenario("mine", "description, summary=\"My own\", duration=1.0", "stop")
    out = validate.folder / "defs.txt"
    result = validate("--scenarios-defs-output-file", str(out))
    assert result.returncode == 0, result.stderr
    assert '"mine" (' in result.stdout and "  My own\n" in result.stdout
    # the library's own scenarios are listed after the user's
    assert '"seek_forward"' in result.stdout
    lines = out.read_text().splitlines()
    mine = [line for line in lines if "name=(string)mine" in line]
    assert len(mine) == 1 and mine[0].startswith("description, summary=(string)\"My own\"")


def test_list_named_scenario_that_is_missing(validate):
    result = validate("-l", "nothere")
    assert result.returncode == 1
    assert 'Could not find scenario "nothere"' in result.stderr


def test_action_types_list_and_full_description(validate):
    listing = validate("-t")
    assert listing.returncode == 0
    for name in ("seek (core)", "pause (core)", "set-property (core)", "set-subtitle (validate-launcher)"):
        assert name in listing.stdout
    full = validate("-t", "set-subtitle")
    assert full.returncode == 0
    assert "Action type: set-subtitle" in full.stdout
    assert "subtitle-file (mandatory): Sets a subtitles file on a playbin pipeline" in full.stdout
    assert "Possible types: string (A URI)" in full.stdout
    everything = validate("-t", "all")
    assert everything.stdout.count("Action type: ") == len(listing.stdout.splitlines())


def test_unknown_action_type_ends_with_minus_one(validate):
    result = validate("-t", "seek", "nothing-like-it", CRV_DEBUG="*:1")
    assert result.returncode == 255
    assert "Action type: seek" in result.stdout
    assert "Could not print all wanted types" in result.stderr


def test_print_issue_types(validate):
    result = validate("--print-issue-types")
    assert result.returncode == 0
    ids = [line for line in result.stdout.splitlines() if "::" in line and not line.startswith(" ")]
    assert ids == sorted(ids)
    for issue in ("runtime::error-on-bus (critical)", "buffer::after-eos (critical)",
                  "runtime::warning-on-bus (warning)", "scenario::not-ended (critical)"):
        assert issue in result.stdout
