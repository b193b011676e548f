"""Runs under the validation library: scenarios, test files, action types."""

from __future__ import annotations

import pytest

from conftest import dumped_elements

CLIP_URI_LINE = "    - Clip from: 'file://"


def write(tmp_path, name: str, *lines: str):
    path = tmp_path / name
    path.write_text("\n".join(lines) + "\n")
    return path


def test_a_validated_run_ends_with_the_runners_result_and_dumps_the_graph(launch, media, tmp_path):
    media("a.crvm")
    write(tmp_path, "late.scenario", 'description, summary="too late"',
          "wait, playback-time=10.0, duration=0.1")
    dots = tmp_path / "dots"
    # The scenario, not the end of stream, ends this run.
    result = launch("--mute", "--ignore-eos", "--set-scenario", "./late.scenario", "+clip", "a.crvm",
                    env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 1
    assert "1 action not executed: wait" in result.stdout
    assert "Issues found: 1 critical, 0 warning, 0 issue" in result.stdout
    assert "State change request NULL, quitting application" in result.stdout
    assert len(list(dots.glob("*-mox-launch--validate-error.dot"))) == 1


def test_a_scenario_that_seeks_then_stops_plays_the_command_lines_clips(launch, media, tmp_path):
    media("a.crvm", duration_ms=5000)
    write(tmp_path, "seek-stop.scenario", 'description, summary="seek and stop"',
          'seek, playback-time=0.1, start=0.5, flags="flush+accurate"',
          "stop, playback-time=0.8")
    result = launch("--mute", "--set-scenario", "./seek-stop.scenario", "+clip", "a.crvm")
    assert result.returncode == 0, result.stderr
    assert result.stdout.count(CLIP_URI_LINE) == 1
    assert "`+track audio +track video +clip" in result.stdout
    executed = [line.split(",")[0] for line in result.stdout.splitlines() if line.startswith("Executing ")]
    assert executed == ["Executing seek", "Executing stop"]
    assert "[scenario ./seek-stop.scenario] State change request NULL, quitting application\n" in result.stdout
    assert "Done" not in result.stdout


@pytest.mark.parametrize("args, env", [
    (["--set-scenario", "none"], {}),
    (["--enable-validate"], {}),
    ([], {"CRV_VALIDATE_SCENARIO": ""}),
], ids=["scenario-none", "enable-validate", "empty-scenario-variable"])
def test_validation_without_a_scenario_plays_to_the_end(launch, media, args, env):
    media("a.crvm")
    result = launch("--mute", *args, "+clip", "a.crvm", env=env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.count(CLIP_URI_LINE) == 1
    # An empty variable still gives an empty scenario, whose request to stop
    # at the end may come before the end of stream is handled.
    assert "Done" in result.stdout or "State change request NULL" in result.stdout
    assert "Executing" not in result.stdout
    # Validation runs: the position printer stays silent.
    assert "<position:" not in result.stdout


def test_a_scenario_and_a_test_file_together_are_refused(launch, media, tmp_path):
    media("a.crvm")
    write(tmp_path, "t.validatetest", 'meta, args={"+clip", "a.crvm"}')
    result = launch("--mute", "--set-scenario", "seek_forward", "--set-test-file", "t.validatetest")
    assert result.returncode == 1
    assert "mox-launch-1.0-ERROR **" in result.stderr
    assert "Can not specify scenario and testfile at the same time" in result.stderr
    assert "Timeline description" not in result.stdout


def test_a_test_file_brings_the_timeline_from_its_args(launch, media, tmp_path):
    media("a.crvm")
    write(tmp_path, "t.validatetest", 'meta, args={"+clip", "a.crvm"}')
    result = launch("--mute", "--set-test-file", "t.validatetest")
    assert result.returncode == 0, result.stderr
    assert result.stdout.count(CLIP_URI_LINE) == 1
    assert "Done" in result.stdout


def test_inspect_action_type_prints_the_table_or_fails_for_an_unknown_name(launch):
    one = launch("--inspect-action-type", "seek")
    assert one.returncode == 0
    assert one.stdout.startswith("Action type: seek\n")
    every = launch("--inspect-action-type")
    assert every.returncode == 0
    listed = {line.split(" ")[0] for line in every.stdout.splitlines()}
    assert {"seek", "stop", "eos", "set-property"} <= listed
    unknown = launch("--inspect-action-type", "no-such-action", env={"CRV_DEBUG": "3"})
    assert unknown.returncode == 1
    assert "Could not print all wanted types" in unknown.stderr


ADDS_THE_CLIP = ("adds.scenario", 'description, summary="adds a clip while playing"',
                 "add-clip, playback-time=0.1, asset-id=bad.crvm, start=0.3", "commit")
VIDEO_LINE = "Adding non video decoder testmisfiledvideodec{} in video track moxvideotrack{}."
AUDIO_LINE = "Adding non audio decoder testmisfiledaudiodec{} in audio track moxaudiotrack{}."


@pytest.mark.parametrize("caps, clips, scenario, lines", [
    ({"video": "video/x-crv-misfiled"}, 1, None, [VIDEO_LINE.format(0, 0)]),
    ({"audio": "audio/x-crv-misfiled"}, 2, None, [AUDIO_LINE.format(0, 0), AUDIO_LINE.format(1, 0)]),
    # A clip that a scenario adds gets its decoders at its commit.
    ({"video": "video/x-crv-misfiled"}, 0, ADDS_THE_CLIP, ["Adding non video decoder testmisfiledvideodec0 in video "
                                                           "track moxvideotrack"]),
], ids=["video-track", "audio-track", "added-while-playing"])
def test_a_decoder_classed_for_the_other_kind_fails_the_run_with_a_dump(launch, media, tmp_path, caps, clips,
                                                                        scenario, lines):
    media("good.crvm")
    media("bad.crvm", **caps)
    args = ["+clip", "good.crvm"] + ["+clip", "bad.crvm"] * clips
    if scenario:
        write(tmp_path, *scenario)
        args = ["--set-scenario", f"./{scenario[0]}"] + args
    dots = tmp_path / "dots"
    result = launch("--mute", "--enable-validate", *args, env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    # The runner's result: one critical report per decoder added.
    assert result.returncode == len(lines)
    for line in lines:
        assert line in result.stdout
    summary = "critical : Wrong decoder type added to track. (mox::wrong-decoder-added)"
    assert result.stdout.count(summary) == len(lines)
    assert f"Issues found: {len(lines)} critical, 0 warning, 0 issue" in result.stdout
    # Each critical report dumps the graph, the decoder already in it.
    dumps = sorted(dots.glob("*-mox-launch--validate-error.dot"))
    assert len(dumps) == len(lines)
    assert all("\\ntestmisfiled" in dump.read_text() for dump in dumps)


@pytest.mark.parametrize("args, sink", [
    ([], "fromtestfile"),
    (["--videosink", "fakesink name=fromcommandline"], "fromcommandline"),
], ids=["test-files-sink", "command-lines-sink"])
def test_a_sink_from_the_command_line_wins_over_the_test_files(launch, media, tmp_path, args, sink):
    media("a.crvm")
    write(tmp_path, "t.validatetest",
          'meta, args={"--videosink", "fakesink name=fromtestfile", "+clip", "a.crvm"}')
    dots = tmp_path / "dots"
    result = launch(*args, "--set-test-file", "t.validatetest", env={"CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0, result.stderr
    elements = dumped_elements(dots, "mox-launch.PAUSED_PLAYING")
    assert {"fromtestfile", "fromcommandline"} & set(elements) == {sink}
    assert "Done" in result.stdout
