"""--forward-tags: the rendered file carries the clips' tags, global and per
stream, only when the option lets them through the compositions."""

from __future__ import annotations

import re

import pytest

from crvtest import base_env, program, run

TAGGED = "\n".join([
    "crv-test-media 1",
    'container, caps="video/x-matroska", duration=(guint64)300000000',
    'tags, title=(string)"Two voices", artist=(string)Someone',
    'stream, caps="video/x-vp8, width=(int)320, height=(int)240, framerate=(fraction)25/1", '
    'tags="taglist, language-code=(string)sv"',
    'stream, caps="audio/x-vorbis, rate=(int)44100, channels=(int)2", tags="taglist, language-code=(string)en"',
    'stream, caps="audio/x-opus, rate=(int)48000, channels=(int)2", tags="taglist, language-code=(string)de"',
    ""])


def tags_by_stream(path, home) -> dict[str, list[str]]:
    """The discoverer's verbose tag blocks: the file's, then each stream's by its heading."""
    result = run([program("crv-discoverer-1.0"), "-v", str(path)], timeout=20, env=base_env(home))
    assert result.returncode == 0, result.stderr
    blocks: dict[str, list[str]] = {}
    heading, inside = "file", False
    for line in result.stdout.splitlines():
        stream = re.match(r"^\s+((?:audio|video|container) #\d+):", line)
        if stream:
            heading, inside = stream.group(1), False
        elif line.strip() == "Tags:":
            inside = True
            blocks.setdefault(heading, [])
        elif inside and line.startswith("  " * 3) and line.strip() and line.strip() != "None":
            blocks[heading].append(line.strip())
        else:
            inside = False
    return blocks


@pytest.mark.parametrize("forward", [True, False])
def test_tags_reach_the_output_only_with_the_option(launch, home, tmp_path, forward):
    (tmp_path / "two.crvm").write_text(TAGGED)
    args = ["--forward-tags"] if forward else []
    # Two audio tracks from the clip: each carries the tags of its own stream.
    result = launch(*args, "--profile-from", "two", "-o", "out.mkv", "+clip", "two.crvm", "set-name", "two")
    assert result.returncode == 0, result.stderr
    blocks = tags_by_stream(tmp_path / "out.mkv", home)
    expected = {"container #0": ["title: Two voices", "artist: Someone"],
                "audio #1": ["language code: en"], "audio #2": ["language code: de"],
                "video #3": ["language code: sv"]}
    if forward:
        assert {k: blocks.get(k) for k in expected} == expected, blocks
    else:
        assert not any(blocks.get(k) for k in expected), blocks
