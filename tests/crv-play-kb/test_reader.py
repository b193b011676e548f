"""crv-play-1.0's console key reader on a pseudo-terminal: keys reach the
keyboard handler on the main loop, the terminal gets its mode back, and a
player started in the background leaves the terminal alone."""

from __future__ import annotations

import re
import signal

import pytest

from crvkeys import check_background_run, in_key_mode, restored, terminals  # noqa: F401
from crvtest import base_env, program

HINT = "Press 'k' to see a list of keyboard shortcuts."
NOT_AVAILABLE = "Interactive keyboard handling in terminal not available."


def medium(folder, seconds: float):
    path = folder / "item.ctm"
    path.write_text("crv-test-media 1\n"
                    f'container, caps="application/x-crv-test-media", duration=(guint64){int(seconds * 1e9)}\n'
                    'stream, id=s0, caps="audio/x-raw"\n')
    return path


def test_keys_reach_the_handler_in_order_and_ctrl_c_restores(terminals, home, tmp_path):
    env = {**base_env(home), "CRV_DEBUG": "play:4"}
    player = terminals([program("crv-play-1.0"), medium(tmp_path, 60)], env=env)
    player.output.expect(f".*{HINT}")
    assert in_key_mode(player.mode())
    # keys no command takes: each reaches the handler's debug log once
    player.send("xé".encode() + b"\x1bOP" + b"z")
    for _ in range(4):
        player.output.expect(r".*keyboard input:.*")

    player.send(b"\x03")
    assert player.wait() == -signal.SIGINT
    assert restored(player.mode())


def signalled(signum: int):
    return lambda player: player.child.send_signal(signum)


def typed(keys: bytes):
    return lambda player: player.send(keys)


# Each way out of the player, with the status it ends with: a signal's
# default action still ends it, after the terminal got its mode back.
WAYS_OUT = [
    pytest.param(60, typed(b"q"), 0, id="q"),
    pytest.param(60, typed(b"\x1b"), 0, id="esc"),
    pytest.param(0.3, lambda player: None, 0, id="end-of-playlist"),
    pytest.param(60, signalled(signal.SIGINT), -signal.SIGINT, id="sigint"),
    pytest.param(60, signalled(signal.SIGTERM), -signal.SIGTERM, id="sigterm"),
    pytest.param(60, signalled(signal.SIGHUP), -signal.SIGHUP, id="sighup"),
    pytest.param(60, signalled(signal.SIGQUIT), -signal.SIGQUIT, id="sigquit"),
    pytest.param(60, signalled(signal.SIGABRT), -signal.SIGABRT, id="sigabrt"),
]


@pytest.mark.parametrize("seconds, leave, status", WAYS_OUT)
def test_every_way_out_restores_the_terminal(terminals, tmp_path, seconds, leave, status):
    player = terminals([program("crv-play-1.0"), medium(tmp_path, seconds)])
    player.output.expect(f".*{HINT}")
    assert in_key_mode(player.mode())
    leave(player)
    assert player.wait() == status
    assert restored(player.mode())


def test_started_in_the_background_it_is_not_available(terminals, tmp_path):
    check_background_run(terminals, [program("crv-play-1.0"), str(medium(tmp_path, 0.3))], f".*{NOT_AVAILABLE}")


def test_a_flood_of_keys_reaches_the_handler_once_each_then_q_quits(terminals, home, tmp_path):
    env = {**base_env(home), "CRV_DEBUG": "play:4"}
    player = terminals([program("crv-play-1.0"), medium(tmp_path, 60)], env=env)
    player.output.expect(f".*{HINT}")
    keys = bytes(b"xyz"[i % 3] for i in range(5000))
    for start in range(0, len(keys), 500):
        player.send(keys[start:start + 500])
    player.send(b"q")
    assert player.wait() == 0
    codes = [int(code) for code in re.findall(r"  code +(\d+)", player.output.data.decode("utf-8", "replace"))]
    assert codes == list(keys)
    assert restored(player.mode())


def test_a_closed_terminal_ends_the_player(terminals, tmp_path):
    player = terminals([program("crv-play-1.0"), medium(tmp_path, 600)])
    player.output.expect(f".*{HINT}")
    player.hang_up()
    assert player.wait() == -signal.SIGHUP
