"""Missing plugins: the installer helper, each of its results, and the
option that turns installation off."""

import pytest

from conftest import media, now_playing


def coded(tmp_path):
    return media(tmp_path, "coded.ctm", caps="audio/x-crv-extra")


def test_installed_module_then_play(play, tmp_path, installer):
    item = coded(tmp_path)
    result = play("--no-position", item, environment=installer(install=True))
    assert result.returncode == 0, result.stderr
    out = result.stdout
    assert "Missing plugin: audio/x-crv-extra decoder\n" in out
    assert "All missing plugins could be installed.\n" in out
    assert "Updating plugin registry for newly installed plugins..\n" in out
    assert "New plugins installed, trying again...\n" in out
    assert now_playing(out) == [str(item), str(item)]
    assert out.count("Prerolled.") == 1
    assert installer.record.read_text() == "decoder-audio/x-crv-extra\n"


@pytest.mark.parametrize("status,kill,text", [
    pytest.param(1, "", "The missing plugins could not be found in the available package repositories.",
                 id="not-found"),
    pytest.param(2, "", "An error occurred during plugin installation.", id="error"),
    pytest.param(4, "", "Plugin installation was cancelled by the user.", id="user-abort"),
    pytest.param(0, "KILL", "Something went wrong when trying to invoke the missing plugin installer.",
                 id="crashed"),
    pytest.param(202, "", "This system does not have a missing plugin handler installed.", id="helper-missing"),
    pytest.param(0, "", "Updating plugin registry for newly installed plugins..\nError updating plugin registry.",
                 id="success-without-a-new-plugin"),
    pytest.param(7, "", None, id="unknown-result"),
])
def test_failed_installation_moves_on(play, tmp_path, installer, status, kill, text):
    item, other = coded(tmp_path), media(tmp_path, "other.ctm")
    result = play("--no-position", item, other, environment=installer(status=status, kill=kill))
    assert result.returncode == 0
    if text is not None:
        assert text + "\n" in result.stdout
    assert "trying again" not in result.stdout
    assert now_playing(result.stdout) == [str(item), str(other)]
    assert "stdin was not empty" not in installer.record.read_text()


def test_no_helper_configured(play, tmp_path):
    result = play("--no-position", coded(tmp_path))
    assert "This system does not have a missing plugin handler installed.\n" in result.stdout


def test_installation_disabled(play, tmp_path, installer):
    item = coded(tmp_path)
    result = play("--no-position", "--no-missing-plugin-installation", item, environment=installer(install=True))
    assert result.returncode == 0
    out = result.stdout
    assert out.index("Missing plugin: ") < out.index("Missing plugin installation was disabled via command line "
                                                     "options.Reached end of play list.")
    assert result.stderr.splitlines()[0] == f"ERROR Your Corvane installation is missing a plug-in. for {item.as_uri()}"
    assert not installer.record.exists()


def test_same_detail_once(play, tmp_path, installer):
    item = media(tmp_path, "twice.ctm", "event, time=(guint64)0, kind=missing-plugin, name=foo",
                 "event, time=(guint64)0, kind=missing-plugin, name=foo",
                 "event, time=(guint64)100000000, kind=error, message=Broken")
    play("--no-position", item, environment=installer(status=1))
    assert installer.record.read_text() == "element-foo\n"


def test_missing_uri_source(play, tmp_path, installer):
    result = play("--no-position", "http://example.invalid/a.ctm", environment=installer(status=1))
    assert result.returncode == 0
    assert "Missing plugin: HTTP protocol source\n" in result.stdout
    assert installer.record.read_text() == "urisource-http\n"
