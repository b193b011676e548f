"""The command line: usage, version, option errors, playlists that cannot
be read, and a framework without the playback element."""

import pytest

from conftest import media

USAGE = ("Usage: crv-play-1.0 FILE1|URI1 [FILE2|URI2] [FILE3|URI3] ...\n\n"
         "You must provide at least one filename or URI to play.\n\n")


@pytest.mark.parametrize("words,code,stdout,stderr", [
    pytest.param([], 1, "", USAGE, id="no-arguments"),
    pytest.param(["--version"], 0, "crv-play-1.0 version 1.29.2\nCorvane 1.29.2\nUnknown package origin\n", "",
                 id="version"),
    pytest.param(["--bogus", "x"], 1, "", "Error initializing: Unknown option --bogus\n", id="unknown-option"),
    pytest.param(["--volume", "loud", "x"], 1, "",
                 "Error initializing: Cannot parse double value “loud” for --volume\n", id="volume-not-a-number"),
    pytest.param(["--volume", "nan", "x"], 1, "",
                 "Error initializing: Value “nan” for --volume is not a finite number\n", id="volume-nan"),
    pytest.param(["-s", "inf", "x"], 1, "",
                 "Error initializing: Value “inf” for --start-position is not a finite number\n",
                 id="start-position-infinite"),
    pytest.param(["--playlist", "/nonexistent/list"], 1, "",
                 "Could not read playlist: Failed to open file “/nonexistent/list”: No such file or directory\n"
                 + USAGE, id="unreadable-playlist-alone"),
])
def test_command_line_table(play, words, code, stdout, stderr):
    result = play(*words)
    assert (result.returncode, result.stdout, result.stderr) == (code, stdout, stderr)


def test_unreadable_playlist_keeps_the_command_line_entries(play, tmp_path):
    item = media(tmp_path, "a.ctm")
    result = play("--no-position", "--playlist", tmp_path / "missing.txt", item)
    assert result.returncode == 0
    assert result.stderr.startswith("Could not read playlist: ")
    assert f"Now playing {item}\n" in result.stdout


def test_without_the_playback_element(play, env, tmp_path):
    result = play(media(tmp_path, "a.ctm"), environment={**env, "CRV_PLUGIN_SYSTEM_PATH": ""})
    assert result.returncode == 1
    assert result.stderr == "Failed to create 'playbin' element. Check your Corvane installation.\n"


def test_standard_input_not_a_terminal(play, tmp_path):
    result = play("--no-position", media(tmp_path, "a.ctm"))
    assert "Interactive keyboard handling in terminal not available.\n" in result.stdout
    assert "Press 'k'" not in result.stdout
