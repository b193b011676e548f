"""crv-typefind-1.0 on real files of every recognised format, written by the
tests themselves, on files of no known type, on folders and on bad command
lines."""

from __future__ import annotations

import io
import os
import random
import shutil
import struct
import subprocess
import wave
import zlib
from pathlib import Path

import pytest

from crvtest import base_env, program, run

PROGRAM = "crv-typefind-1.0"
UNKNOWN = "FAILED: Could not determine type of stream."


def typefind(home: Path, *names, cwd: Path | None = None):
    return run([program(PROGRAM), *names], env=base_env(home), cwd=cwd)


# -- real files, one writer per format ------------------------------------------


def wav_file() -> bytes:
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"\0\0" * 800)
    return out.getvalue()


def riff_chunk(kind: bytes, data: bytes) -> bytes:
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def avi_file() -> bytes:
    avih = riff_chunk(b"avih", struct.pack("<14I", 40000, 0, 0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 0, 0))
    hdrl = riff_chunk(b"LIST", b"hdrl" + avih)
    movi = riff_chunk(b"LIST", b"movi")
    return riff_chunk(b"RIFF", b"AVI " + hdrl + movi)


def png_file(width: int = 3, height: int = 2) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def jpeg_file(tmp_path: Path) -> bytes:
    convert = shutil.which("convert")
    if convert is None:
        pytest.skip("ImageMagick's convert (scripts/setup installs it) is missing")
    target = tmp_path / "made.jpg"
    subprocess.run([convert, "-size", "4x4", "xc:blue", str(target)], check=True, timeout=30)
    return target.read_bytes()


def ogg_crc(data: bytes) -> int:
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_file() -> bytes:
    packet = b"\x01vorbis" + b"\0" * 23
    page = bytearray(b"OggS" + struct.pack("<BBqIII", 0, 2, 0, 1, 0, 0) + bytes([1, len(packet)]) + packet)
    struct.pack_into("<I", page, 22, ogg_crc(bytes(page)))
    return bytes(page)


def flac_file() -> bytes:
    # STREAMINFO, the last metadata block: block sizes, frame sizes, 44100 Hz, 2 channels, 16 bits
    info = struct.pack(">HH", 4096, 4096) + b"\0" * 6 + bytes.fromhex("0AC442F000000000") + b"\0" * 16
    return b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info


def id3_file() -> bytes:
    frame = b"TIT2" + struct.pack(">I", 6) + b"\0\0" + b"\x03Song"
    return b"ID3\x04\x00\x00" + bytes([0, 0, 0, len(frame)]) + frame


def mp3_file() -> bytes:
    # MPEG-1 layer III, 128 kbit/s, 44100 Hz, joint stereo: 417 bytes a frame
    frame = bytes([0xFF, 0xFB, 0x90, 0x64]) + b"\0" * 413
    return frame * 3


def ebml_file(doctype: bytes) -> bytes:
    body = bytes([0x42, 0x86, 0x81, 0x01]) + bytes([0x42, 0x82, 0x80 | len(doctype)]) + doctype
    return bytes([0x1A, 0x45, 0xDF, 0xA3, 0x80 | len(body)]) + body


def mp4_file(brand: bytes) -> bytes:
    ftyp = brand + struct.pack(">I", 0) + brand + b"mp41"
    return struct.pack(">I", 8 + len(ftyp)) + b"ftyp" + ftyp + struct.pack(">I", 8) + b"mdat"


TEST_MEDIA = ("crv-test-media 1\n"
              'container, caps="video/x-matroska", duration=(guint64)1000000000\n'
              'stream, id=audio0, caps="audio/x-raw, rate=(int)48000"\n')
TEST_MEDIA_STREAM = ("crv-test-media 1\n"
                     'stream, id=video0, caps="video/x-raw, width=(int)320, height=(int)240"\n')

