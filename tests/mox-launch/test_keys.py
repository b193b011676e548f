"""mox-launch-1.0's keyboard, typed on a pseudo-terminal: what each key prints,
the seeks the pipeline is asked for (its debug log, whose time stamps and
positions show the rate really played), the ways out with the terminal's mode
restored, and when there is no key reader at all."""

from __future__ import annotations

import re
import signal
import time

import pytest

from conftest import NO_KEYS, clip_text
from crvkeys import check_background_run, in_key_mode, restored, terminals  # noqa: F401
from crvtest import base_env, program

HINT = "Press 'k' to see a list of keyboard shortcuts."
SECOND = 1_000_000_000
RIGHT, LEFT = b"\x1b[C", b"\x1b[D"
# the debug log's time stamp, then the seek as the pipeline logs it
SEEK = (r".*?(\d+):(\d\d):(\d\d)\.(\d{9}) +\d+ +0x[0-9a-f]+ .*seek: rate (-?[\d.]+), flags (0x[0-9a-f]+), "
        r"start (\d) (-?\d+), stop (\d) (-?\d+)")
# position lines end in "\r" alone, so they are read from the bytes
POSITION = rb"<position: (\d+):(\d\d):(\d\d)\.(\d{9}) duration: %s/>\r"
ACCURATE_FLUSH = 0x3


class Seek:
    def __init__(self, line: str):
        h, m, s, ns, rate, flags, start_type, start, stop_type, stop = re.fullmatch(SEEK, line).groups()
        self.at = ((int(h) * 60 + int(m)) * 60 + int(s)) * SECOND + int(ns)
        self.rate, self.flags = float(rate), int(flags, 16)
        self.start_type, self.start, self.stop_type, self.stop = int(start_type), int(start), int(stop_type), int(stop)

    @property
    def position(self) -> int:
        """Where the stream stood when the seek was made."""
        return self.start if self.rate >= 0 else self.stop


def rate_between(first: Seek, second: Seek) -> float:
    """The rate the timeline played at from one seek to the next."""
    return (second.position - first.position) / (second.at - first.at)


@pytest.fixture
def launcher(terminals, home, tmp_path):
    """mox-launch-1.0 on a pty playing a minute-long clip, once it plays."""

    def start():
        (tmp_path / "long.crvm").write_text(clip_text(duration_ms=60_000))
        env = base_env(home, CRV_DEBUG="mox:4,default:4")
        started = terminals([program("mox-launch-1.0"), "--mute", "+clip", str(tmp_path / "long.crvm")],
                            env=env)
        started.output.expect(f".*{HINT}")
        positions_after(started, count=1)
        return started

    return start


def seek(play, key: bytes) -> Seek:
    """The seek a key made, once the stream plays on from it."""
    play.send(key)
    made = Seek(play.output.expect(SEEK))
    positions_after(play, count=2)
    return made


def quit_cleanly(play) -> None:
    play.send(b"q")
    assert play.wait() == 0
    assert restored(play.mode())


def test_help_lists_the_commands_with_the_colons_in_one_column(launcher):
    play = launcher()
    play.send(b"k")
    play.output.expect(r".*Interactive mode - keyboard controls:")
    rows = [play.output.expect(r"\t.*: .*") for _ in range(9)]
    assert [row.split(":")[0].strip() for row in rows] == ["space", "q or ESC", "\u2192", "\u2190", "+", "-", "t",
                                                           "0", "k"]
    assert rows[6] == "\tt        : enable/disable trick modes"
    assert len({row.index(": ") for row in rows}) == 1
    # nothing answers "s", so it has no row; the key only reaches the debug log
    play.send(b"s")
    play.output.expect(r".*keyboard input:")
    play.output.expect(r".*  code 115")
    quit_cleanly(play)


def test_rate_steps_up_to_two_and_a_half_and_play_that_fast(launcher):
    play = launcher()
    seeks = [seek(play, b"+") for _ in range(11)]
    assert [s.rate for s in seeks] == [round(1 + step / 10, 2) for step in range(1, 11)] + [2.5]
    assert all((s.flags, s.start_type, s.stop_type, s.stop) == (ACCURATE_FLUSH, 1, 1, -1) for s in seeks)
    play.output.seen = 0
    shown = [play.output.expect(r".*Playback rate: ([\d.]+) {31}") for _ in range(11)]
    assert [line.split()[-1] for line in shown][-3:] == ["1.90", "2.00", "2.50"]
    positions_after(play, count=2)
    # the sum lies just above 2, so the way down steps by 0.5 twice
    slower = seek(play, b"-")
    assert slower.rate == 2.0
    assert 2.2 < rate_between(seeks[-1], slower) < 2.8
    assert seek(play, b"-").rate == 1.5
    quit_cleanly(play)


