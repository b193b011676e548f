"""Data flow through the core elements as the launcher sees it: caps that
cannot be agreed on end the run with an error, fixed caps in -v, and an end
of stream that downstream asks for early travels back through a queue."""

from conftest import START, assert_in_order, lines_of


def test_caps_that_cannot_be_agreed_on_end_with_a_negotiation_error(launch):
    result = launch("fakesrc", "num-buffers=3", "!", "audio/x-raw", "!", "video/x-raw", "!", "fakesink")
    assert result.returncode == 1
    errors = lines_of(result.stderr)
    assert_in_order(errors, ["ERROR: from element /pipeline0/fakesrc0: Internal data stream error.",
                             "Additional debug info:",
                             "ERROR: pipeline doesn't want to preroll."])
    assert any(line.endswith("streaming stopped, reason not-negotiated (-4): negotiation failed") for line in errors)
    assert "Pipeline is PREROLLED ..." not in result.stdout


def test_verbose_prints_the_fixed_caps_on_every_pad(launch):
    result = launch("-v", "fakesrc", "num-buffers=1", "!", "video/x-raw,width=[16,64],framerate={30/1,25/1}",
                    "!", "fakesink")
    assert result.returncode == 0, result.stderr
    caps = "caps = video/x-raw, width=(int)16, framerate=(fraction)30/1"
    # a sink pad takes the caps once its element has passed them on
    pads = ["fakesrc0:src", "capsfilter0:src", "fakesink0:sink", "capsfilter0:sink"]
    assert_in_order(lines_of(result.stdout), [f"/pipeline0/{pad}: {caps}" for pad in pads])


def test_an_early_end_downstream_of_a_queue_ends_the_run(launch):
    result = launch("fakesrc", "num-buffers=5", "!", "queue", "!", "fakesink", "num-buffers=2")
    assert result.returncode == 0, result.stderr
    assert_in_order(lines_of(result.stdout), [*START, 'Got EOS from element "pipeline0".'])