FORMATS = [
    ("sound.wav", wav_file, "audio/x-wav"),
    ("clip.avi", avi_file, "video/x-msvideo"),
    ("picture.png", png_file, "image/png, width=(int)3, height=(int)2"),
    ("picture.jpg", jpeg_file, "image/jpeg, parsed=(boolean)false"),
    ("sound.ogg", ogg_file, "application/ogg"),
    ("sound.flac", flac_file, "audio/x-flac"),
    ("tagged.mp3", id3_file, "application/x-id3"),
    ("frames.mp3", mp3_file,
     "audio/mpeg, mpegversion=(int)1, layer=(int)3, rate=(int)44100, channels=(int)2, parsed=(boolean)false"),
    ("movie.mkv", lambda: ebml_file(b"matroska"), "video/x-matroska"),
    ("movie.webm", lambda: ebml_file(b"webm"), "video/webm"),
    ("movie.mp4", lambda: mp4_file(b"isom"), "video/quicktime, variant=(string)iso"),
    ("movie.mov", lambda: mp4_file(b"qt  "), "video/quicktime, variant=(string)apple"),
    ("sound.m4a", lambda: mp4_file(b"M4A "), "audio/x-m4a"),
    ("media.ctm", lambda: TEST_MEDIA.encode(), "video/x-matroska"),
    ("stream.ctm", lambda: TEST_MEDIA_STREAM.encode(), "video/x-raw, width=(int)320, height=(int)240"),
    ("notes.txt", lambda: "Some notes,\nin two lines.\n".encode(), "text/plain"),
    ("accents.txt", lambda: "Grüße aus Köln\n".encode(), "text/plain"),
]


def write_formats(folder: Path, tmp_path: Path) -> dict[str, str]:
    """Writes one file per format into folder; their names and expected types."""
    folder.mkdir(parents=True, exist_ok=True)
    expected = {}
    for name, writer, caps in FORMATS:
        data = writer(tmp_path) if writer is jpeg_file else writer()
        (folder / name).write_bytes(data)
        expected[name] = caps
    return expected


@pytest.mark.parametrize("name,writer,caps", FORMATS, ids=[f[0] for f in FORMATS])
def test_recognised_formats(home, tmp_path, name, writer, caps):
    path = tmp_path / name
    path.write_bytes(writer(tmp_path) if writer is jpeg_file else writer())
    result = typefind(home, path)
    assert result.returncode == 0
    assert result.stdout == f"{path} - {caps}\n"
    assert result.stderr == ""


# -- files of no known type ---------------------------------------------------------


@pytest.mark.parametrize("name,content", [
    ("random.bin", random.Random(20240506).randbytes(4096)),
    ("controls.bin", b"\x01\x02\x03\x04" * 64),
    ("empty", b""),
])
def test_files_of_no_known_type_fail(home, tmp_path, name, content):
    path = tmp_path / name
    path.write_bytes(content)
    result = typefind(home, path)
    assert result.returncode == 0
    assert result.stdout == ""
    assert result.stderr == f"{path} - {UNKNOWN}\n"


def test_missing_file_fails_in_the_source(home, tmp_path):
    path = tmp_path / "missing.ogg"
    result = typefind(home, path)
    assert result.returncode == 0
    assert result.stderr == f'{path} - FAILED: Could not open file "{path}" for reading.\n'


@pytest.mark.parametrize("kind", ["fifo", "device"])
def test_a_fifo_or_device_fails_in_the_source_without_blocking(home, tmp_path, kind):
    if kind == "fifo":
        path = tmp_path / "pipe"
        os.mkfifo(path)
    else:
        path = Path("/dev/null")
    result = typefind(home, path)
    assert (result.returncode, result.stdout) == (0, "")
    assert result.stderr == f'{path} - FAILED: Could not open file "{path}" for reading.\n'


def test_names_are_done_in_order_and_failures_do_not_stop_the_rest(home, tmp_path):
    (tmp_path / "a.png").write_bytes(png_file())
    (tmp_path / "b.txt").write_text("text\n")
    result = typefind(home, "a.png", "missing", "b.txt", "missing", cwd=tmp_path)
    assert result.returncode == 0
    assert result.stdout == "a.png - image/png, width=(int)3, height=(int)2\nb.txt - text/plain\n"
    assert result.stderr.splitlines() == ['missing - FAILED: Could not open file "missing" for reading.'] * 2


