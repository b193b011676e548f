"""crv-discoverer-1.0 on test media written by the tests: the command line,
the printers against goldens of one rich file, every kind of result,
folders and asynchronous runs."""

from __future__ import annotations

import os
import struct

import pytest

from conftest import CONTAINER, GOLDEN, PROGRAM, RICH, media_text
from crvtest import program


# -- command line -----------------------------------------------------------------------


@pytest.mark.parametrize("words, code, stdout", [
    ([], 255, "usage: {program} <uris>\n"),
    (["--print-cache-dir"], 255, "usage: {program} <uris>\n"),
    (["--print-cache-dir", "x"], 0, "\nCrvDiscoverer cache directory:\n\n    {cache}/corvane-1.0/discoverer\n\n"),
    (["-t", "0", "x"], 1, "Error initializing: The time-out must be above 0 (got 0)\n"),
    (["--timeout=-2", "x"], 1, "Error initializing: The time-out must be above 0 (got -2000000000)\n"),
    (["--timeout=soon", "x"], 1, "Error initializing: Cannot parse integer value “soon” for --timeout\n"),
    (["--no-such-option", "x"], 1, "Error initializing: Unknown option --no-such-option\n"),
])
def test_command_line(discoverer, home, words, code, stdout):
    cache = home / "cache"
    result = discoverer(*words, XDG_CACHE_HOME=str(cache))
    assert result.returncode == code
    assert result.stdout == stdout.format(program=program(PROGRAM), cache=cache)


# -- the rich file against its goldens -----------------------------------------------------


@pytest.mark.parametrize("options, golden", [
    ([], "rich.txt"),
    (["-v"], "rich-verbose.txt"),
    (["--toc"], "rich-toc.txt"),
])
def test_rich_file_golden(discoverer, media, options, golden):
    (media / "rich.mp4").write_text(RICH)
    result = discoverer(*options, "rich.mp4", cwd=media)
    assert (result.returncode, result.stderr) == (0, "")
    expected = (GOLDEN / golden).read_text().replace("@DIR@", str(media))
    assert result.stdout == expected


# -- results -------------------------------------------------------------------------------------


def id3_file() -> bytes:
    """A real ID3v2 tag, which nothing here decodes."""
    frame = b"TIT2" + struct.pack(">I", 6) + b"\0\0" + b"\3title"
    return b"ID3\4\0\0" + bytes([0, 0, 0, len(frame)]) + frame


@pytest.mark.parametrize("name, content, options, lines", [
    ("unknown-protocol", None, [], ["URI is not valid"]),
    ("garbage.bin", bytes(range(1, 200)) * 3, [],
     ["An error was encountered while discovering the file", " Could not determine type of stream."]),
    ("missing.file", None, [],
     ["An error was encountered while discovering the file", ' Could not open file "@DIR@/missing.file" for reading.']),
    ("tagged.mp3", id3_file(), [], ["Missing plugins", " (decoder-application/x-id3)"]),
    ("stall.mp4", media_text(CONTAINER + ", stall=true", 'stream, caps="video/x-h264, width=(int)320"').encode(),
     ["-t", "1"], ["Analyzing URI timed out"]),
])
def test_results(discoverer, media, name, content, options, lines):
    if content is not None:
        (media / name).write_bytes(content)
    target = "nobody://host/media" if name == "unknown-protocol" else media / name
    uri = target if name == "unknown-protocol" else f"file://{target}"
    result = discoverer(*options, target)
    assert result.returncode == 0
    expected = [f"Analyzing {uri}", f"Done discovering {uri}", *(line.replace("@DIR@", str(media)) for line in lines), ""]
    assert result.stdout.splitlines() == expected


def test_missing_decoder_beside_decodable_streams(discoverer, media):
    (media / "some.mp4").write_text(media_text(
        CONTAINER, 'stream, id=v, caps="video/x-h264, width=(int)320"', 'stream, id=x, caps="video/x-unheard-of"'))
    out = discoverer(media / "some.mp4").stdout
    assert "Missing plugins\n (decoder-video/x-unheard-of)\n\nProperties:\n" in out
    assert "    video #1: H.264" in out


# -- folders and asynchronous runs -----------------------------------------------------------------


def done_uris(stdout: str) -> list[str]:
    return [line.split(" ", 2)[2] for line in stdout.splitlines() if line.startswith("Done discovering ")]


def test_folder_walks_every_entry_once(discoverer, media):
    (media / "sub").mkdir()
    for name in ("a.mp4", "sub/b.mp4", "sub/.hidden.mp4"):
        (media / name).write_text(RICH)
    os.symlink("..", media / "sub" / "loop")
    result = discoverer(media)
    assert result.returncode == 0
    uris = done_uris(result.stdout)
    assert sorted(uris) == sorted(f"file://{media}/{name}" for name in ("a.mp4", "sub/b.mp4", "sub/.hidden.mp4"))
    assert result.stdout.count("Analyzing ") == 3


def test_async_two_files(discoverer, media):
    (media / "one.mp4").write_text(RICH)
    (media / "two.bin").write_bytes(b"\1\2\3" * 100)
    result = discoverer("-a", media / "one.mp4", media / "two.bin")
    assert result.returncode == 0
    assert "Analyzing" not in result.stdout
    assert sorted(done_uris(result.stdout)) == [f"file://{media}/one.mp4", f"file://{media}/two.bin"]
    assert "container #0: Quicktime" in result.stdout
    assert " Could not determine type of stream." in result.stdout


def test_async_with_nothing_queued_ends(discoverer, media):
    (media / "empty").mkdir()
    result = discoverer("--async", media / "empty", timeout=10)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")
