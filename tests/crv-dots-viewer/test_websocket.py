"""WebSocket sessions of the viewer: the opening handshake, the frames the
server answers, incoming messages and the snapshot fan-out."""

import json
import os
import signal
import struct

import pytest

import crvtest

from viewer_fixture import settle, wait_listening
from ws_viewer import viewer, viewer_factory  # noqa: F401 (fixtures)
from wsclient import BINARY, CLOSE, CONTINUATION, PING, PONG, TEXT, WsClient

SNAPSHOT = '{"type":"Snapshot"}'

HANDSHAKES = [
    # (changed headers, status, reason phrase)
    ({}, 101, "Switching Protocols"),
    ({"Sec-WebSocket-Version": "8"}, 101, "Switching Protocols"),
    ({"Sec-WebSocket-Version": "7"}, 101, "Switching Protocols"),
    ({"Sec-WebSocket-Protocol": "chat"}, 101, "Switching Protocols"),
    ({"Upgrade": None}, 400, "No WebSocket Upgrade header found"),
    ({"Upgrade": None, "Connection": None}, 400, "No WebSocket Upgrade header found"),
    ({"Connection": "keep-alive"}, 400, "No Connection upgrade"),
    ({"Sec-WebSocket-Version": None}, 400, "WebSocket version header is required"),
    ({"Sec-WebSocket-Version": "12"}, 400, "Unsupported WebSocket version"),
    ({"Sec-WebSocket-Key": None}, 400, "Handshake error"),
    ({"Origin": "http://evil.test"}, 403, "Forbidden"),
    ({"Origin": "http://127.0.0.1:1"}, 403, "Forbidden"),
]


def snapshot_clients_added(viewer, count: int) -> None:
    """The server registers a client just after answering its handshake: a request sent
    before that would find no snapshot client to reach."""
    crvtest.wait_for(lambda: sum("Snapshot Client added" in line for line in viewer.proc.lines()) >= count,
                     what=f"{count} snapshot clients added")


@pytest.mark.parametrize("path", ["/ws/", "/snapshot/"])
@pytest.mark.parametrize("changes,status,reason", HANDSHAKES)
def test_handshake(viewer, path, changes, status, reason):
    with WsClient.request(viewer.port, path, **changes) as client:
        assert (client.response.status, client.response.reason) == (status, reason)
        if status == 101:
            # No subprotocol is taken, also when one is offered.
            assert "sec-websocket-protocol" not in client.response.headers
            kind = "Viewer" if path == "/ws/" else "Snapshot"
            viewer.proc.wait_line(f"{kind} Client added: ")
    if status != 101:
        assert "Client added" not in viewer.proc.stdout


def test_same_origin_page_is_accepted(viewer):
    with WsClient.connect(viewer.port, Origin=f"http://127.0.0.1:{viewer.port}") as client:
        assert client.response.status == 101


def test_ping_is_answered_and_the_connection_goes_on(viewer):
    with WsClient.connect(viewer.port, "/snapshot/") as snapshot, WsClient.connect(viewer.port) as page:
        snapshot_clients_added(viewer, 1)
        page.send_frame(PING, b"are you there")
        pong = page.recv_frame(5)
        assert (pong.opcode, pong.payload) == (PONG, b"are you there")
        page.send_text(SNAPSHOT)
        assert snapshot.recv_frame(5).text == SNAPSHOT


def test_close_is_answered_then_the_client_is_removed(viewer):
    page = WsClient.connect(viewer.port)
    viewer.proc.wait_line("Viewer Client added")
    page.close(1000)
    reply = page.recv_frame(5)
    assert reply.opcode == CLOSE
    assert struct.unpack("!H", reply.payload[:2]) == (1000,)
    assert page.closed_by_server()
    page.shutdown()
    viewer.proc.wait_line("Client removed: ")


def test_ping_and_close_during_a_long_listing_come_between_whole_texts(viewer_factory, tmp_path):
    # Far more than the socket buffers hold: the listing is still being
    # written, many texts to a write, when the ping and the close arrive.
    dots = tmp_path / "dots"
    dots.mkdir()
    names = [f"g{i:03}.dot" for i in range(200)]
    for i, name in enumerate(names):
        (dots / name).write_text(f"digraph g{i} {{\n" + '  "a" -> "b";\n' * 7000 + "}\n")
        os.utime(dots / name, ns=(i * 1_000_000_000, i * 1_000_000_000))
    viewer = viewer_factory("--dotdir", dots)
    with WsClient.connect(viewer.port) as page:
        page.send_frame(PING, b"mid-listing")
        page.close(1000)
        settle(0.3)
        frames = []
        while not frames or frames[-1].opcode != CLOSE:
            frames.append(page.recv_frame(10))
        texts = [frame.json()["name"] for frame in frames if frame.opcode == TEXT]
        others = [(frame.opcode, frame.payload) for frame in frames if frame.opcode != TEXT]
        assert others == [(PONG, b"mid-listing"), (CLOSE, struct.pack("!H", 1000))]
        # No text after the close; those before it whole and in listing order.
        assert texts == names[:len(texts)]


def test_fragments_are_put_together_binary_is_ignored(viewer):
    with WsClient.connect(viewer.port, "/snapshot/") as snapshot, WsClient.connect(viewer.port) as page:
        snapshot_clients_added(viewer, 1)
        page.send_frame(BINARY, SNAPSHOT.encode())
        page.send_frame(TEXT, b'{"type":', fin=False)
        page.send_frame(CONTINUATION, b'"Snapshot"}', fin=True)
        assert snapshot.recv_frame(5).text == SNAPSHOT
        snapshot.expect_silence()  # the binary copy was not taken