def test_rate_steps_below_zero_play_backwards(launcher):
    play = launcher()
    seek(play, RIGHT)  # away from the start, so there is room to go back
    seeks = [seek(play, b"-") for _ in range(10)]
    # ten steps of 0.1 leave a tiny positive rate, which is not refused: the stream stands still
    assert seeks[-1].rate == 0.0 and seeks[-1].start_type == 1 and seeks[-1].stop == -1
    play.output.expect(r".*Playback rate: 0.00 {31}")
    positions_after(play, count=2)
    backwards = seek(play, b"-")
    assert abs(backwards.position - seeks[-1].position) < SECOND // 100
    # the eleventh plays backwards: from 0 up to where the stream stood
    assert (backwards.rate, backwards.start_type, backwards.start, backwards.stop_type) == (-0.1, 1, 0, 1)
    play.output.expect(r".*Playback rate: -0.10 {31}")
    positions_after(play, count=2)
    faster = seek(play, b"-")
    assert faster.rate == -0.2 and faster.start == 0
    assert -0.15 < rate_between(backwards, faster) < -0.05
    quit_cleanly(play)


def test_trick_modes_cycle_with_their_flags(launcher):
    play = launcher()
    expected = [("trick mode: default", 0x13), ("trick mode: default, no audio", 0x113),
                ("trick mode: key frames only", 0x83), ("trick mode: key frames only, no audio", 0x183),
                ("normal playback, trick modes disabled", 0x3)]
    for description, flags in expected:
        assert seek(play, b"t").flags == flags
        play.output.expect(rf".*Rate: 1.00 \({re.escape(description)}\) {{22}}")
    # a rate step keeps the trick mode
    seek(play, b"t")
    assert seek(play, b"+").flags == 0x13
    quit_cleanly(play)


