"""The set-subtitle action of playbin pipelines."""

from __future__ import annotations

import pytest

from conftest import MEDIA, failed_with, passed


@pytest.mark.parametrize("extra, name", [
    ("", "movie.mkven.srt"),
    (", subtitle-dir=subs", "subs/movie.mkven.srt"),
])
def test_subtitle_uri_is_named_after_the_playing_media(validate, extra, name):
    movie = validate.file("movie.mkv", MEDIA)
    uri = (validate.folder / name).as_uri()
    validate.scenario("subs", "description, summary=subs",
                      f"set-subtitle, playback-time=0.1, subtitle-file=en.srt{extra}",
                      f'check-property, target-element-name=player, property-name=suburi, property-value="{uri}"',
                      "stop")
    result = validate("--set-scenario", "subs", "playbin3", "name=player", f"uri={movie.as_uri()}")
    assert passed(result), result.stdout
    assert f"[action set-subtitle] Setting subtitle file to: {uri}\n" in result.stdout


def test_without_a_current_uri_it_is_an_execution_error(validate):
    validate.scenario("early", "description, summary=early, handles-states=true",
                      "set-subtitle, subtitle-file=en.srt", "stop")
    result = validate("--set-scenario", "early", "playbin3 name=player")
    assert failed_with(result, 1), result.stdout
    assert "(scenario::execution-error)" in result.stdout
    assert "'set-subtitle' needs a pipeline playing a URI, and player has no current URI" in result.stdout


def test_only_playbin_pipelines_get_the_action(validate):
    validate.scenario("subs", "description, summary=subs", "set-subtitle, subtitle-file=en.srt")
    result = validate("--set-scenario", "subs", "fakesrc", "name=myplaybin", "!", "fakesink")
    assert result.returncode == 1
    assert 'Unknown action type "set-subtitle"' in result.stderr
