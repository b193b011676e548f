/* The scripted events of a test-media file, posted by the elements that
 * play it when their stream reaches each event's time. */
#pragma once

#include <corvane/corvane.h>

#include "timer.h"

/* Posts one event from element; CRV_FLOW_ERROR (after an error message)
 * or CRV_FLOW_EOS end the stream, CRV_FLOW_OK goes on. "buffering" events
 * are not posted here: they follow the wall clock (timer.h). */
CrvFlowReturn test_media_post_event (CrvElement *element, const CrvTestMediaEvent *event);

/* Buffering goes on while playback waits for it, so the "buffering" events
 * follow the wall clock from now on rather than the stream: a timer that
 * posts them from element, or NULL when the media has none. */
TestTimer *test_media_start_buffering (CrvElement *element, const CrvTestMedia *media);