def test_seeks_move_by_a_share_of_the_duration_and_zero_goes_to_the_start(launcher):
    play = launcher()
    to_start = seek(play, b"0")
    assert (to_start.rate, to_start.flags, to_start.start, to_start.stop) == (1.0, ACCURATE_FLUSH, 0, -1)
    # from near the start the left arrow goes to 0
    from_start = seek(play, LEFT)
    assert from_start.start == 0
    forward = seek(play, RIGHT)
    # 8 % of 60 seconds on from where the stream stood
    assert near(forward.start, forward.at - from_start.at + 48 * SECOND // 10)
    # 1 % is 0.6 s, raised to a second
    back = seek(play, LEFT)
    assert near(back.start, forward.start + back.at - forward.at - SECOND)
    quit_cleanly(play)


def test_a_held_right_arrow_goes_on_from_each_seek(launcher):
    play = launcher()
    first = seek(play, b"0")
    play.send(RIGHT * 4)
    seeks = [Seek(play.output.expect(SEEK)) for _ in range(4)]
    # each press before the last one has played starts from its target
    assert near(seeks[0].start, seeks[0].at - first.at + 48 * SECOND // 10), seeks[0].start
    steps = [later.start - earlier.start for earlier, later in zip(seeks, seeks[1:])]
    assert all(near(step, 48 * SECOND // 10) for step in steps), steps
    quit_cleanly(play)


def near(position: int, expected: int) -> bool:
    return abs(position - expected) < SECOND // 10


def test_seeking_past_the_end_quits(launcher):
    play = launcher()
    # thirteen steps of 4.8 s from the start, fewer as the stream moves on
    for _ in range(13):
        play.send(RIGHT)
        if play.output.expect(rf"(?:{SEEK})|Reached end of self list\.") == "Reached end of self list.":
            break
        positions_after(play, count=2)
    else:
        pytest.fail("the right arrow never passed the end")
    assert play.wait() == 0
    assert restored(play.mode())


def test_space_pauses_and_resumes(launcher):
    play = launcher()
    play.send(b" ")
    held = positions_after(play, count=4)
    assert len(set(held[1:])) == 1, held
    play.send(b" ")
    moving = positions_after(play, count=3)
    assert moving[0] < moving[1] < moving[2], moving
    quit_cleanly(play)


def positions_after(play, count: int, duration: bytes = b"0:01:00.000000000") -> list[int]:
    """The next positions printed."""
    mark = len(play.output.data)
    printed = re.compile(POSITION % re.escape(duration))
    deadline = time.monotonic() + 10
    while len(found := printed.findall(play.output.data[mark:])) < count:
        assert time.monotonic() < deadline, f"fewer than {count} positions printed"
        play.output.pump(0.05)
    return [((int(h) * 60 + int(m)) * 60 + int(s)) * SECOND + int(ns) for h, m, s, ns in found][:count]


@pytest.mark.parametrize("events, text, status", [
    ((), r"Done", 0),
    (('event, time=(guint64)200000000, kind=error, message="A scripted failure", debug="at 0.2 s"',),
     r"ERROR from element .*: A scripted failure", 1),
], ids=["end", "error"])
def test_the_end_of_the_run_restores_the_terminal(terminals, home, tmp_path, events, text, status):
    (tmp_path / "short.crvm").write_text(clip_text(duration_ms=500, events=events))
    play = terminals([program("mox-launch-1.0"), "--mute", "+clip", str(tmp_path / "short.crvm")],
                     env=base_env(home))
    play.output.expect(f".*{HINT}")
    play.output.expect(text)
    assert play.wait() == status
    assert restored(play.mode())


@pytest.mark.parametrize("key", [b"q", b"Q", b"\x1b"], ids=["q", "Q", "ESC"])
def test_quit_keys_end_the_run_with_the_terminal_restored(launcher, key):
    play = launcher()
    assert in_key_mode(play.mode())
    play.send(key)
    assert play.wait() == 0
    assert restored(play.mode())


def test_ctrl_c_ends_by_the_signal_with_the_terminal_restored(launcher):
    play = launcher()
    assert in_key_mode(play.mode())
    play.send(b"\x03")
    assert play.wait() == -signal.SIGINT
    assert restored(play.mode())


def test_a_closed_terminal_ends_the_run(launcher):
    play = launcher()
    play.hang_up()
    assert play.wait() == -signal.SIGHUP


def test_rendering_reads_no_keys_and_leaves_the_terminal_alone(terminals, home, tmp_path):
    (tmp_path / "clip.crvm").write_text(clip_text(duration_ms=300))
    render = terminals([program("mox-launch-1.0"), "-o", str(tmp_path / "out.mp4"), "+clip",
                        str(tmp_path / "clip.crvm")])
    before = render.mode()
    assert render.wait() == 0
    text = "\n".join(render.output.lines())
    assert HINT not in text and NO_KEYS not in text
    assert "Encoding details:" in text
    assert render.mode() == before


def test_started_in_the_background_it_is_not_available(terminals, tmp_path):
    (tmp_path / "clip.crvm").write_text(clip_text(duration_ms=300))
    check_background_run(terminals, [program("mox-launch-1.0"), "--mute", "+clip", str(tmp_path / "clip.crvm")],
                         f".*{NO_KEYS}")


def test_refused_seeks_print_why_and_change_nothing(terminals, home, tmp_path):
    # no track, so no sink: nothing answers a position, a duration or a seek
    env = base_env(home, CRV_DEBUG="mox:4")
    play = terminals([program("mox-launch-1.0"), "--mute", "--ignore-eos", "-t", "text"], env=env)
    play.output.expect(f".*{HINT}")
    play.send(b"t")
    play.output.expect(r".*Could not change trick mode to trick mode: default\.")
    # the failed press still counts: the next one tries the following mode
    play.send(b"t")
    play.output.expect(r".*Could not change trick mode to trick mode: default, no audio\.")
    play.send(b"+")
    play.output.expect(r".*Could not change playback rate to 1\.10\.")
    play.send(RIGHT)
    play.output.expect(r".*Could not seek\.")
    # "0" is refused silently, with the raised trick mode's flags
    play.send(b"0")
    assert Seek(play.output.expect(SEEK)).flags == 0x113
    quit_cleanly(play)


def test_a_timeline_of_no_length_ends_at_the_first_right_arrow(terminals, home):
    # the step is raised to a second, which passes a duration of 0
    play = terminals([program("mox-launch-1.0"), "--mute", "--ignore-eos"], env=base_env(home))
    play.output.expect(f".*{HINT}")
    positions_after(play, count=1, duration=b"0:00:00.000000000")
    play.send(RIGHT)
    play.output.expect(r"Reached end of self list\.")
    assert play.wait() == 0
    assert restored(play.mode())


def test_a_flood_of_keys_reaches_the_handler_once_each_in_order(launcher):
    play = launcher()
    keys = bytes(b"xyz"[i % 3] for i in range(3000))
    mark = len(play.output.data)
    for start in range(0, len(keys), 500):
        play.send(keys[start:start + 500])
    play.send(b"q")
    assert play.wait() == 0
    text = play.output.data[mark:].decode("utf-8", "replace")
    assert [int(code) for code in re.findall(r"  code +(\d+)", text)] == list(keys)
    assert restored(play.mode())
