"""Options that change how items play: start position, position line,
quiet, verbose with a volume, flags, sinks, gapless and waiting at the end."""

import re
import signal
import time

from crvtest import Proc, program, wait_for

from conftest import PROGRAM, media, now_playing


def test_start_position_only_for_the_first_item(play, tmp_path):
    first = media(tmp_path, "a.ctm", duration=3.0)
    second = media(tmp_path, "b.ctm", duration=0.4)
    result = play("-s", "2.5", first, second)
    assert result.returncode == 0
    parts = result.stdout.split("Now playing ")
    assert re.findall(r"(\d:\d\d:\d\d\.\d) / 0:00:03\.0", parts[1])[1] >= "0:00:02.5"
    assert "0:00:00.0 / 0:00:00.4" in parts[2]


def test_no_position(play, tmp_path):
    result = play("--no-position", media(tmp_path, "a.ctm", duration=0.5))
    assert result.stdout.count(" / 0:00:00.5") == 1  # only the line at the end of the stream


def test_quiet_keeps_errors_and_installer_lines(play, tmp_path):
    result = play("-q", media(tmp_path, "a.ctm", "event, time=(guint64)0, kind=warning, message=Hm"))
    assert result.returncode == 0
    assert result.stdout == "Use Windows high-resolution clock, precision: 1 ms\n\n"
    assert result.stderr.startswith("WARNING Hm\nWARNING debug information: ")


def test_verbose_with_volume(play, tmp_path):
    result = play("--no-position", "-v", "--volume", "0.5", media(tmp_path, "a.ctm"))
    assert "Volume: 50%                  \n" in result.stdout
    assert re.search(r"^/playbin: current-uri = file:///", result.stdout, re.M)


def test_volume_is_clamped_at_the_cubic_top(play, tmp_path):
    result = play("--no-position", "--volume", "1e300", media(tmp_path, "a.ctm"))
    assert "Volume: 1000%" in result.stdout


def test_bad_flags(play, tmp_path):
    result = play("--no-position", "--flags", "bogus", media(tmp_path, "a.ctm"))
    assert result.returncode == 0
    assert "Couldn't convert 'bogus' to playbin flags!\n" in result.stderr


def test_good_flags_are_set(play, tmp_path):
    result = play("--no-position", "-v", "--flags", "video+audio", media(tmp_path, "a.ctm"))
    assert "Couldn't convert" not in result.stderr


def test_custom_sinks_in_the_graph_dumps(play, env, tmp_path):
    dots = tmp_path / "dots"
    item = media(tmp_path, "a.ctm", caps="audio/x-raw", duration=0.2)
    result = play("--no-position", "--audiosink", "fakeaudiosink", "--videosink", "fakevideosink name=v",
                  item, environment={**env, "CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    assert result.returncode == 0
    assert "Couldn't create" not in result.stderr
    dumps = sorted(path.name for path in dots.iterdir())
    assert len(dumps) == 1 and dumps[0].endswith("-crv-play.async-done.dot"), dumps
    graph = (dots / dumps[0]).read_text()
    assert "CrvFakeAudioSink" in graph and "CrvFakeVideoSink" in graph


def test_error_and_warning_dumps(play, env, tmp_path):
    dots = tmp_path / "dots"
    item = media(tmp_path, "a.ctm", "event, time=(guint64)0, kind=warning, message=Hm",
                 "event, time=(guint64)100000000, kind=error, message=Boom")
    play("--no-position", item, environment={**env, "CRV_DEBUG_DUMP_DOT_DIR": str(dots)})
    kinds = sorted(path.name.split("-", 1)[1] for path in dots.iterdir())
    assert "crv-play.warning.dot" in kinds and "crv-play.error.dot" in kinds


def test_sink_that_cannot_be_made(play, tmp_path):
    result = play("--no-position", "--audiosink", "nosuchsink", media(tmp_path, "a.ctm"))
    assert "Couldn't create specified audio sink 'nosuchsink'" in result.stderr
    assert "Reached end of play list." in result.stdout


def test_gapless(play, tmp_path):
    first = media(tmp_path, "a.ctm", duration=0.5)
    second = media(tmp_path, "b.ctm", duration=0.5)
    started = time.monotonic()
    result = play("--gapless", first, second)
    assert result.returncode == 0
    out = result.stdout
    assert f"About to finish, preparing next title: {second}\n" in out
    assert now_playing(out) == [str(first)]
    assert "Reached end of play list." in out
    assert re.search(r"0:00:00\.[234] / 0:00:00\.5", out.split("About to finish")[1])
    # Both items in time, one after the other: the last buffer of each starts 0.4 s in.
    assert time.monotonic() - started >= 0.9


def test_wait_on_eos_keeps_running(tmp_path, env):
    child = Proc([program(PROGRAM), "--no-position", "--wait-on-eos", "--gapless",
                  media(tmp_path, "a.ctm", duration=0.3)], env=env)
    try:
        child.wait_line(r"0:00:00\.3 / 0:00:00\.3")
        time.sleep(0.5)
        assert child.running()
        assert "Reached end of play list." not in child.stdout
    finally:
        child.signal(signal.SIGTERM)
        child.wait()


def test_instant_uri_changes_without_state_changes(play, tmp_path):
    first = media(tmp_path, "a.ctm", duration=0.4)
    second = media(tmp_path, "b.ctm", duration=0.4)
    result = play("--instant-uri", first, second)
    assert result.returncode == 0
    out = result.stdout
    assert now_playing(out) == [str(first), str(second)]
    # The second item starts in the running pipeline: no preroll of its own.
    assert out.count("Prerolling...") == 1
    assert re.search(r"0:00:00\.[123] / 0:00:00\.4", out.split("Now playing")[2])
    assert "Reached end of play list." in out


def test_instant_uri_is_playbin3_only(play, tmp_path):
    result = play("--no-position", "--use-playbin2", "--instant-uri", media(tmp_path, "a.ctm"),
                  media(tmp_path, "b.ctm"))
    assert result.returncode == 0
    assert result.stdout.count("Prerolling...") == 2
