"""The listing a new page receives: every readable, non-empty .dot file of the
tree, oldest modification first."""

import os

from ws_viewer import viewer, viewer_factory  # noqa: F401 (fixtures)
from wsclient import TEXT, WsClient

CONTENT = 'digraph "p" {\n\t"a\\b" -> "c/d" [label="caf\u00e9 \u2192 \U0001F600"];\n}\n'


def write(folder, name, content, mtime_ms=None):
    path = folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content.encode() if isinstance(content, str) else content)
    if mtime_ms is not None:
        os.utime(path, ns=(mtime_ms * 1_000_000, mtime_ms * 1_000_000))
    return path


def test_every_dot_file_oldest_first_with_its_time(viewer_factory, tmp_path):
    dots = tmp_path / "dots"
    write(dots, "a.dot", "graph a {}", 36_000_000)
    write(dots, "sub/b.dot", "graph b {}", 32_400_000)
    write(dots, "c.dot", CONTENT, 39_600_000)
    write(dots, "sub/deeper/x.y.dot", "graph xy {}", 1_700_000_000_123)
    write(dots, "g.dot/inner.dot", "graph inner {}", 40_000_000)
    for skipped in (".dot", "x.DOT", "x.dot.txt", "dot", "notes.txt"):
        write(dots, skipped, "graph skipped {}")
    viewer = viewer_factory("--dotdir", dots)
    with WsClient.connect(viewer.port) as page:
        messages = page.recv_messages(5)
        assert messages == [
            {"content": "graph b {}", "creation_time": 32_400_000, "name": "sub/b.dot", "type": "NewDot"},
            {"content": "graph a {}", "creation_time": 36_000_000, "name": "a.dot", "type": "NewDot"},
            {"content": CONTENT, "creation_time": 39_600_000, "name": "c.dot", "type": "NewDot"},
            {"content": "graph inner {}", "creation_time": 40_000_000, "name": "g.dot/inner.dot", "type": "NewDot"},
            {"content": "graph xy {}", "creation_time": 1_700_000_000_123, "name": "sub/deeper/x.y.dot",
             "type": "NewDot"},
        ]
        page.expect_silence()


def test_texts_are_compact_sorted_json_each_in_one_frame(viewer_factory, tmp_path):
    dots = tmp_path / "dots"
    big = "digraph big {\n" + 'n [label="\\"quoted\\"\\ttab/slash"];\n' * 10000 + "}\n"
    write(dots, "big.dot", big, 1000)
    viewer = viewer_factory("--dotdir", dots)
    with WsClient.connect(viewer.port) as page:
        frame = page.recv_frame(10)
        assert (frame.opcode, frame.fin) == (TEXT, True)
        expected_content = big.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
        assert frame.text == (f'{{"content":"{expected_content}","creation_time":1000,'
                              f'"name":"big.dot","type":"NewDot"}}')


def test_empty_unreadable_and_invalid_files_are_skipped_and_logged(viewer_factory, tmp_path):
    dots = tmp_path / "dots"
    write(dots, "empty.dot", "", 1000)
    write(dots, "bad.dot", b"digraph \xff {}", 2000)
    write(dots, "blank.dot", "\n  \n", 3000)
    os.mkfifo(dots / "fifo.dot")
    write(dots, "locked.dot", "graph locked {}", 4000).chmod(0)
    write(dots, "last.dot", "graph last {}", 5000)
    viewer = viewer_factory("--dotdir", dots)
    with WsClient.connect(viewer.port) as page:
        expected = ["blank.dot", "last.dot"] if os.geteuid() else ["blank.dot", "locked.dot", "last.dot"]
        assert [m["name"] for m in page.recv_messages(len(expected))] == expected
        page.expect_silence()
    log = viewer.proc
    assert log.wait_line("===>Empty file: ").endswith(f'===>Empty file: "{dots}/empty.dot"')
    bad = log.wait_line(r'===>Error reading file: ".*/bad\.dot"')
    assert "stream did not contain valid UTF-8" in bad
    assert "not a regular file" in log.wait_line(r'===>Error reading file: ".*/fifo\.dot"')
    if os.geteuid():
        assert "PermissionDenied" in log.wait_line(r'===>Error reading file: ".*/locked\.dot"')


def test_relative_dot_folder_gives_relative_names(viewer_factory, tmp_path):
    write(tmp_path / "work" / "rel" / "dots", "sub/r.dot", "graph r {}")
    viewer = viewer_factory("--dotdir", "rel/dots/", cwd=tmp_path / "work")
    with WsClient.connect(viewer.port) as page:
        assert [m["name"] for m in page.recv_messages(1)] == ["sub/r.dot"]


def test_links_are_followed_without_looping(viewer_factory, tmp_path):
    dots = tmp_path / "dots"
    write(dots, "real/r.dot", "graph r {}", 1000)
    (dots / "linked").symlink_to(dots / "real")
    (dots / "real" / "loop").symlink_to(dots)
    viewer = viewer_factory("--dotdir", dots)
    with WsClient.connect(viewer.port) as page:
        names = sorted(m["name"] for m in page.recv_messages(2))
        assert names == ["linked/r.dot", "real/r.dot"]
        page.expect_silence()


def test_empty_tree_and_snapshot_clients_get_nothing(viewer_factory, tmp_path):
    dots = tmp_path / "dots"
    write(dots, "a.dot", "graph a {}")
    viewer = viewer_factory("--dotdir", dots, "--verbose")
    with WsClient.connect(viewer.port, "/snapshot/") as snapshot:
        snapshot.expect_silence()
    # The removal must have been announced before the empty-tree page comes,
    # or that page may get the announcement too.
    with WsClient.connect(viewer.port) as first:
        assert first.recv_messages(1)[0]["name"] == "a.dot"
        (dots / "a.dot").unlink()
        assert first.recv_messages(1)[0]["type"] == "DotRemoved"
    with WsClient.connect(viewer.port) as page:
        page.expect_silence()
    viewer.proc.wait_line("Listing dot files in ")


def test_listing_runs_inside_the_add_client_span(viewer_factory, tmp_path):
    dots = tmp_path / "dots"
    write(dots, "a.dot", "graph a {}")
    viewer = viewer_factory("--dotdir", dots, "--verbose")
    with WsClient.connect(viewer.port) as page:
        page.recv_messages(1)
        sending = viewer.proc.wait_line("Sending `a.dot` to client: ")
        assert "add_client:" in sending
        close = viewer.proc.wait_line(r"add_client:.*close.*time\.busy=.*time\.idle=")
        assert "client_type=Viewer" in close
