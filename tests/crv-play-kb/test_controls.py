"""crv-play-1.0's keyboard commands, typed on a pseudo-terminal: what each key
prints, and the seeks the player element is asked for (its debug log)."""

from __future__ import annotations

import re
import time

import pytest

from crvkeys import terminals  # noqa: F401
from crvtest import base_env, program

HINT = "Press 'k' to see a list of keyboard shortcuts."
SECOND = 1_000_000_000
RIGHT, LEFT, UP, DOWN = b"\x1b[C", b"\x1b[D", b"\x1b[A", b"\x1b[B"
SEEK = r".*seek: rate (-?[\d.]+), flags (0x[0-9a-f]+), start (\d) (-?\d+), stop (\d) (-?\d+)"
FLUSH_KEY_UNIT = 0x5


def medium(folder, seconds: float, name: str = "item.ctm"):
    path = folder / name
    path.write_text("crv-test-media 1\n"
                    f'container, caps="application/x-crv-test-media", duration=(guint64){int(seconds * SECOND)}\n'
                    'stream, id=s0, caps="audio/x-raw"\n')
    return path


@pytest.fixture
def player(terminals, home, tmp_path):
    """A player on a pty, its hint seen; options and items as given."""

    def start(*args, seconds: float = 60, **extra_env: str):
        items = [a for a in args if not str(a).startswith("-")] or [medium(tmp_path, seconds)]
        options = [a for a in args if str(a).startswith("-")]
        env = {**base_env(home), "CRV_DEBUG": "playbin:4", **extra_env}
        started = terminals([program("crv-play-1.0"), *options, *map(str, items)], env=env)
        started.output.expect(f".*{HINT}")
        wait_for(started, rb"\d:\d\d:\d\d\.\d / ")  # prerolled: positions answer
        return started

    return start


def seek_of(line: str):
    rate, flags, start_type, start, stop_type, stop = re.fullmatch(SEEK, line).groups()
    return float(rate), int(flags, 16), int(start_type), int(start), int(stop_type), int(stop)


def wait_for(play, pattern: bytes, since: int = 0) -> None:
    """The pattern in the output, from the offset on."""
    deadline = time.monotonic() + 10
    while not re.search(pattern, play.output.data[since:]):
        assert time.monotonic() < deadline, f"no {pattern!r} in the output"
        play.output.pump(0.05)


