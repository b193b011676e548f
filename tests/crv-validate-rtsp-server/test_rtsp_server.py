"""End-to-end tests of crv-validate-rtsp-server-1.0: its command line, and
the RTSP service it runs as seen by a libcurl client and by raw sockets."""

from __future__ import annotations

import re
import socket
import time

import pytest

from crvtest import base_env, free_port, program, run

SERVER = "crv-validate-rtsp-server-1.0"
CLIENT = "rtsp-test-client"

MEDIA = """crv-test-media 1
container, caps="video/quicktime, variant=(string)iso", duration=(guint64)5000000000, seekable=true
stream, id=video0, caps="video/x-raw, width=(int)320, height=(int)240"
stream, id=audio0, caps="audio/x-raw, rate=(int)48000, channels=(int)2"
"""


@pytest.fixture
def media(tmp_path):
    path = tmp_path / "clip.crvtm"
    path.write_text(MEDIA)
    return path


def start_server(procs, home, media, port=None, timeout=None, extra=()):
    port = port or free_port()
    env = base_env(home, **({"CRV_RTSP_SESSION_TIMEOUT": str(timeout)} if timeout else {}))
    server = procs.start([program(SERVER), "--port", str(port), str(media), *extra], env=env)
    server.wait_line(r"^stream ready at ")
    return server, f"rtsp://127.0.0.1:{port}/test"


def client(url, *steps, timeout=30.0):
    result = run([program(CLIENT), url, *steps], timeout=timeout)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout.splitlines()


def statuses(lines):
    return [line for line in lines if re.match(r"^[A-Z_]+ \d{3}$", line)]


def headers(lines, name):
    prefix = f"h {name}: "
    return [line[len(prefix):] for line in lines if line.startswith(prefix)]


def packets(lines):
    """(channel, seq, ts) of each RTP packet, in arrival order."""
    found = []
    for line in lines:
        match = re.match(r"^rtp (\S+) seq=(\d+) ts=(\d+) pt=\d+$", line)
        if match:
            found.append((match[1], int(match[2]), int(match[3])))
    return found


# ---- command line -----------------------------------------------------------

def busy_port():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    return listener


@pytest.mark.parametrize("case", ["none", "unrecognised", "bad-option", "busy", "0", "65536", "http", "-1", "+80",
                                  "0x10", ""])
def test_command_line_failures(case, home, tmp_path, media):
    listener = busy_port()
    try:
        args = {
            "none": [],
            "unrecognised": ["no-such-thing"],
            "bad-option": ["--no-such-option", str(media)],
            "busy": ["--port", str(listener.getsockname()[1]), str(media)],
        }.get(case, ["--port", case, str(media)])
        result = run([program(SERVER), *args], env=base_env(home), cwd=tmp_path)
    finally:
        listener.close()
    assert result.returncode == 255
    if case == "none":
        assert (result.stdout, result.stderr) == ("", "Please pass an URI or file as argument!\n")
    elif case == "unrecognised":
        assert result.stderr == ("Unrecognised command line argument 'no-such-thing'.\n"
                                 "Please pass an URI or file as argument!\n")
    elif case == "bad-option":
        assert result.stderr.startswith("Error parsing options: ") and result.stderr.count("\n") == 1
    else:
        assert (result.stdout, result.stderr) == ("failed to attach the server\n", "")


@pytest.mark.parametrize("as_uri", [False, True])
def test_ready_line_and_argument_forms(as_uri, procs, home, media):
    """A plain file name is made a URI (a file URI is taken as it is), words
    after it are ignored, and --port names the service of the ready line."""
    port = free_port()
    argument = media.as_uri() if as_uri else media.name
    server = procs.start([program(SERVER), "-p", str(port), argument, "ignored", "words"],
                         env=base_env(home), cwd=media.parent)
    assert server.wait_line("stream ready") == f"stream ready at rtsp://127.0.0.1:{port}/test"
    lines = client(f"rtsp://127.0.0.1:{port}/test", "describe")
    assert statuses(lines) == ["DESCRIBE 200"]
    assert len([line for line in lines if line.startswith("b m=")]) == 2


def test_binds_loopback_only(procs, home, media):
    server, url = start_server(procs, home, media)
    port = int(url.split(":")[2].split("/")[0])
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.2", port), timeout=5).close()
    with socket.create_connection(("127.0.0.1", port), timeout=5):
        pass


