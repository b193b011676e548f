"""Peers that never finish: connections that send half a request give their
descriptors back after the handshake time, a flood is capped below the
descriptor limit instead of ending the server, and a page is served again
once the flood has timed out."""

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
