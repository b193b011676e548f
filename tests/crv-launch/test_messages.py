"""Bus messages: what each kind prints and does, posted by the scripted
source at a chosen moment and from a chosen kind of source object."""

import re

import pytest

from conftest import END, assert_in_order, lines_of, scripted

SRC = "/pipeline0/scriptsrc0"
# Buffer 0 is made before the preroll; buffer 2 only once PLAYING was asked for.
BEFORE_PREROLL = "at=buffer,buffer=0"
PLAYING = "at=buffer,buffer=2"
# The scripted source's timer runs from its start; preroll takes milliseconds.
AFTER_PREROLL = "at=time,time=1000000000"


@pytest.mark.parametrize("options,item,code,stdout_lines,stderr_lines", [
    pytest.param([], f"error,message=Boom,debug=Why,{BEFORE_PREROLL}", 1, [],
                 [f"ERROR: from element {SRC}: Boom", "Additional debug info:", "Why",
                  "ERROR: pipeline doesn't want to preroll."], id="error-before-playing"),
    pytest.param([], f'error,message=Boom,details="my-details, code=(int)7",{BEFORE_PREROLL}', 1, [],
                 [f"ERROR: from element {SRC}: Boom", "Details:", "my-details, code=(int)7",
                  "ERROR: pipeline doesn't want to preroll."], id="error-with-details"),
    pytest.param([], f"eos,from=none,{PLAYING}", 0, ['Got EOS from element "(NULL)".', *END], [],
                 id="eos-without-source"),
    pytest.param([], f"warning,message=Careful,debug=Why,{PLAYING}", 0,
                 [f"WARNING: from element {SRC}: Careful", "Additional debug info:", "Why"], [], id="warning"),
    pytest.param([], f"warning,message=Careful,from=none,{PLAYING}", 0,
                 ["WARNING: from element (NULL): Careful"], [], id="warning-without-source"),
    pytest.param([], f"info,message=Note,debug=Details,{PLAYING}", 0, ["INFO:", "Details"], [], id="info"),
    pytest.param(["--tags"], f"tag,{PLAYING}", 0,
                 ['FOUND TAG      : found by element "scriptsrc0".', "           title: Scripted"], [], id="tag-element"),
    pytest.param(["-t"], f"tag,from=pad,{PLAYING}", 0,
                 ['FOUND TAG      : found by pad "scriptsrc0:src".', "           title: Scripted"], [], id="tag-pad"),
    pytest.param(["-t"], f"tag,from=object,{PLAYING}", 0,
                 ['FOUND TAG      : found by object "src".'], [], id="tag-object"),
    pytest.param(["-t"], f"tag,from=none,{PLAYING}", 0, ["FOUND TAG", "           title: Scripted"], [],
                 id="tag-without-source"),
    pytest.param([], f"clock-lost,{PLAYING}", 0, ["Clock lost, selecting a new one", *END], [], id="clock-lost"),
    pytest.param([], f"new-clock,{PLAYING}", 0, ["New clock: CrvSystemClock", "New clock: CrvSystemClock"], [],
                 id="new-clock"),
    pytest.param([], f"missing-plugin,name=foodec,{PLAYING}", 0, ["Missing element: foodec"], [],
                 id="missing-plugin"),
    pytest.param([], f"missing-plugin,{PLAYING}", 0, ["Missing element: (no description)"], [],
                 id="missing-plugin-without-name"),
    pytest.param([], f"latency,{PLAYING}", 0, ["Redistribute latency..."], [], id="latency"),
    pytest.param([], f"request-state,target=PLAYING,{PLAYING}", 0,
                 [f"Setting state to PLAYING as requested by {SRC}..."], [], id="request-state"),
    pytest.param([], f"progress,type=1,code=step,text=Working,{PLAYING}", 0, ["Progress: (step) Working"], [],
                 id="progress"),
    pytest.param(["--toc"], f"toc,chapters=2,{PLAYING}", 0, [
        'FOUND TOC      : found by element "scriptsrc0".', "edition:",
        "  chapter: start: 0:00:00.000000000 stop: 0:00:01.000000000", "        title: Chapter 1",
        "  chapter: start: 0:00:01.000000000 stop: 0:00:02.000000000", "        title: Chapter 2"], [], id="toc"),
    pytest.param(["-c"], f"toc,from=pad,{PLAYING}", 0, ['FOUND TOC      : found by object "src".'], [],
                 id="toc-pad-as-object"),
    pytest.param(["-c"], f"toc,from=none,{PLAYING}", 0, ["FOUND TOC", "edition:"], [], id="toc-without-source"),
    pytest.param([], f"have-context,context-type=my.display,value=abc,{PLAYING}", 0,
                 ["Got context from element 'scriptsrc0': my.display=CrvContext, value=(string)abc"], [],
                 id="have-context"),
    pytest.param([], f"property-notify,property=num-buffers,{PLAYING}", 0, [f"{SRC}: num-buffers = 3"], [],
                 id="property-notify"),
    pytest.param([], f"property-notify,property=is-live,{PLAYING}", 0, [f"{SRC}: is-live = false"], [],
                 id="property-notify-boolean"),
    pytest.param([], f"property-notify,property=fail-state,{PLAYING}", 0, [f"{SRC}: fail-state = (NULL)"], [],
                 id="property-notify-text-without-value"),
    pytest.param([], f"property-notify,property=script,{PLAYING}", 0,
                 [f"{SRC}: script = property-notify,property=script,{PLAYING}"], [], id="property-notify-text"),
    pytest.param([], f"property-notify,no-value=none,{PLAYING}", 0, [f"{SRC}: num-buffers = (no value)"], [],
                 id="property-notify-without-value"),
])
def test_message_kinds(launch, options, item, code, stdout_lines, stderr_lines):
    result = launch(*options, *scripted(item))
    assert result.returncode == code, result.stderr
    assert_in_order(lines_of(result.stdout), stdout_lines)
    assert lines_of(result.stderr) == stderr_lines