# ---- a whole session ----------------------------------------------------------

def test_interleaved_session(procs, home, media):
    _, url = start_server(procs, home, media)
    lines = client(url, "options", "describe", "describe:other", "setup:stream=0,tcp", "setup:stream=1,tcp",
                   "play", "receive:10", "pause", "play:npt=3-", "receive:6", "teardown", "play")
    assert statuses(lines) == ["OPTIONS 200", "DESCRIBE 200", "DESCRIBE 404", "SETUP 200", "SETUP 200", "PLAY 200",
                               "PAUSE 200", "PLAY 200", "TEARDOWN 200", "PLAY 454"]
    assert headers(lines, "Public") == ["OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN, GET_PARAMETER"]

    sdp = [line[2:] for line in lines if line.startswith("b ")]
    assert [line for line in sdp if line.startswith("m=")] == ["m=video 0 RTP/AVP 96", "m=audio 0 RTP/AVP 97"]
    assert "a=range:npt=0.000-5.000" in sdp
    assert [line for line in sdp if line.startswith("a=control:stream")] == ["a=control:stream=0",
                                                                             "a=control:stream=1"]

    first_play, second_play = headers(lines, "RTP-Info")
    assert headers(lines, "Range") == ["npt=0.000-5.000", headers(lines, "Range")[1], "npt=3.000-5.000"]
    received = packets(lines)
    for channel, clock_rate in (("0", 90000), ("2", 48000)):
        mine = [p for p in received if p[0] == channel]
        seqs, stamps = [p[1] for p in mine], [p[2] for p in mine]
        assert seqs == list(range(seqs[0], seqs[0] + len(seqs))), "sequence numbers go up by one"
        assert all(b > a for a, b in zip(stamps, stamps[1:])), "time stamps go up"
        stream = int(channel) // 2
        info = dict(part.split("=", 1) for part in first_play.split(",")[stream].split(";"))
        assert (int(info["seq"]), int(info["rtptime"])) == mine[0][1:]
        # Played again from 3 s: its first time stamp lies 3 s of media after the very first.
        info = dict(part.split("=", 1) for part in second_play.split(",")[stream].split(";"))
        after = next(p for p in mine if p[1] == int(info["seq"]))
        assert (after[2] - mine[0][2]) % 2**32 == 3 * clock_rate


def test_udp_reaches_client_port_only(procs, home, media):
    _, url = start_server(procs, home, media)
    lines = client(url, "setup:stream=0,udp", "play", "udp:5")
    assert statuses(lines) == ["SETUP 200", "PLAY 200"]
    assert re.search(r"server_port=\d+-\d+", headers(lines, "Transport")[0])
    udp = [p for p in packets(lines) if p[0] == "udp"]
    assert len(udp) == 5 and [p[1] for p in udp] == list(range(udp[0][1], udp[0][1] + 5))

    for transport in ("RTP/AVP;unicast;destination=10.1.2.3;client_port=5000-5001",
                      "RTP/AVP;multicast;client_port=5000-5001",
                      "RAW/RAW/UDP;unicast;client_port=5000-5001"):
        assert statuses(client(url, f"setup:stream=0,raw={transport}")) == ["SETUP 461"]
    assert statuses(client(url, "setup:stream=0,raw=RTP/AVP;unicast;destination=127.0.0.1;client_port=5000-5001")) \
        == ["SETUP 200"]


def test_session_expires_unless_kept_alive(procs, home, media):
    _, url = start_server(procs, home, media, timeout=1)
    idle = procs.start([program(CLIENT), url, "setup:stream=0,tcp", "sleep:4500", "get_parameter"])
    kept = procs.start([program(CLIENT), url, "setup:stream=0,tcp", *["get_parameter", "sleep:400"] * 11,
                        "get_parameter"])
    assert idle.wait(30) == 0 and kept.wait(30) == 0
    assert statuses(idle.lines()) == ["SETUP 200", "GET_PARAMETER 454"]
    assert statuses(kept.lines())[-1] == "GET_PARAMETER 200"
    assert "GET_PARAMETER 454" not in statuses(kept.lines())
    assert headers(idle.lines(), "Session")[0].endswith(";timeout=1")


# ---- bad requests ---------------------------------------------------------------

