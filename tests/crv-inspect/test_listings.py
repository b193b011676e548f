"""Listings without a name: features, class filters, sorting, blacklist, URI handlers."""

import shutil

import pytest

from conftest import TEST_PLUGIN_DIR, golden

TOTALS = "\nTotal count: 7 plugins (1 blacklist entry not shown), 27 features\n"


def test_every_feature_sorted_by_plugin_and_name(inspect):
    for args in ([], ["--sort=name"]):
        result = inspect(*args)
        assert (result.returncode, result.stderr) == (0, "")
        assert result.stdout == golden("list-all.txt")


def listed_names(stdout: str) -> list[tuple[str, str]]:
    """(plugin, feature) of each listing line."""
    names = []
    for line in stdout.split("\n\nTotal count")[0].splitlines():
        plugin, rest = line.split(":", 1)
        names.append((plugin, rest.strip().split(":")[0].split(" (")[0]))
    return names


def test_unsorted_listing_keeps_the_registry_order(inspect):
    result = inspect("--sort=none")
    assert result.returncode == 0
    names = listed_names(result.stdout)
    plugins = list(dict.fromkeys(plugin for plugin, _ in names))
    # the library's own plugin, then each plugin folder in turn, its files by name
    assert plugins == ["corebins", "testcodecs", "testkinds", "testsingle", "testundoc", "inspectplain"]
    assert [feature for plugin, feature in names if plugin == "testkinds"] == [
        "propkinds", "testbin", "presetthing", "testurisrc", "testurisink", "testurinone", "docuri",
        "skipped", "abstractthing", "testtype", "noexttype", "testtracer", "testdevices", "CrvTestDynamic"]
    assert sorted(result.stdout.splitlines()) == sorted(golden("list-all.txt").splitlines())


@pytest.mark.parametrize("types, lines", [
    ("sink/audio", ["testsingle:  single: Single"]),
    ("audio/sink", ["testsingle:  single: Single"]),
    ("codec/decoder", ["testcodecs:  testdec: testdec", "testcodecs:  testnosink: testnosink"]),
    ("source", ["testkinds:  testurinone: Test URI without protocols", "testkinds:  testurisrc: Test URI source",
                "testundoc:  oldsrc: Old source", "testundoc:  oldsrc2: Old source"]),
    ("Testing/Filter/Video", ["testkinds:  propkinds: Property kinds"]),
    ("video/sink", []),
])
def test_class_filter_keeps_matching_elements_and_counts_everything(inspect, types, lines):
    result = inspect(f"--types={types}")
    assert result.returncode == 0
    assert result.stdout == "".join(line + "\n" for line in lines) + TOTALS


def test_totals_use_singular_forms(inspect, tmp_path):
    empty = tmp_path / "no-plugins"
    empty.mkdir()
    result = inspect(plugin_dirs=(empty,))
    assert result.stdout.endswith("\nTotal count: 1 plugin, 2 features\n")


def test_blacklist_lists_the_files_that_did_not_load(inspect, tmp_path):
    result = inspect("--print-blacklist")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == "Blacklisted files:\n  libcrvtestbroken.so\n\nTotal count: 1 blacklisted file\n"

    more = tmp_path / "more"
    more.mkdir()
    shutil.copy(TEST_PLUGIN_DIR / "libcrvtestbroken.so", more / "libcrvalsobroken.so")
    dirs = (TEST_PLUGIN_DIR, more)
    result = inspect("-b", plugin_dirs=dirs)
    assert result.stdout == ("Blacklisted files:\n  libcrvalsobroken.so\n  libcrvtestbroken.so\n\n"
                             "Total count: 2 blacklisted files\n")
    unsorted = inspect("-b", "--sort=none", plugin_dirs=dirs)
    assert unsorted.stdout.startswith("Blacklisted files:\n  libcrvtestbroken.so\n  libcrvalsobroken.so\n")
    listing = inspect(plugin_dirs=dirs)
    assert listing.stdout.endswith("\nTotal count: 7 plugins (2 blacklist entries not shown), 25 features\n")


def test_print_all_with_blacklist_gives_the_blacklist(inspect):
    result = inspect("-a", "-b")
    assert result.stdout.startswith("Blacklisted files:\n")


def test_uri_handlers_with_direction_rank_and_protocols(inspect):
    result = inspect("--uri-handlers")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == (
        "couldn't construct element for abstractthing for some reason\n"
        "testurinone (unknown, rank 0): \n"
        "testurisink (write, rank 192): crvout\n"
        "testurisrc (read, rank 128): crvtest, crvtest2\n")
