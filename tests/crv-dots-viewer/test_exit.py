"""The end of the program with its last page: with a .dot file or --open the
removal of a client that leaves no page ends it with 0; otherwise it serves
on."""

import pytest
from crvtest import wait_for

from ws_viewer import viewer, viewer_factory  # noqa: F401 (fixtures)
from wsclient import WsClient


@pytest.fixture
def dot_file(tmp_path):
    path = tmp_path / "given.dot"
    path.write_text("digraph given {}")
    return path


@pytest.fixture(params=["open", "file"])
def ends_with_last_page(request, viewer_factory, dot_file):
    args = ["--open"] if request.param == "open" else [dot_file]
    return viewer_factory(*args)


def test_last_page_leaving_ends_the_program(ends_with_last_page):
    viewer = ends_with_last_page
    first = WsClient.connect(viewer.port)
    second = WsClient.connect(viewer.port)
    wait_for(lambda: viewer.proc.stdout.count("Viewer Client added") == 2, what="two pages")
    first.shutdown()
    viewer.proc.wait_line("Client removed: ")
    # One page is left: the program goes on serving it.
    with WsClient.connect(viewer.port, "/snapshot/") as probe:
        assert probe.response.status == 101
    second.close()
    assert second.closed_by_server()
    second.shutdown()
    assert viewer.proc.wait(10) == 0
    assert "No more clients, exiting" in viewer.proc.stdout


def test_snapshot_client_leaving_without_pages_ends_the_program(ends_with_last_page):
    viewer = ends_with_last_page
    snapshot = WsClient.connect(viewer.port, "/snapshot/")
    viewer.proc.wait_line("Snapshot Client added")
    snapshot.shutdown()
    assert viewer.proc.wait(10) == 0
    assert viewer.proc.lines()[-1].endswith("No more clients, exiting")


def test_without_file_or_open_the_last_client_leaving_changes_nothing(viewer):
    for path in ("/ws/", "/snapshot/"):
        client = WsClient.connect(viewer.port, path)
        viewer.proc.wait_line("Client added")
        client.shutdown()
    viewer.proc.wait_line("Client removed: ")
    with WsClient.connect(viewer.port) as page:
        assert page.response.status == 101
    assert viewer.proc.running()
