"""Peers that never finish: connections that send half a request give their
descriptors back after the handshake time, a flood is capped below the
descriptor limit instead of ending the server, and a page is served again
once the flood has timed out."""

import re
import resource
import socket

import crvtest
from viewer_fixture import START_LINE, wait_listening
from wsclient import WsClient

DESCRIPTORS = 128


def limited_descriptors():
    resource.setrlimit(resource.RLIMIT_NOFILE, (DESCRIPTORS, DESCRIPTORS))


def half_request(port: int) -> socket.socket:
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.sendall(f"GET /ws/ HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n".encode())
    return sock


def closed_by_server(sock: socket.socket) -> bool:
    try:
        return sock.recv(1) == b""
    except ConnectionResetError:
        return True


def test_a_flood_of_unfinished_handshakes_is_capped_and_times_out(procs, viewer_setup):
    viewer_setup.dotdir.mkdir(parents=True, exist_ok=True)
    (viewer_setup.dotdir / "g.dot").write_text("digraph g {}")
    env = dict(viewer_setup.env, CRV_DOTS_TEST_HANDSHAKE_TIMEOUT_MS="1000")
    viewer = procs.start(viewer_setup.args(), env=env, preexec_fn=limited_descriptors)
    viewer.wait_line(START_LINE)
    wait_listening(viewer_setup.port)

    flood = [half_request(viewer_setup.port) for _ in range(2 * DESCRIPTORS)]
    viewer.wait_line(r"WARN crv_dots_viewer: Connection limit reached: \d+ descriptors in use, \d+ allowed")
    try:
        assert all(closed_by_server(sock) for sock in flood), "every unfinished handshake ends"
    finally:
        for sock in flood:
            sock.close()

    with WsClient.connect(viewer_setup.port) as page:
        assert [m["name"] for m in page.recv_messages(1)] == ["g.dot"]
    assert viewer.popen.poll() is None, viewer.stdout + viewer.stderr
    assert "Too many open files" not in viewer.stdout


def never_reading_page(port: int) -> WsClient:
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.connect(("127.0.0.1", port))
    sock.settimeout(10)
    key = "dGhlIHNhbXBsZSBub25jZQ=="
    sock.sendall((f"GET /ws/ HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  f"Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: {key}\r\n\r\n").encode())
    return sock


def held_bytes(viewer) -> list[int]:
    return [int(m) for m in re.findall(r"Texts held for clients: (\d+) bytes", viewer.stdout)]


def test_pages_that_never_read_hold_one_copy_and_are_closed(procs, viewer_setup):
    viewer_setup.dotdir.mkdir(parents=True, exist_ok=True)
    graphs = 200
    body = "a -> b; " * (64 * 1024 // 8)
    for i in range(graphs):
        (viewer_setup.dotdir / f"g{i:03}.dot").write_text(f"digraph g{i} {{ {body} }}")
    folder_size = sum(p.stat().st_size for p in viewer_setup.dotdir.iterdir())
    env = dict(viewer_setup.env, CRV_DOTS_TEST_STALL_TIMEOUT_MS="1500")
    viewer = procs.start(viewer_setup.args("--verbose"), env=env)
    viewer.wait_line(START_LINE)
    wait_listening(viewer_setup.port)

    stuck = [never_reading_page(viewer_setup.port) for _ in range(8)]
    try:
        crvtest.wait_for(lambda: len(held_bytes(viewer)) == 8, what="eight listings posted")
        assert max(held_bytes(viewer)) < 2 * folder_size, (held_bytes(viewer), folder_size)
        crvtest.wait_for(lambda: viewer.stdout.count("no write progress for 1500 ms") == 8, timeout=30,
                         what="the pages that never read closed")
        with WsClient.connect(viewer_setup.port) as page:
            names = [m["name"] for m in page.recv_messages(graphs, timeout=30)]
            assert sorted(names) == [f"g{i:03}.dot" for i in range(graphs)]
        assert held_bytes(viewer)[-1] < 2 * folder_size
        # dropped after the close time-out: each stuck peer sees its connection end
        for sock in stuck:
            sock.setblocking(True)
            sock.settimeout(20)
            while sock.recv(1 << 20):
                pass
    finally:
        for sock in stuck:
            sock.close()
    assert viewer.popen.poll() is None