def test_message_over_the_limit_ends_the_connection(viewer):
    page = WsClient.connect(viewer.port)
    page.send_text(json.dumps({"type": "Hello", "pad": "x" * 70000}))
    reply = page.recv_frame(5)
    assert reply.opcode == CLOSE
    assert struct.unpack("!H", reply.payload[:2]) == (1009,)  # message too big
    page.shutdown()
    viewer.proc.wait_line("Client removed: ")


def test_message_at_the_limit_is_read(viewer):
    with WsClient.connect(viewer.port, "/snapshot/") as snapshot, WsClient.connect(viewer.port) as page:
        snapshot_clients_added(viewer, 1)
        text = '{"type":"Snapshot","pad":"' + "x" * (64 * 1024 - 28) + '"}'
        assert len(text) == 64 * 1024
        page.send_text(text)
        assert snapshot.recv_frame(5).text == SNAPSHOT


@pytest.mark.parametrize("text,reason", [
    ("hello", "expected value"),
    ('{"type":"snapshot"}', "unknown variant `snapshot`, expected `Hello` or `Snapshot`"),
    ("{}", "missing field `type`"),
    ('{"type":"Hello"} x', "trailing characters"),
])
def test_unreadable_messages_are_logged_and_the_connection_goes_on(viewer, text, reason):
    with WsClient.connect(viewer.port, "/snapshot/") as snapshot, WsClient.connect(viewer.port) as page:
        snapshot_clients_added(viewer, 1)
        page.send_text(text)
        line = viewer.proc.wait_line("Failed to parse message")
        assert f"Failed to parse message `{text}`: {reason}" in line
        page.send_text(SNAPSHOT)
        assert snapshot.recv_frame(5).text == SNAPSHOT


@pytest.mark.parametrize("text,shown", [
    ("bad\nline\x1b[31m", "`bad\\nline\\u{1b}[31m`: expected value"),
    # the reason quotes the decoded string, which must not forge a line either
    ('{"type":"x\\nline forged\\u001b[31m"}',
     "unknown variant `x\\nline forged\\u{1b}[31m`, expected `Hello` or `Snapshot`"),
])
def test_control_characters_of_a_message_are_escaped_in_the_log(viewer, text, shown):
    with WsClient.connect(viewer.port) as page:
        page.send_text(text)
        line = viewer.proc.wait_line("Failed to parse message")
        assert shown in line, line
        assert "\x1b" not in viewer.proc.stdout
        assert not any(l.startswith("line") for l in viewer.proc.lines())


def test_hello_is_logged_at_debug_level(viewer_factory):
    viewer = viewer_factory("--verbose")
    with WsClient.connect(viewer.port, "/snapshot/") as snapshot:
        snapshot.send_text('{"type": "Hello", "version": 1}')
        viewer.proc.wait_line("Got Hello message")
        snapshot.expect_silence()


def test_snapshot_request_reaches_every_snapshot_client(viewer):
    first = WsClient.connect(viewer.port, "/snapshot/")
    second = WsClient.connect(viewer.port, "/snapshot/")
    page = WsClient.connect(viewer.port)
    with first, second, page:
        snapshot_clients_added(viewer, 2)
        page.send_text('{"type":"Snapshot","from":"page","n":[1,2]}')
        for client in (first, second):
            frame = client.recv_frame(5)
            assert (frame.opcode, frame.fin, frame.text) == (TEXT, True, SNAPSHOT)
        # A snapshot client asking is treated alike, and gets the request too.
        first.send_text('{"type":"Snapshot","extra":1}')
        assert first.recv_frame(5).text == SNAPSHOT
        assert second.recv_frame(5).text == SNAPSHOT
        page.expect_silence()


def test_snapshot_request_without_snapshot_clients_sends_nothing(viewer):
    with WsClient.connect(viewer.port) as page:
        page.send_text(SNAPSHOT)
        page.expect_silence()


def start_on(procs, viewer_setup, *address):
    """The viewer with the given address words (none: the default address)."""
    command = [viewer_setup.program, *address, "-p", viewer_setup.port, "-d", viewer_setup.dotdir]
    child = procs.start(command, env=viewer_setup.env)
    child.wait_line("Starting server on ")
    wait_listening(viewer_setup.port)
    return child


@pytest.mark.parametrize("path", ["/ws/", "/snapshot/"])
def test_default_address_is_loopback_and_takes_only_loopback_hosts(procs, viewer_setup, path):
    viewer = start_on(procs, viewer_setup)
    assert f"Starting server on http://127.0.0.1:{viewer_setup.port}" in viewer.stdout
    port = viewer_setup.port
    for host, status in [(f"127.0.0.1:{port}", 101), (f"localhost:{port}", 101), (f"[::1]:{port}", 101),
                         (f"evil.example:{port}", 403), (f"127.0.0.1:{port + 1}", 403), ("localhost", 403)]:
        # A page of another site reaching the viewer through a name that points at
        # 127.0.0.1 sends its own name as both Host and Origin.
        origin = f"http://{host}"
        with WsClient.request(port, path, Host=host, Origin=origin) as client:
            assert (client.response.status, host) == (status, host)


def test_localhost_counts_as_loopback_and_a_shared_address_takes_any_host(procs, viewer_setup):
    port = viewer_setup.port
    viewer = start_on(procs, viewer_setup, "-a", "localhost")
    with WsClient.request(port, Host=f"evil.example:{port}") as client:
        assert client.response.status == 403
    viewer.signal(signal.SIGTERM)
    assert viewer.wait() == 0
    start_on(procs, viewer_setup, "-a", "0.0.0.0")
    with WsClient.request(port, Host=f"evil.example:{port}", Origin=f"http://evil.example:{port}") as client:
        assert client.response.status == 101
