"""Element, plugin, type finder and tracer details, the printers they share,
and the install lines, against golden outputs."""

import pytest

from conftest import FIELDS_PLUGIN_DIR, INSPECT_PLUGIN_DIR, golden, normalised

PRESETS = "[quiet]\nlevel=5\n\n[loud]\nlevel=90\n_meta/comment=Turned all the way up\n"


@pytest.mark.parametrize("args, golden_file", [
    (["propkinds"], "element-propkinds.txt"),
    (["testbin"], "element-testbin.txt"),
    (["presetthing"], "element-presetthing.txt"),
    (["padtyped"], "element-padtyped.txt"),
    (["testkinds"], "plugin-testkinds.txt"),
    (["--plugin", "testundoc"], "plugin-testundoc.txt"),
    (["testtype"], "typefind-testtype.txt"),
    (["testtracer"], "tracer-testtracer.txt"),
    (["-a", "--types=sink/audio"], "print-all-sink-audio.txt"),
])
def test_details_match_their_golden_output(inspect, tmp_path, args, golden_file):
    (tmp_path / "CrvTestPresetThing.prs").write_text(PRESETS)
    result = inspect(*args, env={"CRV_PRESET_PATH": str(tmp_path)})
    assert (result.returncode, result.stderr) == (0, "")
    assert normalised(result.stdout) == golden(golden_file)


def test_install_lines_of_every_plugin(inspect):
    result = inspect("--print-plugin-auto-install-info")
    assert result.returncode == 0
    assert result.stdout == golden("install-all.txt")
    # a decoder without a sink template is reported, and the lines go on
    assert result.stderr == "Couldn't find static pad template for decoder 'testnosink'\n"


@pytest.mark.parametrize("plugin, lines", [
    ("testkinds", "element-propkinds\nelement-testbin\nelement-presetthing\nelement-testurisrc\n"
                  "urisource-crvtest\nurisource-crvtest2\nelement-testurisink\nurisink-crvout\n"
                  "element-testurinone\nelement-docuri\nelement-skipped\nelement-abstractthing\n"),
    ("testundoc", "element-oldsrc\nelement-oldsrc2\n"),
])
def test_install_lines_of_one_plugin(inspect, plugin, lines):
    result = inspect("--print-plugin-auto-install-info", plugin)
    assert (result.returncode, result.stdout, result.stderr) == (0, lines, "")


def test_install_info_has_no_effect_on_a_feature(inspect):
    result = inspect("--print-plugin-auto-install-info", "testdec")
    assert result.returncode == 0
    assert result.stdout.startswith("Factory Details:\n")


@pytest.mark.parametrize("name, rank_line", [
    ("docuri", "none (0)"),
    ("single", "marginal (64)"),
    ("testurisrc", "secondary (128)"),
    ("testtype", "primary (256)"),
    ("propkinds", "primary + 1 (257)"),
    ("testurisink", "secondary + 64 (192)"),   # halfway: the lower name
    ("padtyped", "marginal + 32 (96)"),        # halfway between 64 and 128
    ("lowest", "none - 1 (-1)"),
])
def test_rank_text(inspect, name, rank_line):
    result = inspect(name)
    assert result.returncode == 0
    assert f"  Rank                     {rank_line}\n" in result.stdout


@pytest.mark.parametrize("name, documentation", [
    # a documented plugin with one feature links the feature's page
    ("single", "  Documentation            @DOC_BASE@/testsingle/#single-page\n"),
    # with several features, the feature's own file
    ("oldsrc", "  Documentation            @DOC_BASE@/testundoc/oldsrc.html\n"),
    # a factory with its own address or marked to be skipped has no link
    ("docuri", None),
    ("skipped", None),
    # nor has a plugin outside the documented modules
    ("padtyped", None),
])
def test_documentation_link_of_a_factory(inspect, name, documentation):
    result = inspect(name)
    factory_block = normalised(result.stdout).split("\n\n")[0] + "\n"
    if documentation is None:
        assert "Documentation" not in factory_block
    else:
        assert factory_block.endswith(documentation)


def test_a_factory_address_shows_as_metadata(inspect):
    result = inspect("docuri")
    assert "  Doc-uri                  https://docs.corvane.invalid/docuri\n" in result.stdout


@pytest.mark.parametrize("name, block", [
    ("testurisrc", "\nURI handling capabilities:\n  Element can act as source.\n"
                   "  Supported URI protocols:\n    crvtest\n    crvtest2\n\nPads:\n"),
    ("testurisink", "\nURI handling capabilities:\n  Element can act as sink.\n"
                    "  Supported URI protocols:\n    crvout\n\nPads:\n"),
    ("testurinone", "\nURI handling capabilities:\n  Element can act as unknown.\n"
                    "  No supported URI protocols\n\nPads:\n"),
])
def test_uri_block(inspect, name, block):
    result = inspect(name)
    assert "\nElement has no clocking capabilities.\n" + block in result.stdout
    assert "Implemented Interfaces:\n  CrvUriHandler\n\n" in result.stdout


