"""The folder watcher: .dot files that get their name inside the tree by a
rename reach every page, removals are withdrawn, other changes are not
announced: neither files written in place nor what a folder brings when it
joins the tree."""

import itertools
import os
import re
from pathlib import Path

import pytest

import crvtest

from ws_viewer import viewer, viewer_factory  # noqa: F401 (fixtures)
from wsclient import WsClient

_temporary = itertools.count()


def rename_in(dots: Path, name: str, content: bytes | str = "digraph g {}", mtime_ms: int | None = None) -> Path:
    """Writes the file under a temporary name outside the tree, then renames it in."""
    temporary = dots.parent / f"tmp-{next(_temporary)}"
    temporary.write_bytes(content.encode() if isinstance(content, str) else content)
    if mtime_ms is not None:
        os.utime(temporary, ns=(mtime_ms * 1_000_000,) * 2)
    target = dots / name
    os.rename(temporary, target)
    return target


def marker(page: WsClient, dots: Path) -> None:
    """Nothing else reached the page before a marker file renamed in now."""
    name = f"marker-{next(_temporary)}.dot"
    rename_in(dots, name)
    assert page.recv_messages(1)[0]["name"] == name


def listings_done(viewer, count: int) -> None:
    """A file renamed in while a listing still runs may come twice (watcher and listing)."""
    crvtest.wait_for(lambda: sum(bool(re.search(r"add_client:.*close", line)) for line in viewer.proc.lines()) >= count,
                     what=f"{count} finished listings")


def move_in_folder_with_graphs(dots: Path) -> None:
    brought = dots.parent / "brought"
    (brought / "deep").mkdir(parents=True)
    (brought / "a.dot").write_text("digraph a {}")
    (brought / "deep" / "b.dot").write_text("digraph b {}")
    os.rename(brought, dots / "brought")


def write_in_place_in_new_folders(dots: Path) -> None:
    for i in range(20):
        (dots / f"burst{i}").mkdir()
        (dots / f"burst{i}" / "x.dot").write_text("digraph x {}")


@pytest.fixture
def watched(viewer_factory, tmp_path):
    dots = tmp_path / "dots"
    (dots / "old").mkdir(parents=True)
    viewer = viewer_factory("--dotdir", dots, "--verbose")
    page = WsClient.connect(viewer.port)
    viewer.proc.wait_line("Viewer Client added")
    listings_done(viewer, 1)
    yield viewer, dots, page
    page.shutdown()


def test_rename_into_the_tree_reaches_every_page(watched):
    viewer, dots, page = watched
    with WsClient.connect(viewer.port) as second:
        listings_done(viewer, 2)  # the second page's (empty) listing is done
        rename_in(dots, "x.dot", 'digraph "x" {\n\ta -> b;\n}\n', mtime_ms=1_700_000_000_123)
        expected = {"content": 'digraph "x" {\n\ta -> b;\n}\n', "creation_time": 1_700_000_000_123,
                    "name": "x.dot", "type": "NewDot"}
        assert page.recv_messages(1) == [expected]
        assert second.recv_messages(1) == [expected]


@pytest.mark.parametrize("given,operation,expected,log_line", [
    # Renamed between two names: the new name is announced, the old one only fails to read.
    (["a.dot"], lambda d: os.rename(d / "a.dot", d / "b.dot"), ["b.dot"], r'Could not read file ".*/a\.dot"'),
    (["c.dot"], lambda d: os.rename(d / "c.dot", d / "c.txt"), [], r'Could not read file ".*/c\.dot"'),
    ([], lambda d: rename_in(d, "e.dot", ""), ["e.dot"], None),
    ([], lambda d: rename_in(d, "old/deep.dot"), ["old/deep.dot"], None),
    ([], lambda d: rename_in(d, "bad.dot", b"digraph \xff {}"), [], r'Could not read file ".*/bad\.dot": .*UTF-8'),
    ([], lambda d: rename_in(d, "X.DOT"), [], None),
    ([], lambda d: rename_in(d, ".dot"), [], None),
    ([], lambda d: (d / "place.dot").write_text("digraph place {}"), [], None),
    (["over.dot"], lambda d: (d / "over.dot").write_text("digraph changed {}"), [], None),
    ([], move_in_folder_with_graphs, [], None),
    ([], write_in_place_in_new_folders, [], None),
], ids=["between-names", "to-txt", "empty", "sub-folder", "invalid-utf8", "upper-case", "no-stem", "in-place",
        "overwritten", "folder-moved-in", "in-place-in-new-folders"])
