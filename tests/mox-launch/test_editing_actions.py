"""The editing library's scenario actions: editing a timeline before and while it plays."""

from __future__ import annotations

import pytest

EDITING_TYPES = ["add-layer", "remove-layer", "add-clip", "remove-clip", "commit", "serialize-project"]


def write_scenario(tmp_path, description: str, *actions: str):
    path = tmp_path / "edit.scenario"
    path.write_text("\n".join([description, *actions]) + "\n")
    return path


def project_lines(path, kind: str) -> list[str]:
    return [line for line in path.read_text().splitlines() if line.startswith(kind + ",")]


def clip_lines(stdout: str) -> list[str]:
    return [line.strip() for line in stdout.splitlines() if line.startswith("    - ")]


def test_a_config_scenario_builds_the_empty_project_that_then_plays(launch, media, tmp_path):
    media("a.crvm")
    media("b.crvm")
    write_scenario(tmp_path, 'description, summary="build a project", is-config=true',
                   "add-layer",
                   "add-clip, asset-id=a.crvm, clip-name=first",
                   "add-clip, asset-id=smpte, kind=test, clip-name=pattern, layer-priority=1, start=0.1, duration=0.2",
                   "add-clip, asset-id=b.crvm, clip-name=dropped",
                   "remove-clip, clip-name=dropped",
                   "add-layer, priority=2",
                   "add-clip, asset-id=snow, kind=test, clip-name=gone, layer-priority=2",
                   "remove-layer, priority=2",
                   "commit",
                   "serialize-project, uri=out.moxp")
    result = launch("--mute", "--set-scenario", "./edit.scenario")
    assert result.returncode == 0, result.stdout + result.stderr
    assert clip_lines(result.stdout) == [f"- Clip from: '{(tmp_path / 'a.crvm').as_uri()}' "
                                         "[∋Quicktime, ▶H.264 (High Profile), ♫MPEG-4 AAC]", "- pattern"]
    assert "+test-clip smpte start=0:00:00.100000000 duration=0:00:00.200000000 layer=1`" in result.stdout
    assert "Done" in result.stdout

    saved = tmp_path / "out.moxp"
    assert saved.read_text().startswith("mox-project 1\n")
    assert project_lines(saved, "layer") == ["layer, priority=(uint)0", "layer, priority=(uint)1"]
    clips = project_lines(saved, "clip")
    assert [line.split("name=(string)")[1].split(",")[0] for line in clips] == ["first", "pattern"]
    assert "start=(uint64)100000000, in-point=(uint64)0, duration=(uint64)200000000" in clips[1]


def test_a_scenario_updates_a_loaded_project_while_it_plays(launch, media, tmp_path):
    # Long enough for the actions, which run once the project has prerolled.
    media("a.crvm", duration_ms=1000)
    media("b.crvm")
    project = tmp_path / "p.moxp"
    saved = launch("--save-only", str(project), "+clip", "a.crvm", "name=keep", "+clip", "b.crvm", "name=cut")
    assert saved.returncode == 0, saved.stderr
    write_scenario(tmp_path, 'description, summary="cut a clip"',
                   "remove-clip, clip-name=cut", "commit", f"serialize-project, uri={project.as_uri()}")
    result = launch("--mute", "--load", str(project), "--set-scenario", "./edit.scenario")
    assert result.returncode == 0, result.stdout + result.stderr
    executed = [line.split(",")[0] for line in result.stdout.splitlines() if line.startswith("Executing ")]
    assert executed == ["Executing remove-clip", "Executing commit", "Executing serialize-project"]
    clips = project_lines(project, "clip")
    assert len(clips) == 1 and "name=(string)keep" in clips[0]
    assert [line for line in project_lines(project, "asset") if "b.crvm" in line] == []


@pytest.mark.parametrize("actions, details", [
    (["remove-clip, clip-name=nosuch"], "remove-clip: the timeline has no clip named nosuch"),
    (["add-clip, asset-id=missing.crvm"], "add-clip: No such file: {tmp}/missing.crvm"),
    (["add-clip, asset-id=(int)3"], 'add-clip: "asset-id" is no text'),
    (["add-clip, asset-id=smpte, kind=picture"], 'add-clip: "kind" is "picture", not uri or test'),
    (["add-clip, asset-id=smpte, kind=test, start=soon"], 'add-clip: "start" is no time'),
    (["add-clip, asset-id=smpte, kind=test, layer-priority=1001"],
     'add-clip: "layer-priority" is no layer priority (0 to 1000)'),
    (["add-clip, asset-id=smpte, kind=test, clip-name=twice", "add-clip, asset-id=snow, kind=test, clip-name=twice"],
     "add-clip: the timeline has a clip named twice already"),
    (["add-layer", "add-layer, priority=0"], "add-layer: the timeline has a layer of priority 0 already"),
    (["add-layer, priority=-1"], 'add-layer: "priority" is no layer priority (0 to 1000)'),
    (["remove-layer, priority=3"], "remove-layer: the timeline has no layer of priority 3"),
    (["serialize-project, uri=no-such-folder/p.moxp"],
     "serialize-project: could not save the project to {tmp_uri}/no-such-folder/p.moxp: "),
], ids=["unknown-clip", "missing-media", "asset-id-not-text", "unknown-kind", "start-not-a-time",
        "layer-too-deep", "clip-name-taken", "layer-taken", "negative-priority", "unknown-layer",
        "unwritable-project"])
def test_a_bad_action_argument_is_reported_and_fails_the_run(launch, tmp_path, actions, details):
    write_scenario(tmp_path, "description, is-config=true", *actions)
    result = launch("--mute", "--set-scenario", "./edit.scenario")
    assert result.returncode == 1
    assert "critical : An action of the scenario failed (scenario::execution-error)" in result.stdout
    expected = details.format(tmp=tmp_path, tmp_uri=tmp_path.as_uri())
    assert f"Details : {expected}" in result.stdout
    assert not (tmp_path / "no-such-folder").exists()


def test_an_action_without_its_mandatory_argument_ends_the_run(launch, tmp_path):
    write_scenario(tmp_path, "description, is-config=true", "remove-clip")
    result = launch("--mute", "--set-scenario", "./edit.scenario")
    assert result.returncode == 1
    assert 'action "remove-clip" lacks its mandatory parameter "clip-name"' in result.stderr
    assert "Timeline description" not in result.stdout


def test_inspect_action_type_lists_the_editing_actions(launch):
    every = launch("--inspect-action-type")
    assert every.returncode == 0
    namespaces = {line.split(" ")[0]: line.split(" ")[1] for line in every.stdout.splitlines() if " (" in line}
    assert {name: namespaces.get(name) for name in EDITING_TYPES} == {name: "(mox):" for name in EDITING_TYPES}
    assert namespaces["seek"] == "(core):"
    one = launch("--inspect-action-type", "remove-layer", "add-clip")
    assert one.returncode == 0
    assert one.stdout.startswith("Action type: remove-layer\n  Implementer namespace: mox\n")
    assert "    priority (mandatory): " in one.stdout
    assert "Action type: add-clip\n" in one.stdout
    assert "    asset-id (mandatory): " in one.stdout
