"""The tag and table-of-contents printers, on tags and TOCs of test-media
files."""

import pytest

from conftest import END, assert_in_order, lines_of, media_file, scripted

CONTAINER = 'container, caps="video/quicktime, variant=(string)iso", duration=(guint64)100000000'
STREAM = 'stream, id=video0, caps="video/x-raw, width=(int)320"'


def play(launch, path, *options):
    result = launch(*options, "testmediasrc", f"location={path}", "!", "fakesink")
    assert result.returncode == 0, result.stderr
    return result


def test_tags_of_every_kind(launch, tmp_path):
    path = media_file(
        tmp_path, CONTAINER,
        "tags, title=(string){ one, two, three }, datetime=(string)2024-05-06T07:08:09+02:00, bitrate=(uint)128000",
        STREAM + ', tags="taglist, language-code=(string)en, datetime=(string)2024-05-06"')
    lines = lines_of(play(launch, path, "--tags").stdout)
    start = lines.index('FOUND TAG      : found by element "testmediasrc0".')
    assert lines[start:start + 9] == [
        'FOUND TAG      : found by element "testmediasrc0".',
        "           title: one",
        "                : two",
        "                : three",
        "        datetime: 2024-05-06 07:08:09 (UTC +2h)",
        "         bitrate: 128000",
        'FOUND TAG      : found by pad "testmediasrc0:src".',
        "   language code: en",
        "        datetime: 2024-05-06",
    ]


@pytest.mark.parametrize("sample,text", [
    ("1024:image/png, width=(int)2", "buffer of 1024 bytes, type: image/png, width=(int)2"),
    ("16", "buffer of 16 bytes"),
    ("none:image/png", "NULL buffer"),
])
def test_sample_tags(launch, sample, text):
    # a sample in a tag list's text, itself a text field of the scripted item
    tag = f'tag,tags="taglist, image=(string)\\"{sample}\\"",at=buffer,buffer=2'
    result = launch("-t", *scripted(tag))
    assert result.returncode == 0, result.stderr
    assert f"           image: {text}" in lines_of(result.stdout)


def test_a_text_tag_that_cannot_be_fetched_ends_the_run_in_order(launch, tmp_path):
    # the list counts two titles but holds no text for the second
    path = media_file(tmp_path, CONTAINER, "tags, title=(string){ one, NULL }, artist=(string)Someone", STREAM)
    result = launch("-t", "testmediasrc", f"location={path}", "!", "fakesink")
    assert result.returncode == 1
    lines = lines_of(result.stdout)
    assert_in_order(lines, ['FOUND TAG      : found by element "testmediasrc0".', "           title: one", *END])
    assert "Someone" not in result.stdout
    (warning,) = [line for line in lines_of(result.stderr) if line]
    assert "crv-launch-1.0-WARNING **" in warning and warning.endswith(": Couldn't fetch string for title tag")


@pytest.mark.parametrize("value,text", [
    ("2024-05-06T07:08:09Z", "2024-05-06 07:08:09 (UTC)"),
    ("2024-05-06T07:08:09+00:00", "2024-05-06 07:08:09 (UTC)"),
    ("2024-12-31T23:59:58-05:30", "2024-12-31 23:59:58 (UTC -5.5h)"),
    ("2024-01-02T03:04:05+10:00", "2024-01-02 03:04:05 (UTC +10h)"),
    ("2024-01-02", "2024-01-02"),
])
def test_date_time_tags(launch, tmp_path, value, text):
    path = media_file(tmp_path, CONTAINER, f"tags, datetime=(string){value}", STREAM)
    assert f"        datetime: {text}" in lines_of(play(launch, path, "-t").stdout)


def test_tags_are_left_out_without_the_option_and_when_quiet(launch, tmp_path):
    path = media_file(tmp_path, CONTAINER, "tags, title=(string)Hidden", STREAM)
    assert "Hidden" not in play(launch, path).stdout
    assert play(launch, path, "-t", "-q").stdout == ""


def toc_lines(levels: int) -> list[str]:
    """An edition with chapters nested levels deep, each with a title."""
    lines = ["toc-entry, id=e0, type=edition"]
    for level in range(1, levels + 1):
        lines.append(f'toc-entry, id=c{level}, parent={"e0" if level == 1 else f"c{level - 1}"}, type=chapter, '
                     f'tags="taglist, title=(string)L{level}"')
    return lines


def test_toc_entries_with_times_and_tags(launch, tmp_path):
    path = media_file(
        tmp_path, CONTAINER, STREAM, "toc-entry, id=ed1, type=edition",
        'toc-entry, id=ch1, parent=ed1, type=chapter, start=(guint64)0, stop=(guint64)2000000000, '
        'tags="taglist, title=(string)Intro"',
        'toc-entry, id=ch2, parent=ed1, type=chapter, start=(guint64)3723000000001, stop=(guint64)3725000000000, '
        'tags="taglist, title=(string)Main, artist=(string)Someone"')
    lines = lines_of(play(launch, path, "--toc").stdout)
    start = lines.index('FOUND TOC      : found by element "testmediasrc0".')
    assert lines[start:start + 7] == [
        'FOUND TOC      : found by element "testmediasrc0".',
        "edition:",
        "  chapter: start: 0:00:00.000000000 stop: 0:00:02.000000000",
        "        title: Intro",
        "  chapter: start: 1:02:03.000000001 stop: 1:02:05.000000000",
        "        title: Main",
        "        artist: Someone",
    ]


def test_deep_toc_entries_keep_an_indent_of_40_while_tag_lines_grow(launch, tmp_path):
    levels = 22
    path = media_file(tmp_path, CONTAINER, STREAM, *toc_lines(levels))
    lines = lines_of(play(launch, path, "-c").stdout)
    start = lines.index('FOUND TOC      : found by element "testmediasrc0".') + 1
    expected = ["edition:"]
    for level in range(1, levels + 1):
        depth = 2 * level
        expected.append(" " * min(depth, 40) + "chapter:")
        expected.append(" " * (2 * (depth + 2)) + f"title: L{level}")
    assert lines[start:start + len(expected)] == expected


def test_quiet_toc_prints_only_the_tag_lines(launch, tmp_path):
    path = media_file(tmp_path, CONTAINER, STREAM, *toc_lines(2))
    assert lines_of(play(launch, path, "-c", "-q").stdout) == ["        title: L1", "            title: L2"]
    assert "title" not in play(launch, path).stdout
