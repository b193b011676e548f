"""crv-device-monitor-1.0 against device folders written by the tests: the
listing, filters, hidden providers, launch-line quoting, following devices
as they come, change and go, failed starts and the command line."""

from __future__ import annotations

import pytest

from conftest import PROGRAM
from crvtest import program, wait_for

FAILED = "Failed to start device monitor!\n"


def add_rich_devices(devices) -> None:
    devices.add("a-mic", "USB Mic", "Audio/Source",
                caps="audio/x-raw, format=(string)S16LE, rate=(int)48000; "
                     "audio/x-raw(memory:Special, meta:Thing), rate=(int)44100",
                properties="props, api=(string)test, card=(uint)255, serial=(guint64)5000000000, "
                           "level=(int)-3, live=(boolean)true",
                factory="filesrc", element={"location": "mic0"})
    devices.add("b-speaker", "Speaker", "Audio/Sink", caps="audio/x-raw(ANY)", factory="fakesink",
                element={"sync": "true"})
    devices.add("c-camera", "Camera", "Video/CameraSource", caps="video/x-raw, width=(int)640",
                factory="fakesrc", element={"num-buffers": "7"})


RICH_LISTING = """Probing devices...


Device found:

\tname  : USB Mic
\tclass : Audio/Source
\tcaps  : audio/x-raw, format=S16LE, rate=48000
\t        audio/x-raw(memory:Special, meta:Thing), rate=44100
\tproperties:
\t\tapi = test
\t\tcard = 255 (0x000000ff) (guint)
\t\tserial = 5000000000 (0x12a05f200) (guint64)
\t\tlevel = -3 (gint)
\t\tlive = true (gboolean)
\tcrv-launch-1.0 filesrc location=mic0 ! ...


Device found:

\tname  : Speaker
\tclass : Audio/Sink
\tcaps  : audio/x-raw(ANY)
\tcrv-launch-1.0 ... ! fakesink sync=true


Device found:

\tname  : Camera
\tclass : Video/CameraSource
\tcaps  : video/x-raw, width=640
\tcrv-launch-1.0 fakesrc num-buffers=7.vfsrc name=camerasrc ! ... camerasrc.vidsrc ! [video/x-h264] ... 

"""


def test_listing_of_every_present_device(devices, monitor):
    add_rich_devices(devices)
    result = monitor()
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == RICH_LISTING


def found_names(stdout: str) -> list[str]:
    return [line.split(": ", 1)[1] for line in stdout.splitlines() if line.startswith("\tname  : ")]


@pytest.mark.parametrize("words, names", [
    ([], ["USB Mic", "Speaker", "Camera"]),
    (["Audio/Sink"], ["Speaker"]),
    (["Audio"], ["USB Mic", "Speaker"]),
    (["Audio/Source:audio/x-raw, format=(string)S16LE"], ["USB Mic"]),
    (["Audio/Source:audio/x-raw, rate=(int)44100"], []),  # that one's memory differs
    (["Audio/Source:audio/x-raw(memory:Special, meta:Thing)"], ["USB Mic"]),
    (["Audio/Source:video/x-raw"], []),
    (["Audio/Sink", "Video/CameraSource"], ["Speaker", "Camera"]),
    (["Source/Video"], []),
])
def test_filters_by_class_and_caps(devices, monitor, words, names):
    add_rich_devices(devices)
    result = monitor(*words)
    assert result.returncode == 0, result.stderr
    assert found_names(result.stdout) == names


def test_unreadable_filter_caps_warn_and_filter_by_class(devices, monitor):
    add_rich_devices(devices)
    result = monitor("Audio/Sink:not caps,,")
    assert "Couldn't parse device filter caps 'not caps,,'" in result.stderr
    assert found_names(result.stdout) == ["Speaker"]


def test_hidden_provider_only_with_include_hidden(devices, monitor):
    add_rich_devices(devices)
    devices.add("hidden/d-tuner", "Tuner", "Video/Source", factory="fakesrc")
    assert "Tuner" not in found_names(monitor().stdout)
    for option in ("-i", "--include-hidden"):
        assert sorted(found_names(monitor(option).stdout)) == ["Camera", "Speaker", "Tuner", "USB Mic"]


POSIX, CMD, POWERSHELL = {}, {"PROMPT": "$P$G"}, {"PSModulePath": "/ps"}


@pytest.mark.parametrize("shell, value, written", [
    (POSIX, "plain0", "plain0"),
    (POSIX, "x", "x"),
    (POSIX, "-7", "-7"),
    (POSIX, "-1.5", "'-1.5'"),
    (POSIX, "*", "'*'"),
    (POSIX, "$HOME", "'$HOME'"),
    (POSIX, "a b", "'a b'"),
    (POSIX, "It's", "'It'\\''s'"),
    (CMD, "50%", '"50"^%""'),
    (CMD, 'a"b\\c', '"a""b\\\\c"'),
    (POWERSHELL, "It's", "'It''s'"),
    (POWERSHELL, "\u2018q\u2019", "'\u2018\u2018q\u2019\u2019'"),
    (POWERSHELL, "a\\b", "'a\\\\b'"),
])
def test_launch_line_quoting_per_shell(devices, monitor, shell, value, written):
    devices.add("mic", "Mic", "Audio/Source", factory="filesrc", element={"location": value})
    result = monitor(**shell)
    assert f"\tcrv-launch-1.0 filesrc location={written} ! ...\n" in result.stdout


def test_follow_sees_devices_added_changed_and_removed(devices, env, procs):
    devices.add("speaker", "Speaker", "Audio/Sink", factory="fakesink")
    child = procs.start([program(PROGRAM), "--follow", "Audio"], env=env)
    child.wait_line("^Monitoring devices, waiting for devices to be removed or new devices to be added")
    child.wait_line("^\tname  : Speaker$")

    devices.add("mic", "Mic", "Audio/Source", factory="filesrc", element={"location": "one"})
    child.wait_line("location=one")
    devices.add("camera", "Camera", "Video/Source")  # outside the filter
    devices.add("mic", "Mic two", "Audio/Source", factory="filesrc", element={"location": "two"})
    child.wait_line("location=two")
    devices.remove("mic")
    wait_for(lambda: "Device removed:\n\tname  : Mic two" in child.stdout, what="the removal")
    assert child.running()
    child.stop()

    out = child.stdout
    assert "Camera" not in out
    found_mic = out.index("Device found:\n\n\tname  : Mic\n")
    modified = out.index("Device modified:\n\n\tname  : Mic two\n")
    removed = out.index("Device removed:\n\tname  : Mic two")
    assert out.index("Monitoring devices") < found_mic < modified < removed


@pytest.mark.parametrize("switch, lists_devices", [("fail", False), ("fail-late", True)])
def test_failed_start_ends_with_minus_one(devices, monitor, switch, lists_devices):
    add_rich_devices(devices)
    result = monitor("--follow", CRV_TEST_DEVICE_START=switch)
    assert result.returncode == 255
    assert result.stderr == FAILED
    assert result.stdout.startswith("Probing devices...\n\n")
    assert ("Device found:" in result.stdout) == lists_devices


def test_version_and_bad_option(monitor):
    result = monitor("--version")
    assert result.returncode == 0
    lines = result.stdout.splitlines()
    assert lines[0] == f"{PROGRAM} version 1.29.2"
    assert len(lines) == 3 and lines[2] == "Unknown package origin"

    result = monitor("--no-such-option")
    assert result.returncode == 1
    assert result.stdout.startswith("Error initializing: ")
