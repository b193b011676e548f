"""The playlist's order: playlist files (Windows line ends), folders in
file-name order, link loops, shuffling, and two items played to the end."""

import os
import re

from conftest import media, now_playing


def test_playlist_file_with_crlf_lines_then_command_line(play, tmp_path):
    a, b, c = (media(tmp_path, name) for name in ("a.ctm", "b.ctm", "c.ctm"))
    playlist = tmp_path / "list.txt"
    playlist.write_bytes(f"{b}\r\n\r\n{a}\r\n".encode())
    result = play("--no-position", "--playlist", playlist, c)
    assert result.returncode == 0, result.stderr
    assert now_playing(result.stdout) == [str(b), str(a), str(c)]
    assert result.stderr == ""


def test_folder_in_file_name_order_with_a_link_loop(play, tmp_path):
    folder = tmp_path / "music"
    (folder / "sub").mkdir(parents=True)
    names = ["track10.ctm", "track2.ctm", "sub/inner.ctm", "a.ctm"]
    for name in names:
        media(folder, name)
    os.symlink(folder, folder / "sub" / "loop")
    result = play("--no-position", folder)
    assert result.returncode == 0, result.stderr
    assert now_playing(result.stdout) == [str(folder / n) for n in
                                          ["a.ctm", "sub/inner.ctm", "track2.ctm", "track10.ctm"]]


def test_shuffle_keeps_the_set(play, tmp_path):
    items = [media(tmp_path, f"{i}.ctm", duration=0.1) for i in range(6)]
    result = play("--no-position", "--shuffle", *items)
    assert result.returncode == 0
    assert sorted(now_playing(result.stdout)) == sorted(map(str, items))


def test_two_items_to_the_end_with_rising_positions(play, tmp_path):
    first = media(tmp_path, "first.ctm", duration=0.6)
    second = media(tmp_path, "second.ctm", caps="video/x-h264", duration=0.5)
    result = play(first, second)
    assert result.returncode == 0, result.stderr
    out = result.stdout
    assert now_playing(out) == [str(first), str(second)]
    assert out.rstrip("\n").endswith("Reached end of play list.")
    for part, duration in zip(out.split("Now playing ")[1:], ("0:00:00.6", "0:00:00.5")):
        positions = re.findall(r"(\d:\d\d:\d\d\.\d) / " + re.escape(duration) + " {7}\r", part)
        assert len(positions) >= 3, part
        assert positions == sorted(positions)
        assert positions[-1] == duration
