"""The generator of the embedded-file table: every file below the web folder
with its bytes exactly, its MIME type, and one stamp that moves on every run."""

import shutil

import pytest

import crvtest

GENERATOR = crvtest.SOURCE_DIR / "viewer" / "embed" / "generate_resources.cmake"
SERVER_SOURCES = crvtest.SOURCE_DIR / "viewer" / "src"
DRIVER = r"""
#include <cstdio>
#include <string>
#include "embedded_resources.hpp"
int main() {
  for (const auto& [path, resource] : crv::generate_resources()) {
    std::printf("%s\t%s\t%llu\t", path.c_str(), std::string(resource.mime_type).c_str(),
                static_cast<unsigned long long>(resource.modified));
    for (const unsigned char c : resource.data) std::printf("%02x", c);
    std::printf("\n");
  }
}
"""
FILES = {
    "index.html": (b"<!DOCTYPE html>\n", "text/html"),
    "js/deep/er/x.js": (b"export {};\n", "text/javascript"),
    "css/a b.css": (b"body {}\n", "text/css"),
    'images/q"uote.png': (bytes(range(256)), "image/png"),
    "images/\u00e9t\u00e9.jpeg": (b"\xff\xd8\x00\x00", "image/jpeg"),
    "images/UPPER.PNG": (b"\x89PNG", "image/png"),
    "empty.txt": (b"", "application/octet-stream"),
    ".hidden": (b"h", "application/octet-stream"),
}


@pytest.fixture
def compiler():
    found = shutil.which("c++") or shutil.which("g++")
    if not found:
        pytest.skip("no C++ compiler")
    return found


def run_generator(tmp_path, web):
    table, depfile = tmp_path / "table.cpp", tmp_path / "table.cpp.d"
    result = crvtest.run(["cmake", f"-DWEB_DIR={web}", f"-DOUTPUT={table}", f"-DDEPFILE={depfile}", "-P", GENERATOR])
    return result, table, depfile


def generate(tmp_path, web):
    result, table, depfile = run_generator(tmp_path, web)
    assert result.returncode == 0, result.stderr
    return table, depfile


def read_table(tmp_path, compiler, table):
    driver = tmp_path / "driver.cpp"
    driver.write_text(DRIVER)
    program = tmp_path / "driver"
    built = crvtest.run([compiler, "-std=c++20", f"-I{SERVER_SOURCES}", driver, SERVER_SOURCES / "embedded_resources.cpp",
                         table, "-o", program], timeout=120)
    assert built.returncode == 0, built.stderr
    entries = {}
    for line in crvtest.run([program]).stdout.splitlines():
        path, mime, stamp, data = line.split("\t")
        entries[path] = (bytes.fromhex(data), mime, int(stamp))
    return entries


def test_every_file_is_embedded_exactly(tmp_path, compiler):
    web = tmp_path / "web"
    for name, (data, _) in FILES.items():
        (web / name).parent.mkdir(parents=True, exist_ok=True)
        (web / name).write_bytes(data)
    table, depfile = generate(tmp_path, web)

    entries = read_table(tmp_path, compiler, table)
    assert {path: (data, mime) for path, (data, mime, _) in entries.items()} == FILES
    assert len({stamp for _, _, stamp in entries.values()}) == 1
    dependencies = depfile.read_text()
    assert dependencies.startswith(str(table).replace(" ", "\\ ") + ":")
    for name in FILES:
        assert str(web / name).replace(" ", "\\ ") in dependencies

    stamp = next(iter(entries.values()))[2]
    (web / "index.html").write_bytes(b"<!DOCTYPE HTML>\n")  # same length
    generate(tmp_path, web)
    again = read_table(tmp_path, compiler, table)
    assert again["index.html"][0] == b"<!DOCTYPE HTML>\n"
    assert again["index.html"][2] > stamp, "a changed file of the same length gets a new entity tag"


def test_an_empty_web_folder_gives_an_empty_table(tmp_path, compiler):
    web = tmp_path / "web"
    web.mkdir()
    table, _ = generate(tmp_path, web)
    assert read_table(tmp_path, compiler, table) == {}


def test_a_name_that_cmake_cannot_read_fails_the_build(tmp_path):
    # CMake takes a backslash for a folder separator: the file is not found, and the
    # build stops rather than leave it out.
    web = tmp_path / "web"
    web.mkdir()
    (web / "back\\slash.js").write_text("")
    result, table, _ = run_generator(tmp_path, web)
    assert result.returncode != 0
    assert "slash.js" in result.stderr
    assert not table.exists()