def raw_exchange(port, data: bytes, linger: float):
    """Sends data, reads the reply's head, then waits up to linger seconds
    for the server to close; returns the reply and whether it closed."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        sock.sendall(data)
        received = b""
        while b"\r\n\r\n" not in received:
            chunk = sock.recv(65536)
            if not chunk:
                return received.decode("latin-1"), True
            received += chunk
        sock.settimeout(linger)
        try:
            closed = sock.recv(65536) == b""
        except socket.timeout:
            closed = False
        return received.decode("latin-1"), closed


OVERSIZED_HEAD = b"OPTIONS * RTSP/1.0\r\nCSeq: 3\r\nX-Filler: " + b"a" * 20000 + b"\r\n\r\n"

BAD_REQUESTS = [
    # request, status, CSeq echoed, connection closed
    (b"NONSENSE\r\n\r\n", 400, None, True),
    (b"OPTIONS * RTSP/1.0\r\n\r\n", 400, None, True),
    (b"OPTIONS * RTSP/1.0\r\nCSeq: 4\r\nno colon here\r\n\r\n", 400, "4", True),
    (b"OPTIONS rtsp://127.0.0.1/te\rst RTSP/1.0\r\nCSeq: 11\r\n\r\n", 400, None, True),
    (b"OPTIONS * RTSP/1.0\r\nCSeq: 12\r\nX-Control: a\x01b\r\n\r\n", 400, "12", True),
    (OVERSIZED_HEAD, 400, None, True),
    (b"SET_PARAMETER rtsp://127.0.0.1/test RTSP/1.0\r\nCSeq: 5\r\nContent-Length: 9999999\r\n\r\n", 400, "5", True),
    (b"RECORD rtsp://127.0.0.1/test RTSP/1.0\r\nCSeq: 6\r\n\r\n", 501, "6", False),
    (b"OPTIONS * RTSP/2.0\r\nCSeq: 7\r\n\r\n", 505, "7", False),
    (b"PLAY rtsp://127.0.0.1/test RTSP/1.0\r\nCSeq: 8\r\nSession: nosuchsession\r\n\r\n", 454, "8", False),
    (b"SETUP rtsp://127.0.0.1/test/stream=9 RTSP/1.0\r\nCSeq: 9\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n",
     404, "9", False),
    (b"PLAY rtsp://127.0.0.1/test RTSP/1.0\r\nCSeq: 10\r\n\r\n", 454, "10", False),
]


def test_bad_requests_answered_while_another_client_is_served(procs, home, media):
    _, url = start_server(procs, home, media)
    port = int(url.split(":")[2].split("/")[0])
    watcher = procs.start([program(CLIENT), url, "setup:stream=0,tcp", "play", "receive:30", "get_parameter"])
    time.sleep(0.5)
    for request, status, cseq, closes in BAD_REQUESTS:
        answer, closed = raw_exchange(port, request, linger=10 if closes else 0.5)
        assert answer.startswith(f"RTSP/1.0 {status} "), (request[:60], answer)
        assert re.findall(r"\r\nCSeq: (\d+)\r\n", answer) == ([cseq] if cseq else []), answer
        assert closed == closes, request[:60]
    assert watcher.wait(30) == 0
    assert statuses(watcher.lines()) == ["SETUP 200", "PLAY 200", "GET_PARAMETER 200"]
    assert int(next(line for line in watcher.lines() if line.startswith("received ")).split()[1]) >= 30


def test_pipelined_requests_answered_in_order(procs, home, media):
    """Requests sent together are answered in their order, also when one
    waits for its media to be prepared."""
    _, url = start_server(procs, home, media)
    port = int(url.split(":")[2].split("/")[0])
    requests = (f"DESCRIBE {url} RTSP/1.0\r\nCSeq: 1\r\n\r\n"
                "OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n"
                f"SETUP {url}/stream=1 RTSP/1.0\r\nCSeq: 3\r\nTransport: RTP/AVP/TCP;interleaved=2-3\r\n\r\n"
                f"DESCRIBE {url}/elsewhere RTSP/1.0\r\nCSeq: 4\r\n\r\n")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        sock.sendall(requests.encode())
        received = b""
        while received.count(b"RTSP/1.0 ") < 4:
            chunk = sock.recv(65536)
            assert chunk, received
            received += chunk
    answers = re.findall(r"RTSP/1\.0 (\d{3}) [^\r]*\r\nCSeq: (\d+)", received.decode("latin-1"))
    assert answers == [("200", "1"), ("200", "2"), ("200", "3"), ("404", "4")]


def test_requests_after_a_state_error_go_on(procs, home, media):
    """A refused request leaves the connection and the session usable."""
    _, url = start_server(procs, home, media)
    lines = client(url, "setup:stream=0,tcp", "play:npt=9-", "play:smpte=0:00:01-", "setup:stream=1,tcp", "pause",
                   "setup:stream=1,tcp", "play:npt=1-", "receive:3")
    assert statuses(lines) == ["SETUP 200", "PLAY 457", "PLAY 457", "SETUP 200", "PAUSE 200", "SETUP 200",
                               "PLAY 200"]
    assert len(packets(lines)) >= 3


# ---- a client that does not read ------------------------------------------------

HEAVY_MEDIA = """crv-test-media 1
container, caps="video/quicktime, variant=(string)iso", duration=(guint64)60000000000
stream, id=video0, caps="video/x-raw, width=(int)1920, height=(int)1080", buffer-duration=(guint64)2000000, buffer-size=16000
"""


def read_reply(sock, buffered: bytes, cseq: str | None, seqs: list[int], timeout=20.0, frames=0):
    """Reads interleaved frames (noting their sequence numbers) until the
    reply with that CSeq is whole, or (cseq None) until that many more
    frames came; returns the reply and what follows it."""
    deadline = time.monotonic() + timeout
    data = buffered
    wanted = len(seqs) + frames
    while time.monotonic() < deadline:
        if cseq is None and len(seqs) >= wanted:
            return None, data
        while data.startswith(b"$") and len(data) >= 4 and len(data) >= 4 + int.from_bytes(data[2:4], "big"):
            size = int.from_bytes(data[2:4], "big")
            seqs.append(int.from_bytes(data[6:8], "big"))
            data = data[4 + size:]
        if data.startswith(b"RTSP/") and b"\r\n\r\n" in data:
            head, data = data.split(b"\r\n\r\n", 1)
            text = head.decode("latin-1")
            if f"\r\nCSeq: {cseq}\r\n" in text + "\r\n":
                return text, data
            continue
        chunk = sock.recv(1 << 20)
        if not chunk:
            break
        data += chunk
    pytest.fail(f"no reply with CSeq {cseq}" if cseq else f"fewer than {frames} frames")


def test_client_that_does_not_read_loses_rtp_only(procs, home, tmp_path):
    heavy = tmp_path / "heavy.crvtm"
    heavy.write_text(HEAVY_MEDIA)
    _, url = start_server(procs, home, heavy)
    port = int(url.split(":")[2].split("/")[0])
    with socket.socket() as slow:
        slow.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32768)
        slow.settimeout(20)
        slow.connect(("127.0.0.1", port))
        slow.sendall(f"SETUP {url}/stream=0 RTSP/1.0\r\nCSeq: 1\r\n"
                     "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n".encode())
        seqs: list[int] = []
        setup, rest = read_reply(slow, b"", "1", seqs)
        session = re.search(r"\r\nSession: ([^;\r]+)", setup)[1]
        slow.sendall(f"PLAY {url} RTSP/1.0\r\nCSeq: 2\r\nSession: {session}\r\n\r\n".encode())
        play, rest = read_reply(slow, rest, "2", seqs)
        assert play.startswith("RTSP/1.0 200 ")

        reader = procs.start([program(CLIENT), url, "setup:stream=0,tcp", "play", "receive:300", "get_parameter"])
        time.sleep(3)  # the slow client reads nothing meanwhile
        slow.sendall(f"GET_PARAMETER {url} RTSP/1.0\r\nCSeq: 3\r\nSession: {session}\r\n\r\n".encode())
        keepalive, rest = read_reply(slow, rest, "3", seqs)
        assert keepalive.startswith("RTSP/1.0 200 ")
        # What was made after the queue filled up is lost; what comes after the reply is new again.
        read_reply(slow, rest, None, seqs, frames=20)
    gaps = [b - a for a, b in zip(seqs, seqs[1:]) if (b - a) % 65536 != 1]
    assert gaps, "RTP beyond the backlog of the client that did not read is dropped"
    assert reader.wait(30) == 0
    assert statuses(reader.lines()) == ["SETUP 200", "PLAY 200", "GET_PARAMETER 200"]
    received = [int(line.split()[1]) for line in reader.lines() if line.startswith("received ")]
    assert received and received[0] >= 300