def test_operations(watched, given, operation, expected, log_line):
    viewer, dots, page = watched
    for name in given:
        rename_in(dots, name)
        assert page.recv_messages(1)[0]["name"] == name
    operation(dots)
    for name in expected:
        message = page.recv_messages(1)[0]
        assert (message["type"], message["name"]) == ("NewDot", name)
    marker(page, dots)
    if log_line:
        viewer.proc.wait_line(log_line)


def test_removal_is_withdrawn_from_every_page(watched):
    viewer, dots, page = watched
    rename_in(dots, "old/gone.dot")
    assert page.recv_messages(1)[0]["name"] == "old/gone.dot"
    (dots / "notes.txt").write_text("x")
    (dots / "notes.txt").unlink()
    (dots / "old" / "gone.dot").unlink()
    assert page.recv_messages(1) == [{"creation_time": 0, "name": "old/gone.dot", "type": "DotRemoved"}]
    viewer.proc.wait_line(r'File removed: \[".*/old/gone\.dot"\]')
    marker(page, dots)


def test_folder_named_like_a_dot_file(watched):
    viewer, dots, page = watched
    (dots / "f-tmp").mkdir()
    os.rename(dots / "f-tmp", dots / "f.dot")
    viewer.proc.wait_line(r'Could not read file ".*/f\.dot"')
    (dots / "f.dot").rmdir()
    assert page.recv_messages(1) == [{"creation_time": 0, "name": "f.dot", "type": "DotRemoved"}]


def test_half_written_graph_in_a_new_folder_is_never_sent(watched):
    viewer, dots, page = watched
    (dots / "fresh").mkdir()
    with open(dots / "fresh" / "h.dot", "w") as graph:
        graph.write("digraph x {")
        graph.flush()
        marker(page, dots)
        graph.write(" a -> b; }\n")
    marker(page, dots)


def test_graphs_a_folder_brings_come_with_the_next_listing(watched):
    viewer, dots, page = watched
    move_in_folder_with_graphs(dots)
    marker(page, dots)
    with WsClient.connect(viewer.port) as second:
        names = {message["name"] for message in second.recv_messages(3)}
    assert {"brought/a.dot", "brought/deep/b.dot"} <= names


def announced_once_watched(page: WsClient, dots: Path, folder: str) -> None:
    """Probes renamed into a folder that joined the tree just now go unseen
    until the watcher has set the folder's watch; from the first one announced
    on, every later probe is announced, once and in order."""
    probes = []
    first = None
    while first is None:
        assert len(probes) < 50, f"no probe renamed into {folder} was announced"
        probes.append(f"{folder}/probe-{next(_temporary)}.dot")
        rename_in(dots, probes[-1])
        try:
            first = page.recv_messages(1, timeout=0.2)[0]["name"]
        except TimeoutError:
            pass
    later = probes[probes.index(first) + 1:]
    assert [message["name"] for message in page.recv_messages(len(later))] == later


def test_sub_folders_created_and_renamed_after_start(watched):
    viewer, dots, page = watched
    (dots / "new" / "inner").mkdir(parents=True)
    announced_once_watched(page, dots, "new/inner")
    # Renamed with its graphs, then a file renamed into it at once: only that
    # file is sent, under the folder's new name.
    os.rename(dots / "new", dots / "newer")
    rename_in(dots, "newer/inner/y.dot")
    assert page.recv_messages(1)[0]["name"] == "newer/inner/y.dot"
    # A folder moved in from outside is watched with its sub-folders.
    outside = dots.parent / "outside" / "deep"
    outside.mkdir(parents=True)
    os.rename(dots.parent / "outside", dots / "moved")
    announced_once_watched(page, dots, "moved/deep")
    (dots / "moved" / "deep" / "z.dot").write_text("digraph z {}")
    (dots / "moved" / "deep" / "z.dot").unlink()
    assert page.recv_messages(1)[0] == {"creation_time": 0, "name": "moved/deep/z.dot", "type": "DotRemoved"}


