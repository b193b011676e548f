"""The embedded web files as the viewer serves them."""

import base64
import hashlib
import re
from pathlib import Path

import pytest

import crvtest
from viewer_fixture import request, start_viewer

WEB_DIR = crvtest.SOURCE_DIR / "viewer" / "web"
MIME_TYPES = {".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".png": "image/png",
              ".jpeg": "image/jpeg"}
WEB_FILES = sorted(p.relative_to(WEB_DIR).as_posix() for p in WEB_DIR.rglob("*") if p.is_file())
ETAG = re.compile(r'^"([0-9a-f]+):([0-9a-f]+)"$')


@pytest.fixture
def port(procs, viewer_setup):
    start_viewer(procs, viewer_setup)
    return viewer_setup.port


def tag_of(port, path="/index.html"):
    return request(port, path).headers["etag"]


def test_every_web_file_is_served_with_its_type_and_tag(port):
    stamps = set()
    for name in WEB_FILES:
        answer = request(port, "/" + name)
        data = (WEB_DIR / name).read_bytes()
        assert answer.status == 200, name
        assert answer.body == data, name
        assert answer.headers["content-type"] == MIME_TYPES.get(Path(name).suffix, "application/octet-stream")
        length, stamp = ETAG.match(answer.headers["etag"]).groups()
        assert int(length, 16) == len(data)
        stamps.add(stamp)
        assert "last-modified" not in answer.headers and "cache-control" not in answer.headers
    assert len(stamps) == 1, "one build stamp for every file"


# Pinned: the policy of a page names the hash of each of its own inline modules.
PAGE_POLICY = ("default-src 'self'; script-src 'self' {hashes} 'wasm-unsafe-eval'; worker-src 'self' blob:; "
               "connect-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
               "object-src 'none'; base-uri 'none'")


def inline_module_hashes(page):
    scripts = re.findall(rb'<script type="module">(.*?)</script>', page, re.S)
    return " ".join(f"'sha256-{base64.b64encode(hashlib.sha256(s).digest()).decode()}'" for s in scripts)


def test_pages_carry_a_policy_that_runs_only_their_own_scripts(port):
    for name in WEB_FILES:
        policy = request(port, "/" + name).headers.get("content-security-policy")
        if name.endswith(".html"):
            hashes = inline_module_hashes((WEB_DIR / name).read_bytes())
            assert hashes, f"{name} has an inline module"
            assert policy == PAGE_POLICY.format(hashes=hashes), name
        else:
            assert policy is None, name
    assert "content-security-policy" in request(port, "/").headers


def test_root_and_query_and_head(port):
    index = (WEB_DIR / "index.html").read_bytes()
    root = request(port, "/")
    assert (root.status, root.headers["content-type"], root.body) == (200, "text/html", index)
    assert request(port, "/index.html?pipeline=a.dot").body == index
    head = request(port, "/index.html", method="HEAD")
    assert (head.status, head.body) == (200, b"")
    assert head.headers["content-length"] == str(len(index))
    assert head.headers["etag"] == root.headers["etag"]


@pytest.mark.parametrize("path, status, body", [
    ("/js/", 404, b"Not found"),
    ("/css/", 404, b"Not found"),
    ("/ws", 404, b"Not found"),
    ("/no-such-file.html", 404, b"Not found"),
    ("/a/../index.html", 200, None),
    ("//index.html", 200, None),
    ("/js/../../index.html", 200, None),
    ("/.hidden", 400, b""),
    ("/a/.b/index.html", 400, b""),
    ("/*star", 400, b""),
    ("/x:", 400, b""),
    ("/x%3C", 400, b""),
    ("/a%5Cb", 400, b""),
    ("/%69ndex.html", 200, None),
])
def test_lookup_table(port, path, status, body):
    answer = request(port, path)
    assert answer.status == status
    if body is not None:
        assert answer.body == body
    else:
        assert answer.body == (WEB_DIR / "index.html").read_bytes()


@pytest.mark.parametrize("method", ["POST", "PUT", "DELETE", "OPTIONS"])
def test_other_methods_are_refused(port, method):
    answer = request(port, "/index.html", method=method)
    assert answer.status == 405
    assert answer.headers["allow"] == "GET, HEAD"
    assert answer.headers["content-type"] == "text/plain; charset=utf-8"
    assert answer.body == b"This resource only supports GET and HEAD."


@pytest.mark.parametrize("header, value, status", [
    ("If-None-Match", "{tag}", 304),
    ("If-None-Match", "W/{tag}", 304),
    ("If-None-Match", '"other", {tag}', 304),
    ("If-None-Match", "*", 304),
    ("If-None-Match", '"other"', 200),
    ("If-Match", '"other"', 412),
    ("If-Match", "W/{tag}", 412),
    ("If-Match", "{tag}", 200),
    ("If-Match", '"other", {tag}', 200),
    ("If-Match", "*", 200),
])
def test_validators(port, header, value, status):
    tag = tag_of(port)
    answer = request(port, "/index.html", headers={header: value.format(tag=tag)})
    assert answer.status == status
    assert answer.headers["etag"] == tag
    assert answer.headers["content-type"] == "text/html"
    if status != 200:
        assert answer.body == b""


def test_failed_if_match_wins_over_if_none_match(port):
    tag = tag_of(port)
    answer = request(port, "/index.html", headers={"If-Match": '"other"', "If-None-Match": tag})
    assert answer.status == 412


@pytest.mark.parametrize("path", ["/ws/", "/snapshot/", "/ws/?x=1"])
def test_websocket_routes_bypass_the_files(port, path):
    answer = request(port, path)
    assert answer.status not in (200, 404)
    assert answer.body != b"Not found"