@pytest.mark.parametrize("options,item,absent,kind", [
    pytest.param([], f"info,message=Note,{PLAYING}", "INFO:", "info", id="info-without-debug-text"),
    pytest.param([], f"tag,{PLAYING}", "FOUND TAG", "tag", id="tag-without-option"),
    pytest.param(["-t", "-q"], f"tag,{PLAYING}", "title", "tag", id="tag-quiet"),
    pytest.param([], f"toc,{PLAYING}", "FOUND TOC", "toc", id="toc-without-option"),
    pytest.param([], f"application,structure=other-application,{PLAYING}", "Interrupt", "application",
                 id="other-application"),
    pytest.param(["-q"], f"property-notify,{PLAYING}", "num-buffers", "property-notify", id="property-notify-quiet"),
    pytest.param(["-q"], f"warning,message=Careful,{PLAYING}", "WARNING", "warning", id="warning-quiet"),
])
def test_messages_that_print_nothing(launch, options, item, absent, kind):
    result = launch(*options, *scripted(item))
    assert absent not in result.stdout + result.stderr
    # the same run, loud and with -m, shows that the message did come
    control = launch("-m", *(o for o in options if o != "-q"), *scripted(item))
    assert re.search(rf'^Got message #\d+ from element "scriptsrc0" \({kind}\): ', control.stdout, re.M), control.stdout


def test_interrupt_message_stops_the_run(launch):
    result = launch(*scripted(f"application,structure=CrvLaunchInterrupt,{PLAYING}", buffers=-1))
    assert result.returncode == 0
    assert_in_order(lines_of(result.stdout), ["Setting pipeline to PLAYING ...", "Interrupt: Stopping pipeline ...",
                                              *END])
    # posted by the bus, not by the console handler
    assert "handling interrupt." not in result.stdout


def test_interrupt_while_waiting_for_eos_stops_at_once(launch):
    interrupt = f"application,structure=CrvLaunchInterrupt,{PLAYING}"
    result = launch("-e", *scripted(interrupt, interrupt, buffers=-1, sink="fakesink sync=true"))
    assert result.returncode == 0
    assert_in_order(lines_of(result.stdout), [
        "Interrupt: Stopping pipeline ...",
        "EOS on shutdown enabled -- Forcing EOS on the pipeline",
        "Waiting for EOS...",
        "Interrupt: Stopping pipeline ...",
        "Interrupt while waiting for EOS - stopping pipeline...",
        *END])
    assert "Got EOS" not in result.stdout


@pytest.mark.parametrize("options,error,stderr_lines", [
    pytest.param([], "error,message=Boom", [f"ERROR: from element {SRC}: Boom"], id="from-element"),
    pytest.param(["-q"], "error,message=Boom,from=none", ["ERROR: Boom"], id="without-source"),
])
def test_error_while_playing(launch, options, error, stderr_lines):
    # A buffer-timed error can beat the launcher's own record of having asked
    # for PLAYING; a timed one behind long synced buffers comes surely after.
    result = launch(*options, *scripted(f"{error},{AFTER_PREROLL}", buffers=-1,
                                        buffer_duration="20000000000", sink="fakesink sync=true"))
    assert result.returncode == 1
    assert lines_of(result.stderr) == stderr_lines


def test_error_while_waiting_for_eos(launch):
    # each buffer lasts 20 s, so the forced end of stream waits behind the
    # second one while the error comes
    result = launch("-e", *scripted(f"application,structure=CrvLaunchInterrupt,at=buffer,buffer=1",
                                    f"error,message=Late,{AFTER_PREROLL}",
                                    buffers=-1, buffer_duration="20000000000", sink="fakesink sync=true"))
    assert result.returncode == 1
    assert lines_of(result.stderr) == [f"ERROR: from element {SRC}: Late"]
    assert_in_order(lines_of(result.stdout), ["Waiting for EOS...", "An error happened while waiting for EOS", *END])


