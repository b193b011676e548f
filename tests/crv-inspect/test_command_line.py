"""Command line, failures with their streams and statuses, and --exists."""

import os
import shutil

import pytest

from conftest import TEST_PLUGIN_DIR

# Exit code -1 of the program is status 255.
FAILED = 255


@pytest.mark.parametrize("args, stderr", [
    (["--sort=Name"], "Error initializing: Error parsing option --sort\n"),
    (["--no-such-option"], "Error initializing: Unknown option --no-such-option\n"),
    (["-a", "propkinds"], "-a requires no extra arguments\n"),
    (["--print-all", "propkinds", "single"], "-a requires no extra arguments\n"),
    (["-u", "propkinds"], "-u requires no extra arguments\n"),
    (["--atleast-version=1", "propkinds"], "Can't parse version '1' passed to --atleast-version\n"),
    (["--atleast-version=one.two", "propkinds"], "Can't parse version 'one.two' passed to --atleast-version\n"),
    (["--exists"], "--exists requires an extra command line argument\n"),
    (["--atleast-version=1.2"], "--exists requires an extra command line argument\n"),
    (["--exists", "--plugin", "testkinds"], "Checking for plugins is not supported yet\n"),
    (["nosuchthing"], "No such element or plugin 'nosuchthing'\n"),
    # a device provider is no feature the details show, and no plugin
    (["testdevices"], "No such element or plugin 'testdevices'\n"),
    # with --plugin a feature name is looked up as a plugin only
    (["--plugin", "propkinds"], "No such element or plugin 'propkinds'\n"),
])
def test_failures_go_to_standard_error_with_status_255(inspect, args, stderr):
    result = inspect(*args)
    assert (result.returncode, result.stdout, result.stderr) == (FAILED, "", stderr)


def test_a_factory_that_yields_no_element_falls_back_to_the_plugin_lookup(inspect):
    result = inspect("abstractthing")
    assert result.returncode == FAILED
    assert result.stdout == "couldn't construct element for some reason\n"
    assert result.stderr == "No such element or plugin 'abstractthing'\n"


@pytest.mark.parametrize("args, status", [
    (["--exists", "propkinds"], 0),
    (["--exists", "nosuchthing"], 1),
    (["--exists", "testtype"], 0),           # a type finder is a feature too
    (["--exists", "testtracer"], 0),
    (["--exists", "testdevices"], 0),
    (["--exists", "testkinds"], 1),          # a plugin is no feature
    (["--exists", "propkinds", "nosuchthing"], 0),   # the first word is checked
    (["--exists", "nosuchthing", "propkinds"], 1),
    (["--exists", "--atleast-version=1.29", "propkinds"], 0),
    (["--exists", "--atleast-version=1.29.2", "propkinds"], 0),
    (["--exists", "--atleast-version=1.29.3", "propkinds"], 2),
    (["--atleast-version=0.9", "oldsrc"], 0),        # a version alone asks too
    (["--atleast-version=0.9.1", "oldsrc"], 2),
    (["--atleast-version=1.0", "oldsrc"], 2),
    (["--atleast-version=1.0", "nosuchthing"], 1),
])
def test_exists_answers_with_the_status_alone(inspect, args, status):
    result = inspect(*args)
    assert (result.returncode, result.stdout, result.stderr) == (status, "", "")


def test_version_prints_three_lines(inspect):
    result = inspect("--version")
    assert result.returncode == 0
    assert result.stdout == "crv-inspect-1.0 version 1.29.2\nCorvane 1.29.2\nUnknown package origin\n"


def test_help_names_the_words_and_every_option(inspect):
    result = inspect("--help")
    assert result.returncode == 0
    assert "crv-inspect-1.0 [OPTION…] [ELEMENT-NAME | PLUGIN-NAME]" in result.stdout
    for option in ("--print-all", "--print-blacklist", "--print-plugin-auto-install-info", "--plugin",
                   "--types", "--exists", "--atleast-version", "--uri-handlers", "--no-colors",
                   "--sort=<sort-key>", "--color", "--version"):
        assert option in result.stdout
    assert ("provide.\n" + " " * 39 + "Useful in connection with external automatic plugin installation mechanisms"
            in result.stdout)


def test_a_word_shows_the_last_name(inspect):
    result = inspect("propkinds", "single")
    assert result.returncode == 0
    assert "  Long-name                Single\n" in result.stdout
    assert "Property kinds" not in result.stdout


@pytest.mark.parametrize("name, make, reason", [
    ("notes.txt", lambda p: p.write_text("not a plugin\n"), "Opening module failed: {path}: file too short"),
    ("libcrvbroken.so", lambda p: p.write_bytes(b"\x7fELF but nothing after it"), "Opening module failed: {path}: "),
    # the module loader would open "plugins.so" here, and would block on a FIFO
    ("plugins", lambda p: (p.mkdir(), (p.parent / "plugins.so").write_bytes(b"")),
     'File "{path}" is not a regular file'),
    ("pipe", os.mkfifo, 'File "{path}" is not a regular file'),
])
def test_a_file_that_is_no_plugin_gives_the_loaders_reason(inspect, tmp_path, name, make, reason):
    path = tmp_path / name
    make(path)
    result = inspect(str(path))
    assert (result.returncode, result.stdout) == (FAILED, "")
    assert result.stderr.startswith("Could not load plugin file: " + reason.format(path=path)), result.stderr
    assert result.stderr.endswith("\n") and len(result.stderr.splitlines()) == 1


@pytest.mark.parametrize("name", ["libcrvtestsingle.so", "single.plugin", "single"])
def test_a_module_is_loaded_from_a_file_of_any_name_in_the_current_folder(inspect, tmp_path, name, monkeypatch):
    empty = tmp_path / "no-plugins"
    empty.mkdir()
    shutil.copy(TEST_PLUGIN_DIR / "libcrvtestsingle.so", tmp_path / name)
    monkeypatch.chdir(tmp_path)
    result = inspect(name, plugin_dirs=(empty,))
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("Plugin Details:\n  Name                     testsingle\n")
    assert f"  Filename                 {tmp_path / name}\n" in result.stdout


def test_a_module_outside_the_plugin_path_is_loaded_from_its_file(inspect, tmp_path):
    empty = tmp_path / "no-plugins"
    empty.mkdir()
    module = tmp_path / "libcrvtestsingle.so"
    shutil.copy(TEST_PLUGIN_DIR / "libcrvtestsingle.so", module)
    result = inspect(str(module), plugin_dirs=(empty,))
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("Plugin Details:\n  Name                     testsingle\n")
    assert f"  Filename                 {module}\n" in result.stdout
    assert "\n  single: Single\n\n  1 features:\n" in result.stdout