def test_relative_dot_folder_gives_relative_names(viewer_factory, tmp_path):
    work = tmp_path / "work"
    (work / "rel").mkdir(parents=True)
    viewer = viewer_factory("--dotdir", "rel/dots", cwd=work)
    with WsClient.connect(viewer.port) as page:
        viewer.proc.wait_line("Viewer Client added")
        rename_in(work / "rel" / "dots", "r.dot")
        assert page.recv_messages(1)[0]["name"] == "r.dot"


def test_a_dot_folder_deleted_and_made_again_is_watched_again(watched):
    viewer, dots, page = watched
    rename_in(dots, "old/before.dot")
    assert page.recv_messages(1)[0]["name"] == "old/before.dot"
    for path in sorted(dots.rglob("*"), reverse=True):
        path.rmdir() if path.is_dir() else path.unlink()
    dots.rmdir()
    viewer.proc.wait_line(r"WARN crv_dots_viewer: The dot folder .* went away")
    assert [m["type"] for m in page.recv_messages(1)] == ["DotRemoved"]
    # made whole, then moved into place: the watch of a folder made after the
    # root came back might not stand yet when the graph is renamed into it
    (dots.parent / "dots-again" / "sub").mkdir(parents=True)
    os.rename(dots.parent / "dots-again", dots)
    crvtest.wait_for(lambda: sum("Watching dot files in" in line for line in viewer.proc.lines()) >= 2,
                     what="the folder watched again")
    rename_in(dots, "sub/after.dot")
    rename_in(dots, "top.dot")
    assert [m["name"] for m in page.recv_messages(2)] == ["sub/after.dot", "top.dot"]


def test_more_renames_than_the_kernel_queues_all_reach_the_page(viewer_factory, viewer_setup, tmp_path):
    """The kernel's queue is drained whatever the handling does: with the handling
    held, more graphs than the kernel's queue holds are renamed in, then every one
    of them is announced once the handling is let go."""
    dots = tmp_path / "dots"
    dots.mkdir()
    hold = tmp_path / "hold"
    hold.touch()
    viewer_setup.env["CRV_DOTS_TEST_HOLD_EVENTS"] = str(hold)
    viewer = viewer_factory("--dotdir", dots)
    with WsClient.connect(viewer.port) as page:
        # The folder is empty: its listing is over long before the first rename.
        viewer.proc.wait_line("Viewer Client added")
        queued = int(Path("/proc/sys/fs/inotify/max_queued_events").read_text())
        count = min(queued, 100_000) + 500
        source = tmp_path / "out"
        source.mkdir()
        for i in range(count):
            (source / f"{i}.dot").write_text("digraph g {}")
        for i in range(count):
            os.rename(source / f"{i}.dot", dots / f"{i}.dot")
        hold.unlink()
        names = [message["name"] for message in page.recv_messages(count, timeout=120)]
        assert names == [f"{i}.dot" for i in range(count)]
    assert "overflow" not in viewer.proc.stdout


def test_a_graph_over_the_size_limit_is_skipped_with_its_line(viewer_factory, tmp_path):
    dots = tmp_path / "dots"
    dots.mkdir()
    limit = 16 * 1024 * 1024
    with open(dots / "huge.dot", "wb") as huge:
        huge.truncate(limit + 1)  # sparse: its size is all that counts
    (dots / "small.dot").write_text("digraph s {}")
    (dots / "at-limit.dot").write_bytes(b"digraph a {}" + b" " * (limit - 12))
    viewer = viewer_factory("--dotdir", dots, "--verbose")
    with WsClient.connect(viewer.port) as page:
        listed = page.recv_messages(2, timeout=30)
        assert sorted(m["name"] for m in listed) == ["at-limit.dot", "small.dot"]
        viewer.proc.wait_line(r'ERROR add_client: crv_dots_viewer: ===>Error reading file: ".*huge\.dot": '
                              r"FileTooLarge: file is larger than 16 MiB ")
        listings_done(viewer, 1)
        outside = tmp_path / "big.tmp"
        with open(outside, "wb") as big:
            big.truncate(limit + 1)
        os.rename(outside, dots / "big.dot")
        viewer.proc.wait_line(r'ERROR crv_dots_viewer: Could not read file ".*big\.dot": '
                              r"FileTooLarge: file is larger than 16 MiB$")
        marker(page, dots)
