"""A raw WebSocket client for the end-to-end tests: it sends exactly the
handshake and frames a test asks for and shows every frame that comes back,
so the server's protocol handling can be checked frame by frame."""

from __future__ import annotations

import base64
import hashlib
import json
import os
import socket
import struct
from dataclasses import dataclass, field

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

TEXT, BINARY, CLOSE, PING, PONG, CONTINUATION = 0x1, 0x2, 0x8, 0x9, 0xA, 0x0


@dataclass
class Response:
    status: int
    reason: str
    headers: dict[str, str] = field(default_factory=dict)


@dataclass
class Frame:
    opcode: int
    payload: bytes
    fin: bool = True

    @property
    def text(self) -> str:
        return self.payload.decode("utf-8")

    def json(self):
        return json.loads(self.payload)


def accept_key(key: str) -> str:
    return base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()


def handshake_headers(host: str, port: int, **overrides: str | None) -> dict[str, str]:
    """The headers of a valid opening handshake; an override of None drops a header."""
    headers = {
        "Host": f"{host}:{port}",
        "Upgrade": "websocket",
        "Connection": "Upgrade",
        "Sec-WebSocket-Key": base64.b64encode(os.urandom(16)).decode(),
        "Sec-WebSocket-Version": "13",
    }
    for name, value in overrides.items():
        name = name.replace("_", "-")
        match = next((h for h in headers if h.lower() == name.lower()), name)
        headers.pop(match, None)
        if value is not None:
            headers[name] = value
    return headers


class WsClient:
    def __init__(self, sock: socket.socket, response: Response, rest: bytes):
        self.sock = sock
        self.response = response
        self._buffer = rest

    # -- opening ---------------------------------------------------------------

    @classmethod
    def request(cls, port: int, path: str = "/ws/", host: str = "127.0.0.1",
                timeout: float = 10.0, **overrides: str | None) -> WsClient:
        """Sends an opening handshake and reads the answer's head, whatever it is."""
        headers = handshake_headers(host, port, **overrides)
        sock = socket.create_connection((host, port), timeout=timeout)
        head = f"GET {path} HTTP/1.1\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers.items()) + "\r\n"
        sock.sendall(head.encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = sock.recv(65536)
            if not chunk:
                raise ConnectionError(f"connection closed during the handshake; got {data!r}")
            data += chunk
        head_bytes, rest = data.split(b"\r\n\r\n", 1)
        lines = head_bytes.decode("latin-1").split("\r\n")
        _, status, *reason = lines[0].split(" ", 2)
        response = Response(int(status), reason[0] if reason else "")
        for line in lines[1:]:
            name, _, value = line.partition(":")
            response.headers[name.strip().lower()] = value.strip()
        client = cls(sock, response, rest)
        if response.status == 101 and response.headers.get("sec-websocket-accept") != accept_key(
                headers["Sec-WebSocket-Key"]):
            raise AssertionError(f"wrong accept key in {response}")
        return client

    @classmethod
    def connect(cls, port: int, path: str = "/ws/", **kwargs) -> WsClient:
        client = cls.request(port, path, **kwargs)
        if client.response.status != 101:
            raise AssertionError(f"upgrade refused: {client.response}")
        return client

    # -- frames ------------------------------------------------------------------

    def send_frame(self, opcode: int, payload: bytes = b"", fin: bool = True) -> None:
        mask = os.urandom(4)
        head = bytes([(0x80 if fin else 0) | opcode])
        length = len(payload)
        if length < 126:
            head += bytes([0x80 | length])
        elif length < 1 << 16:
            head += bytes([0x80 | 126]) + struct.pack("!H", length)
        else:
            head += bytes([0x80 | 127]) + struct.pack("!Q", length)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + masked)

    def send_text(self, text: str) -> None:
        self.send_frame(TEXT, text.encode())

    def send_json(self, value) -> None:
        self.send_text(json.dumps(value))

    def close(self, code: int = 1000) -> None:
        """Starts the closing handshake."""
        self.send_frame(CLOSE, struct.pack("!H", code))

    def _take(self, count: int) -> bytes:
        while len(self._buffer) < count:
            chunk = self.sock.recv(max(65536, count - len(self._buffer)))
            if not chunk:
                raise ConnectionError("connection closed by the server")
            self._buffer += chunk
        data, self._buffer = self._buffer[:count], self._buffer[count:]
        return data

    def recv_frame(self, timeout: float | None = None) -> Frame:
        """The next frame as it came (server frames are never masked)."""
        if timeout is not None:
            self.sock.settimeout(timeout)
        first, second = self._take(2)
        if second & 0x80:
            raise AssertionError("the server masked a frame")
        length = second & 0x7F
        if length == 126:
            (length,) = struct.unpack("!H", self._take(2))
        elif length == 127:
            (length,) = struct.unpack("!Q", self._take(8))
        return Frame(first & 0x0F, self._take(length), bool(first & 0x80))

    def recv_messages(self, count: int, timeout: float = 10.0) -> list:
        """The next count frames, each a whole text frame holding JSON."""
        messages = []
        for _ in range(count):
            frame = self.recv_frame(timeout)
            assert frame.opcode == TEXT and frame.fin, f"expected one whole text frame, got {frame}"
            messages.append(frame.json())
        return messages

    def expect_silence(self, seconds: float = 0.3) -> None:
        """Asserts that no frame arrives for a while (for 'nothing is sent' cases)."""
        if self._buffer:
            raise AssertionError(f"unexpected data {self._buffer!r}")
        self.sock.settimeout(seconds)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return
        raise AssertionError(f"unexpected data {data!r}")

    def closed_by_server(self, timeout: float = 10.0) -> bool:
        """Reads until the server ends the connection; True when it did in time."""
        self.sock.settimeout(timeout)
        try:
            while self.sock.recv(65536):
                pass
        except socket.timeout:
            return False
        except ConnectionResetError:
            pass
        return True

    def shutdown(self) -> None:
        """Drops the connection without a closing handshake."""
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

    def __enter__(self) -> WsClient:
        return self

    def __exit__(self, *exc) -> None:
        self.shutdown()
