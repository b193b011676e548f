"""Colour sequences: only on a terminal, never with --no-colors or CRV_INSPECT_NO_COLORS."""

import pytest

from conftest import inspect_env
from crvtest import program

Y, B, G, C, M, R = "\033[33m", "\033[94m", "\033[32m", "\033[36m", "\033[95m", "\033[0m"


def on_terminal(procs, home, *args, **extra):
    env = inspect_env(home, **extra)
    env.pop("NO_COLOR", None)
    child = procs.pty([program("crv-inspect-1.0"), *args], env=env)
    status = child.wait()
    return status, child.text.replace("\r\n", "\n")


def test_a_terminal_gets_the_colours_of_each_format(procs, home):
    status, text = on_terminal(procs, home, "single")
    assert status == 0
    for line in [
        f"{Y}Factory Details:{R}\n",
        f"  {B}Rank                     {R}marginal (64){R}\n",
        f"  {B}Documentation            {R}{R}",
        f"{Y}Plugin Details{R}:\n",
        f"{G}GObject{R}\n {M}+----{R}{G}GInitiallyUnowned{R}\n",
        f"{Y}Element Flags{R}:\n  - {G}SINK{R}\n",
        f"{Y}Pad Templates{R}:\n  {R}none{R}\n",
        f"{R}Element has no clocking capabilities.{R}\n",
        f"  {B}name                {R}: {R}The name of the object{R}\n",
        f"{Y}flags{R}: {C}readable{R}, {C}writable{R}\n",
        f"{G}String{R}. {Y}Default{R}: {C}\"single0\"{R}\n",
    ]:
        assert line in text


def test_listing_colours(procs, home):
    status, text = on_terminal(procs, home)
    assert status == 0
    assert f"{B}testsingle{R}:  {G}single{R}: {R}Single{R}\n" in text
    assert f"{B}testkinds{R}: {G}testtype{R}: {R}tst{R}, {R}test{R}\n" in text
    assert f"{B}testkinds{R}: {G}noexttype{R}: {R}no extensions{R}\n" in text
    assert f"{B}testkinds{R}:  {G}testtracer{R} ({R}CrvTracerFactory{R})\n" in text
    assert text.endswith(f"\n{B}Total count{R}: {R}7 plugins (1 blacklist entry not shown){R}, {R}27 features{R}\n")


def test_uri_listing_colours(procs, home):
    status, text = on_terminal(procs, home, "-u")
    assert status == 0
    assert f"{G}testurisrc{R} ({M}read{R}, {C}rank 128{R}): {Y}crvtest{R}, {Y}crvtest2{R}\n" in text


@pytest.mark.parametrize("args, extra", [
    (["--no-colors"], {}),
    (["--no-colors", "--color"], {}),
    ([], {"CRV_INSPECT_NO_COLORS": ""}),
    (["-C"], {"CRV_INSPECT_NO_COLORS": "1"}),
])
def test_no_colour_when_turned_off(procs, home, args, extra):
    status, text = on_terminal(procs, home, *args, "propkinds", **extra)
    assert status == 0
    assert "Factory Details:" in text and "\033[" not in text


@pytest.mark.parametrize("args", [[], ["--color"], ["-C"]])
def test_no_colour_into_a_pipe(inspect, args):
    for words in (["propkinds"], ["testkinds"], ["-u"], []):
        result = inspect(*args, *words)
        assert result.returncode == 0
        assert "\033[" not in result.stdout