@pytest.mark.parametrize("source,header", [
    ("element", 'Got message #{} from element "scriptsrc0" (latency): no message details'),
    ("pad", 'Got message #{} from pad "scriptsrc0:src" (latency): no message details'),
    ("object", 'Got message #{} from object "src" (latency): no message details'),
    ("none", "Got message #{} (latency): no message details"),
])
def test_messages_option_prints_a_header_by_source(launch, source, header):
    result = launch("-m", *scripted(f"latency,from={source},{PLAYING}"))
    lines = [line for line in lines_of(result.stdout) if "(latency)" in line]
    assert len(lines) == 1
    number = lines[0].split("#", 1)[1].split(" ", 1)[0]
    assert number.isdigit()
    assert lines[0] == header.format(number)


def test_messages_option_prints_every_message_with_its_structure(launch):
    result = launch("--messages", *scripted(f"warning,message=Careful,{PLAYING}"))
    lines = lines_of(result.stdout)
    headers = [line for line in lines if line.startswith("Got message #")]
    numbers = [int(line.split("#", 1)[1].split(" ", 1)[0]) for line in headers]
    assert numbers == sorted(numbers)
    assert any(line.endswith('(state-changed): CrvMessageStateChanged, old-state=(CrvState)null, '
                             'new-state=(CrvState)ready, pending-state=(CrvState)paused')
               and 'from element "pipeline0"' in line for line in headers)
    assert any('from element "pipeline0" (eos): no message details' in line for line in headers)
    # the header comes first, then the kind's own report
    warning = next(i for i, line in enumerate(lines) if "(warning):" in line)
    assert lines[warning + 1] == f"WARNING: from element {SRC}: Careful"
    assert not launch("-m", "-q", *scripted()).stdout


def test_buffering_while_playing_pauses_and_resumes(launch):
    result = launch(*scripted(f"buffering,percent=50,{PLAYING}", f"buffering,percent=100,{PLAYING}"))
    assert result.returncode == 0
    assert ("buffering... 50%  \rBuffering, setting pipeline to PAUSED ...\n"
            "buffering... 100%  \rDone buffering, setting pipeline to PLAYING ...\n") in result.stdout
    assert lines_of(result.stdout)[-2:] == END


def test_full_buffer_before_preroll_plays_at_once(launch):
    result = launch(*scripted(f"buffering,percent=100,{BEFORE_PREROLL}"))
    assert result.returncode == 0
    assert "buffering... 100%  \rSetting pipeline to PLAYING ...\n" in result.stdout
    # the preroll then comes while PLAYING is the desired state
    assert "Pipeline is PREROLLED" not in result.stdout


@pytest.mark.parametrize("first,then,waiting", [
    (f"buffering,percent=40,{BEFORE_PREROLL}", f"buffering,percent=100,{AFTER_PREROLL}",
     "Prerolled, waiting for buffering to finish..."),
    (f"progress,type=0,code=load,text=Loading,{BEFORE_PREROLL}", f"progress,type=2,code=load,text=Done,{AFTER_PREROLL}",
     "Prerolled, waiting for progress to finish..."),
])
def test_preroll_waits_for_buffering_and_progress(launch, first, then, waiting):
    result = launch(*scripted(first, then))
    assert result.returncode == 0, result.stderr
    lines = lines_of(result.stdout)
    prerolled = lines.index("Pipeline is PREROLLED ...")
    assert lines[prerolled + 1] == waiting
    playing = lines.index("Setting pipeline to PLAYING ...")
    assert playing > prerolled + 1
    assert lines[playing - 1] in ("buffering... 100%  ", "Progress: (load) Done")


def test_live_pipeline_only_prints_buffering(launch):
    result = launch(*scripted(f"buffering,percent=30,{BEFORE_PREROLL}", f"buffering,percent=60,{PLAYING}",
                              is_live="true"))
    assert result.returncode == 0
    assert "buffering... 30%  \r" in result.stdout
    assert "buffering... 60%  \r" in result.stdout
    assert "Buffering, setting" not in result.stdout
    assert "waiting for buffering" not in result.stdout
    assert_in_order(lines_of(result.stdout), ["Pipeline is PREROLLED ...", "Setting pipeline to PLAYING ...", *END])


def test_verbose_prints_property_changes_except_the_excluded(launch, tmp_path):
    text = tmp_path / "plain.txt"
    text.write_text("some words of text\n")
    words = ["filesrc", f"location={text}", "!", "typefind", "!", "fakesink"]
    expected = ["/pipeline0/typefind0:src: caps = text/plain", "/pipeline0/fakesink0:sink: caps = text/plain"]

    assert_in_order(lines_of(launch("-v", *words).stdout), expected)
    assert "caps = " not in launch("-v", "-X", "caps", *words).stdout
    assert "caps = " not in launch("-v", "-X", "caps", "--exclude", "caps", *words).stdout
    assert "caps = " not in launch("-v", "-X", "other", "-X", "caps", *words).stdout
    # names are compared exactly
    assert_in_order(lines_of(launch("-v", "-X", "Caps", *words).stdout), expected)
    assert "caps = " not in launch(*words).stdout