def test_a_plain_bin_lists_the_bin_signals_and_a_subclass_does_not(inspect):
    plain = inspect("bin").stdout
    assert '  "element-added" :  void user_function (CrvElement * object,\n' in plain
    assert "Children:" not in plain
    subclass = inspect("testbin").stdout
    assert "element-added" not in subclass and '"refreshed"' in subclass


def test_a_type_finder_without_extensions_or_caps(inspect):
    result = inspect("noexttype")
    assert result.returncode == 0
    assert result.stdout.startswith(
        "Factory Details:\n  Rank                     none (0)\n  Name                     noexttype\n\n"
        "Plugin Details:\n")


@pytest.mark.parametrize("name, release_line", [
    ("testsingle", "  Source release date      2024-01-02\n"),
    ("testundoc", "  Source release date      2024-05-06 07:08(UTC)\n"),
    ("testkinds", "  Source release date      2025-03-11 12:00 (UTC)\n"),
])
def test_release_date(inspect, name, release_line):
    assert release_line in inspect(name).stdout


def test_a_plugin_outside_the_documented_modules_has_no_link(inspect):
    result = inspect("inspectplain", plugin_dirs=(INSPECT_PLUGIN_DIR,))
    assert result.returncode == 0
    assert "Documentation" not in result.stdout
    assert "Source release date" not in result.stdout
    assert result.stdout.endswith("  lowest: Pad typed\n  padtyped: Pad typed\n\n"
                                  "  2 features:\n  +-- 2 elements\n\n")


def test_a_plugin_shown_by_name_when_no_feature_has_it(inspect):
    # "testcodecs" names a plugin only; its features are listed sorted
    result = inspect("testcodecs")
    assert result.returncode == 0
    assert ("  testdec: testdec\n  testdepay: testdepay\n  testmux: testmux\n"
            "  testnosink: testnosink\n  testpay: testpay\n\n  5 features:\n  +-- 5 elements\n\n") in result.stdout
    unsorted = inspect("--sort=none", "testcodecs")
    assert ("  testdepay: testdepay\n  testpay: testpay\n  testmux: testmux\n"
            "  testdec: testdec\n  testnosink: testnosink\n") in unsorted.stdout


def test_the_tracer_note_ends_without_a_line_break(inspect):
    result = inspect("testtracer")
    assert result.stdout.endswith('$ CRV_TRACERS="testtracer(property1-name=value1,property2-name=value2));...."')
    # the tracer's own configuration property is left out
    assert "params" not in result.stdout


def test_long_and_char_properties_are_reported_in_the_debug_log(inspect):
    quiet = inspect("propkinds")
    assert quiet.stderr == ""
    logged = inspect("propkinds", env={"CRV_DEBUG": "1"})
    assert normalised(logged.stdout) == normalised(quiet.stdout)
    messages = [line.split(": ", 1)[1] for line in logged.stderr.splitlines() if "consider changing" in line]
    assert messages == [
        "CrvTestPropKinds: property 'a-char' of type char: consider changing to int/string",
        "CrvTestPropKinds: property 'a-long' of type long: consider changing to int/int64",
        "CrvTestPropKinds: property 'a-uchar' of type char: consider changing to int/string",
        "CrvTestPropKinds: property 'a-ulong' of type ulong: consider changing to uint/uint64",
    ]


@pytest.mark.parametrize("block", [
    # a unique list of caps: the field's name, then each caps two spaces further in
    "      choices: (CrvUniqueList)\n"
    "        audio/x-raw\n"
    "                     rate: 48000 (gint)\n"
    "        audio/x-alaw\n",
    # a structure: its name, then its fields four spaces further in
    "        inner: inner (CrvStructure)\n"
    "                      depth: 2 (gint)\n"
    "                      label: deep (string)\n",
    # a flags value that names no entry
    '                        Flags "InspectFieldsFlags" Default: 0x00000000, "(none)"\n'
    "                           (0x00000001): one              - FIELDS_FLAG_ONE\n"
    "                           (0x00000004): four             - FIELDS_FLAG_FOUR\n",
], ids=["unique-list-of-caps", "structure", "flags-none"])
def test_caps_fields_and_flags_of_no_entry(inspect, block):
    result = inspect("capsfields", plugin_dirs=(FIELDS_PLUGIN_DIR,))
    assert (result.returncode, result.stderr) == (0, "")
    assert block in result.stdout