def position_line(nanoseconds: int) -> bytes:
    """The start of the position line while playback stands there."""
    seconds, rest = divmod(nanoseconds, SECOND)
    return b"%d:%02d:%02d.%d / " % (seconds // 3600, seconds // 60 % 60, seconds % 60, rest // (SECOND // 10))


def pause(play) -> None:
    play.send(b" ")
    wait_for(play, rb"Paused\r")


def seek_settled(play, key: bytes) -> int:
    """The key's seek, once the position shows playback where it went: a
    relative seek starts from the position the player reads. Its start."""
    since = len(play.output.data)
    play.send(key)
    start = seek_of(play.output.expect(SEEK))[3]
    wait_for(play, re.escape(position_line(start)), since)
    return start


def press(play, keys: list[bytes]) -> list[int]:
    """One key at a time, each after the last one's seek has settled; the
    seeks' starts."""
    return [seek_settled(play, key) for key in keys]


def quit_cleanly(play) -> None:
    play.send(b"q")
    assert play.wait() == 0


def test_help_lists_every_key_with_the_colons_in_one_column(player):
    play = player()
    play.send(b"k")
    play.output.expect(r".*Interactive mode - keyboard controls:")
    rows = [play.output.expect(r"\t.*: .*") for _ in range(18)]
    keys = [row.split(":")[0].strip() for row in rows]
    assert keys[:4] == ["space", "q or ESC", "> or n", "< or b"]
    assert keys[4:8] == ["\u2192", "\u2190", "\u2191", "\u2193"]
    assert keys[-1] == "k" and rows[-1].endswith(": show keyboard shortcuts")
    assert len({len(row.split(": ")[0]) for row in rows}) == 1
    quit_cleanly(play)


def test_rate_steps_and_their_bounds(player):
    play = player()
    play.send(b"+" * 11 + b"--")
    shown = [play.output.expect(r".*Playback rate: ([\d.]+) *") for _ in range(13)]
    rates = [re.search(r"Playback rate: ([\d.]+)", line).group(1) for line in shown]
    assert rates == [f"{1 + step / 10:.2f}" for step in range(1, 11)] + ["2.50", "2.00", "1.50"]
    quit_cleanly(play)


def test_direction_and_rates_near_zero(player):
    play = player()
    pause(play)
    play.send(b"d")
    rate, flags, start_type, start, stop_type, stop = seek_of(play.output.expect(SEEK))
    assert (rate, flags, start_type, start, stop_type) == (-1.0, FLUSH_KEY_UNIT, 1, 0, 1)
    assert stop >= 0
    play.output.expect(r".*Playback rate: -1.00 *")
    # from -1.0 "+" steps towards zero, then turns at -0.1
    play.send(b"+" * 10)
    shown = [play.output.expect(r".*Playback rate: (-?[\d.]+) *") for _ in range(10)]
    assert [line.split()[-1] for line in shown][-2:] == ["-0.10", "0.10"]
    play.send(b"-")
    play.output.expect(r".*Playback rate: -0.10 *")
    quit_cleanly(play)


def test_instant_rate_change_falls_back_to_a_flushing_seek(player):
    play = player("--instant-rate-changes")
    play.send(b"t")
    assert seek_of(play.output.expect(SEEK))[:2] == (1.0, 0x15)
    play.output.expect(r"Rate: 1.00 \(trick mode: default\) *")
    play.send(b"+")
    assert seek_of(play.output.expect(SEEK))[:2] == (1.1, 0x400)
    play.output.expect(r".*instant rate change refused")
    # the fallback carries no trick flags: the marker hides the mode
    assert seek_of(play.output.expect(SEEK))[:2] == (1.1, FLUSH_KEY_UNIT)
    play.output.expect(r".*Playback rate: 1.10 *")
    # a change of direction is never made in place
    play.send(b"d")
    assert seek_of(play.output.expect(SEEK))[:2] == (-1.1, FLUSH_KEY_UNIT)
    quit_cleanly(play)


def test_instant_rate_changes_where_the_demuxer_takes_them(player):
    # the switches' log comes from other threads: the printed texts may share its lines
    play = player("--instant-rate-changes", CRV_TEST_MEDIA_INSTANT_RATE="1", CRV_DEBUG="playbin:4,streamswitch:4")
    play.send(b"t")
    assert seek_of(play.output.expect(SEEK))[:2] == (1.0, 0x15)
    since = len(play.output.data)
    play.send(b"+")
    assert seek_of(play.output.expect(SEEK))[:2] == (1.1, 0x400)
    play.output.expect(r".*instant rate change: rate 1.10")
    play.output.expect(r".*Playback rate: 1.10.*")
    # the output plays on at the new rate from its next buffer, unflushed;
    # its line may come before the printed rate or share its line
    wait_for(play, rb"audioswitch: rate 1\.10 from \d+:\d\d:\d\d\.\d+", since)
    play.send(b"+")
    assert seek_of(play.output.expect(SEEK))[:2] == (1.2, 0x400)
    play.output.expect(r".*Playback rate: 1.20.*")
    # a change of direction still needs a flush, and the marker hides the mode
    play.send(b"d")
    assert seek_of(play.output.expect(SEEK))[:2] == (-1.2, FLUSH_KEY_UNIT)
    play.output.expect(r".*Playback rate: -1.20.*")
    quit_cleanly(play)
    seeks = [seek_of(line) for line in play.output.lines() if re.fullmatch(SEEK, line)]
    assert [(rate, flags) for rate, flags, *_ in seeks] == [(1.0, 0x15), (1.1, 0x400), (1.2, 0x400), (-1.2, FLUSH_KEY_UNIT)]
    assert not any("instant rate change refused" in line for line in play.output.lines())


def test_trick_modes_cycle_with_their_flags(player):
    play = player("--accurate-seeks")
    play.send(b"ttttt")
    expected = [("trick mode: default", 0x13), ("trick mode: default, no audio", 0x113),
                ("trick mode: key frames only", 0x83), ("trick mode: key frames only, no audio", 0x183),
                ("normal playback, trick modes disabled", 0x3)]
    for description, flags in expected:
        assert seek_of(play.output.expect(SEEK))[1] == flags
        play.output.expect(rf".*Rate: 1.00 \({re.escape(description)}\) *")
    quit_cleanly(play)


@pytest.mark.parametrize("seconds, keys, starts", [
    (10, [RIGHT, RIGHT, LEFT], [SECOND, 2 * SECOND, SECOND]),   # 0.8 s and 0.1 s become 1 s
    (60, [RIGHT, LEFT, LEFT], [4_800_000_000, 3_800_000_000, 2_800_000_000]),
    (60, [LEFT], [0]),                                          # never before the start
])
def test_relative_seeks_by_a_fraction_of_the_duration(player, seconds, keys, starts):
    play = player(seconds=seconds)
    pause(play)
    assert seek_settled(play, b"0") == 0
    assert press(play, keys) == starts
    quit_cleanly(play)


def test_a_seek_past_the_end_of_the_last_item_ends_the_playlist(player):
    play = player(seconds=2.5)
    pause(play)
    seek_settled(play, b"0")
    press(play, [RIGHT, RIGHT])
    play.send(RIGHT)
    play.output.expect(r".*Reached end of play list\.")
    assert play.wait() == 0


@pytest.mark.parametrize("options, keys, shown", [
    ([], UP + UP, ["105", "110"]),
    ([], DOWN * 21, [str(95 - 5 * step) for step in range(19)] + ["0", "0"]),
    (["--volume=0.97"], UP, ["100"]),
    (["--volume=9.98"], UP + UP, ["1000", "1000"]),
])
def test_volume_steps_and_limits(player, options, keys, shown):
    play = player(*options)
    play.send(keys)
    got = [play.output.expect(r".*Volume: \d+% *") for _ in shown]
    assert [re.search(r"Volume: (\d+)%", line).group(1) for line in got] == shown
    quit_cleanly(play)


def test_mute_pause_and_unknown_texts(player):
    play = player()
    play.send(b"mm")
    play.output.expect(r".*Mute: on *")
    play.output.expect(r".*Mute: off *")
    pause(play)
    play.send(b" \x1b")
    assert play.wait() == 0


def test_next_and_previous_items(player, tmp_path):
    first, second = medium(tmp_path, 60, "first.ctm"), medium(tmp_path, 60, "second.ctm")
    play = player(first, second)

    def playing(count: int, name: str) -> None:
        """The count-th item start, on that item, once it shows positions."""
        wait_for(play, rb"(Now playing [^\n]*?\.ctm(.|\n)*?){%d}\d:\d\d:\d\d\.\d / " % count)
        assert re.findall(rb"Now playing [^\r\n]*?(\w+)\.ctm", play.output.data)[-1] == name

    playing(1, b"first")
    play.send(b"b")      # nothing before the first
    play.send(b"n")
    playing(2, b"second")
    play.send(b"<")
    playing(3, b"first")
    play.send(b">")
    playing(4, b"second")
    play.send(b"n")
    play.output.expect(r".*Reached end of play list\.")
    assert play.wait() == 0
    assert play.output.data.count(b"Now playing") == 4


def tracks_medium(folder, *streams: str, seconds: float = 60, seekable: bool = True, buffer_ms: int = 100):
    path = folder / "tracks.ctm"
    path.write_text("crv-test-media 1\n"
                    f'container, caps="application/x-crv-test-media", duration=(guint64){int(seconds * SECOND)}, '
                    f'seekable={str(seekable).lower()}, buffer-duration=(guint64){buffer_ms * 1_000_000}\n'
                    + "".join(f"{line}\n" for line in streams))
    return path


VIDEO = 'caps="video/x-raw, width=(int)320, height=(int)240"'
ENGLISH = 'tags="taglist, language-code=(string)en"'
SELECTION = r".*select-streams: (.*)"

@pytest.mark.parametrize("streams, key, shown, asked", [
    ([f"stream, id=v0, {VIDEO}", 'stream, id=a0, caps="audio/x-raw"',
      f'stream, id=a1, caps="audio/x-raw", {ENGLISH}'],
     b"a", "Switching to audio track 2 of 2 (English).", "v0, a1"),
    ([f"stream, id=v0, {VIDEO}", 'stream, id=a0, caps="audio/x-raw"'],
     b"A", "Disabling audio.", "v0"),
    ([f"stream, id=v0, {VIDEO}", f"stream, id=v1, {VIDEO}", f"stream, id=v2, {VIDEO}"],
     b"V", "Switching to video track 3 of 3.", "v2"),
    ([f"stream, id=v0, {VIDEO}", f"stream, id=v1, {VIDEO}"],
     b"v", "Switching to video track 2 of 2.", "v1"),
    ([f"stream, id=v0, {VIDEO}", 'stream, id=t0, caps="text/x-raw"', 'stream, id=t1, caps="text/x-raw"'],
     b"S", "Disabling subtitle.", "v0"),
])
def test_tracks_are_cycled_by_stream_selection(player, tmp_path, streams, key, shown, asked):
    play = player(tracks_medium(tmp_path, *streams))
    play.send(key)
    play.output.expect(rf".*{re.escape(shown)} *")
    ids = re.fullmatch(SELECTION, play.output.expect(SELECTION)).group(1).split(", ")
    assert ", ".join(stream_id.rsplit("/", 1)[-1] for stream_id in ids) == asked
    quit_cleanly(play)


AUDIO_TRACKS = [f'stream, id=a{n}, caps="audio/x-raw, rate=(int){rate}"' for n, rate in enumerate([44100, 48000, 32000])]
PLAYBIN3, PLAYBIN = [], ["--use-playbin2"]
CYCLE = [(b"a", "Switching to audio track 2 of 3.", "a1"), (b"a", "Switching to audio track 3 of 3.", "a2"),
         (b"a", "Disabling audio.", None), (b"a", "Switching to audio track 1 of 3.", "a0")]


# What reaches the audio output after each key: the stream the player chose,
# or none; the next key starts from what the element reports as playing.
@pytest.mark.parametrize("options, steps", [
    pytest.param(PLAYBIN3, CYCLE, id="playbin3"),
    pytest.param(PLAYBIN, CYCLE, id="playbin"),
    pytest.param(PLAYBIN + ["--flags", "video"], [(b"a", "Switching to audio track 1 of 3.", "a0")],
                 id="playbin-audio-let-in-by-its-flag"),
])
def test_a_track_change_changes_the_stream_that_plays(player, tmp_path, options, steps):
    item = tracks_medium(tmp_path, f"stream, id=v0, {VIDEO}", *AUDIO_TRACKS, seconds=4)
    play = player(*options, item, CRV_DEBUG="playbin:4,streamswitch:4")
    for key, _, stream in steps:
        play.send(key)
        play.output.expect(rf".*audioswitch: stream \S+/{stream}" if stream else r".*audioswitch: no stream")
    # every switch went on from where playback was, and the item still ends
    play.output.expect(r".*Reached end of play list\.")
    assert play.wait() == 0
    text = play.output.data.decode("utf-8", "replace")
    assert re.findall(r"Switching to audio track \d of 3\.|Disabling audio\.", text) == [shown for _, shown, _ in steps]
    assert text.count("switching streams at") == len(steps)
    assert len(re.findall(r"videoswitch: stream \S+/v0", text)) == 1 and "videoswitch: no stream" not in text


def test_a_kind_the_flags_keep_out_stays_out_of_a_selection(player, tmp_path):
    item = tracks_medium(tmp_path, f"stream, id=v0, {VIDEO}", *AUDIO_TRACKS)
    play = player("--flags", "video", item, CRV_DEBUG="playbin:4,streamswitch:4")
    play.send(b"a")
    play.output.expect(r".*Switching to audio track 1 of 3\. *")
    play.output.expect(SELECTION)
    quit_cleanly(play)
    text = play.output.data.decode("utf-8", "replace")
    assert "switching streams at" not in text and "audioswitch: stream" not in text


@pytest.mark.parametrize("options", [pytest.param(PLAYBIN3, id="playbin3"), pytest.param(PLAYBIN, id="playbin")])
def test_an_item_that_cannot_seek_keeps_its_tracks(player, tmp_path, options):
    item = tracks_medium(tmp_path, *AUDIO_TRACKS[:2], seekable=False)
    play = player(*options, item, CRV_DEBUG="playbin:4,streamswitch:4")
    for _ in range(2):
        play.send(b"a")
        play.output.expect(r".*Switching to audio track 2 of 2\. *")
        play.output.expect(r".*streams not switched: the item cannot seek")
    quit_cleanly(play)
    text = play.output.data.decode("utf-8", "replace")
    assert re.findall(r"audioswitch: stream \S+/(a\d)", text) == ["a0"]


def test_track_keys_without_tracks_to_choose(player, tmp_path):
    play = player(tracks_medium(tmp_path, 'stream, id=a0, caps="audio/x-raw"'))
    play.send(b"v")
    play.output.expect(r".*No video tracks\.")
    play.send(b"A")
    play.output.expect(r".*Disabling audio\. *")
    play.output.expect(r".*Can't disable all streams !")
    quit_cleanly(play)


def test_failed_trick_modes_wrap_at_five(player, tmp_path):
    path = tmp_path / "unseekable.ctm"
    path.write_text("crv-test-media 1\n"
                    f'container, caps="application/x-crv-test-media", duration=(guint64){60 * SECOND}, seekable=false\n'
                    'stream, id=s0, caps="audio/x-raw"\n')
    play = player(path)
    play.send(b"t" * 6 + b"+")
    for description in ["trick mode: default", "trick mode: default, no audio", "trick mode: key frames only",
                        "trick mode: key frames only, no audio", "normal playback, trick modes disabled",
                        "trick mode: default"]:
        play.output.expect(rf".*Could not change trick mode to {re.escape(description)}\.")
    play.output.expect(r".*Could not change playback rate to 1.10.*")
    play.send(RIGHT)
    play.output.expect(r".*Could not seek\.")
    quit_cleanly(play)


@pytest.mark.parametrize("streams, keys, shown", [
    ([f"stream, id=v0, {VIDEO}", 'stream, id=a0, caps="audio/x-raw"',
      f'stream, id=a1, caps="audio/x-raw", {ENGLISH}'],
     b"a", ["Switching to audio track 2 of 2 (English)."]),
    ([f"stream, id=v0, {VIDEO}", 'stream, id=a0, caps="audio/x-raw"'], b"A", ["Disabling audio."]),
    ([f"stream, id=v0, {VIDEO}", f"stream, id=v1, {VIDEO}"], b"V", ["Switching to video track 2 of 2."]),
    (['stream, id=a0, caps="audio/x-raw"'], b"v", ["No video tracks."]),
    # the only stream is not disabled: the element keeps it playing
    (['stream, id=a0, caps="audio/x-raw"'], b"aa", ["Disabling audio.", "Switching to audio track 1 of 1."]),
])
def test_tracks_by_the_track_properties_of_playbin(player, tmp_path, streams, keys, shown):
    play = player("--use-playbin2", tracks_medium(tmp_path, *streams))
    play.send(keys)
    for text in shown:
        play.output.expect(rf".*{re.escape(text)} *")
    quit_cleanly(play)
    text = play.output.data.decode()
    assert "CRITICAL" not in text and "WARNING" not in text and "ERROR" not in text


def navigation(time_s: float, kind: str, **fields: str) -> str:
    """A scripted video-window event, as the element message a window posts."""
    extra = "".join(f", {name}={value}" for name, value in fields.items())
    inner = f"application/x-crv-navigation, event=(string){kind}{extra}"
    outer = f'CrvNavigationMessage, type=(string)event, event=(structure)"{inner};"'
    quoted = outer.replace("\\", "\\\\").replace('"', '\\"')
    return f'event, time=(guint64){int(time_s * SECOND)}, kind=element, structure="{quoted}"'


def test_video_window_keys_and_buttons_act_as_console_keys(player, tmp_path):
    script = [("key-press", {"key": "(string)m"}),
              ("key-press", {"key": "(string)Shift_L"}), ("key-press", {"key": "(string)equal"}),
              ("key-release", {"key": "(string)Shift_L"}),
              ("key-press", {"key": "(string)minus"}),
              ("key-press", {"key": "(string)Escape"}),          # a long name: no command
              ("mouse-button-press", {"button": "(int)4", "pointer_x": "(double)1", "pointer_y": "(double)2"})]
    # The demuxer posts them as it reaches them, as far ahead of playback as
    # the queue behind it holds (200 buffers): small buffers keep the first
    # one after the preroll, when the keys can act. Rates change in place,
    # as a flushing seek back to where playback is would post them again.
    lines = [navigation(1.0 + 0.2 * index, kind, **fields) for index, (kind, fields) in enumerate(script)]
    play = player("--instant-rate-changes", tracks_medium(tmp_path, 'stream, id=a0, caps="audio/x-raw"', *lines,
                                                          buffer_ms=2), CRV_TEST_MEDIA_INSTANT_RATE="1")
    play.output.expect(r".*Mute: on *")
    play.output.expect(r".*Playback rate: 1.10 *")
    play.output.expect(r".*Playback rate: 1.00 *")
    rate, flags, start_type, start, _, _ = seek_of(play.output.expect(SEEK))
    assert (rate, start_type) == (1.0, 1) and start >= 0.8 * SECOND
    quit_cleanly(play)