# -- folders --------------------------------------------------------------------------


def walk_order(base: Path, folder: str) -> list[str]:
    """Every file below base/folder, named from base, in the order the
    folder's entries are read, each sub-folder's files at the place of its
    entry."""
    order = []
    for entry in os.listdir(base / folder):
        path = f"{folder}/{entry}"
        if (base / path).is_dir():
            order += walk_order(base, path)
        else:
            order.append(path)
    return order


def test_folder_walk_lists_every_file_below_it_in_entry_order(home, tmp_path):
    root = tmp_path / "media"
    expected = {f"media/{name}": caps for name, caps in write_formats(root, tmp_path).items()}
    expected.update({f"media/deeper/more/{name}": caps
                     for name, caps in write_formats(root / "deeper" / "more", tmp_path).items()})
    (root / "empty-folder").mkdir()
    result = typefind(home, "media", cwd=tmp_path)
    assert result.returncode == 0
    assert result.stderr == ""
    lines = result.stdout.splitlines()
    assert [line.split(" - ", 1)[0] for line in lines] == walk_order(tmp_path, "media")
    assert dict(line.split(" - ", 1) for line in lines) == expected


def test_empty_folder_prints_nothing(home, tmp_path):
    (tmp_path / "nothing").mkdir()
    result = typefind(home, tmp_path / "nothing")
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


def test_link_loops_end(home, tmp_path):
    root = tmp_path / "looped"
    (root / "inner").mkdir(parents=True)
    (root / "inner" / "notes.txt").write_text("text\n")
    (root / "inner" / "back").symlink_to("..")
    (root / "self").symlink_to(".")
    result = typefind(home, root)
    assert result.returncode == 0
    assert result.stdout == f"{root}/inner/notes.txt - text/plain\n"


def test_a_linked_folder_outside_the_walk_is_walked(home, tmp_path):
    (tmp_path / "elsewhere").mkdir()
    (tmp_path / "elsewhere" / "notes.txt").write_text("text\n")
    (tmp_path / "walked").mkdir()
    (tmp_path / "walked" / "link").symlink_to(tmp_path / "elsewhere")
    result = typefind(home, "walked", "elsewhere", cwd=tmp_path)
    assert result.stdout == "walked/link/notes.txt - text/plain\nelsewhere/notes.txt - text/plain\n"


# -- command line ---------------------------------------------------------------------


def test_no_names(home):
    result = typefind(home)
    assert result.returncode == 1
    assert result.stdout == f"Please give one or more filenames to {PROGRAM}\n\n"
    assert result.stderr == ""


def test_bad_option(home):
    result = typefind(home, "--nosuch", "file")
    assert result.returncode == 1
    assert result.stdout == "Error initializing: Unknown option --nosuch\n"


def test_version(home):
    result = typefind(home, "--version")
    assert result.returncode == 0
    assert result.stdout.splitlines() == [f"{PROGRAM} version 1.29.2", "Corvane 1.29.2", "Unknown package origin"]


def test_help_names_the_files_parameter(home):
    result = typefind(home, "--help")
    assert result.returncode == 0
    assert f"{PROGRAM} [OPTION…] FILES" in result.stdout or f"{PROGRAM} [OPTION...] FILES" in result.stdout
    assert "--version" in result.stdout


@pytest.mark.parametrize("debug,logged", [("default:5", True), ("*:debug", True), ("default:4", False), ("", False)])
def test_debug_log_tells_each_start(home, tmp_path, debug, logged):
    (tmp_path / "notes.txt").write_text("text\n")
    result = run([program(PROGRAM), "notes.txt"], env=base_env(home, CRV_DEBUG=debug), cwd=tmp_path)
    assert result.stdout == "notes.txt - text/plain\n"
    records = [line for line in result.stderr.splitlines() if "Starting typefinding for notes.txt" in line]
    assert bool(records) == logged, result.stderr
    if logged:
        assert " DEBUG " in records[0] and " default " in records[0]
