/* The stream switch: a pass-through that keeps the source's EOS back when
 * the playback element has the next item ready, and moves the next
 * source's segment to where the last one ended. */
#include "playback.h"

struct _CrvPlayStreamSwitch {
  CrvElement parent;
  CrvPad *sinkpad;
  CrvPad *srcpad;
  CrvPlayStreamEndFunc on_end;
  gpointer on_end_data;
  /* with the object lock */
  CrvSegment segment;
  CrvClockTime end_running;
  CrvClockTime next_base;
  gboolean started; /* a stream passed */
  gboolean ended;   /* an end passed since the last stream started */
  gboolean end_pending; /* under the source pad's stream lock: an end asked
                         * for before the pads were active */
  gboolean holding_eos; /* the end of an item was kept back: until the next
                         * stream starts, nothing more passes of the old one */
  gdouble next_rate;    /* a rate change in place from the next buffer on; 0: none */
};

G_DEFINE_TYPE (CrvPlayStreamSwitch, crv_play_stream_switch, CRV_TYPE_ELEMENT)

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

CRV_DEBUG_CATEGORY_STATIC (switch_debug);

/* The segment goes on from this buffer at the new rate: the buffer keeps
 * the running time it had, and the ones after it follow at the new pace.
 * With the object lock held; FALSE when the buffer lies outside the
 * segment and the change waits for the next one. */
static gboolean
change_rate_locked (CrvPlayStreamSwitch *sw, CrvClockTime pts)
{
  CrvSegment *segment = &sw->segment;
  CrvClockTime running = crv_segment_to_running_time (segment, CRV_FORMAT_TIME, pts);

  if (!CRV_CLOCK_TIME_IS_VALID (running))
    return FALSE;
  if (segment->rate >= 0) {
    segment->time += pts - segment->start;
    segment->start = pts;
  } else {
    segment->stop = pts;
  }
  segment->position = pts;
  segment->base = running;
  segment->rate = sw->next_rate;
  sw->next_rate = 0;
  return TRUE;
}

static CrvFlowReturn
switch_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  CrvPlayStreamSwitch *sw = CRV_PLAY_STREAM_SWITCH (parent);
  CrvEvent *new_segment = NULL;
  (void) pad;
  if (CRV_CLOCK_TIME_IS_VALID (CRV_BUFFER_PTS (buffer))) {
    CrvClockTime end = CRV_BUFFER_PTS (buffer)
        + (CRV_CLOCK_TIME_IS_VALID (CRV_BUFFER_DURATION (buffer)) ? CRV_BUFFER_DURATION (buffer) : 0);
    CRV_OBJECT_LOCK (sw);
    if (sw->next_rate != 0 && change_rate_locked (sw, CRV_BUFFER_PTS (buffer))) {
      new_segment = crv_event_new_segment (&sw->segment);
      CRV_CAT_INFO_OBJECT (switch_debug, sw, "%s: rate %.2f from %" CRV_TIME_FORMAT, CRV_OBJECT_NAME (sw),
          sw->segment.rate, CRV_TIME_ARGS (CRV_BUFFER_PTS (buffer)));
    }
    CrvClockTime running = crv_segment_to_running_time (&sw->segment, CRV_FORMAT_TIME, end);
    if (CRV_CLOCK_TIME_IS_VALID (running))
      sw->end_running = running;
    CRV_OBJECT_UNLOCK (sw);
  }
  if (new_segment != NULL)
    crv_pad_push_event (sw->srcpad, new_segment);
  return crv_pad_push (sw->srcpad, buffer);
}

static gboolean
switch_sink_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvPlayStreamSwitch *sw = CRV_PLAY_STREAM_SWITCH (parent);

  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_SEGMENT: {
      CrvSegment segment;
      crv_event_copy_segment (event, &segment);
      CRV_OBJECT_LOCK (sw);
      if (CRV_CLOCK_TIME_IS_VALID (sw->next_base) && segment.format == CRV_FORMAT_TIME) {
        segment.base = sw->next_base;
        sw->next_base = CRV_CLOCK_TIME_NONE;
      }
      sw->segment = segment;
      CRV_OBJECT_UNLOCK (sw);
      crv_event_unref (event);
      return crv_pad_push_event (sw->srcpad, crv_event_new_segment (&segment));
    }
    case CRV_EVENT_FLUSH_STOP:
      /* the seek that flushed brings its own rate */
      CRV_OBJECT_LOCK (sw);
      sw->next_rate = 0;
      CRV_OBJECT_UNLOCK (sw);
      break;
    case CRV_EVENT_STREAM_START: {
      const gchar *id = NULL;
      crv_event_parse_stream_start (event, &id);
      CRV_CAT_INFO_OBJECT (switch_debug, sw, "%s: stream %s", CRV_OBJECT_NAME (sw), id);
      CRV_OBJECT_LOCK (sw);
      sw->holding_eos = FALSE;
      sw->started = TRUE;
      sw->ended = FALSE;
      CRV_OBJECT_UNLOCK (sw);
      /* A new stream takes back the end the pad saw of the last one. */
      CRV_OBJECT_LOCK (pad);
      CRV_OBJECT_FLAG_UNSET (pad, CRV_PAD_FLAG_EOS);
      CRV_OBJECT_UNLOCK (pad);
      break;
    }
    case CRV_EVENT_EOS: {
      CRV_OBJECT_LOCK (sw);
      gboolean held = sw->holding_eos;
      CRV_OBJECT_UNLOCK (sw);
      if (held || (sw->on_end != NULL && sw->on_end (sw, sw->on_end_data))) {
        CRV_OBJECT_LOCK (sw);
        sw->holding_eos = TRUE;
        CRV_OBJECT_UNLOCK (sw);
        crv_event_unref (event);
        return TRUE;
      }
      CRV_OBJECT_LOCK (sw);
      sw->ended = TRUE;
      CRV_OBJECT_UNLOCK (sw);
      break;
    }
    default:
      break;
  }
  return crv_pad_event_default (pad, parent, event);
}

static void end_task (gpointer data);

static CrvStateChangeResult
switch_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvStateChangeResult result = CRV_ELEMENT_CLASS (crv_play_stream_switch_parent_class)->change_state (element,
      transition);
  CrvPlayStreamSwitch *sw = CRV_PLAY_STREAM_SWITCH (element);
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    CRV_PAD_STREAM_LOCK (sw->srcpad);
    if (sw->end_pending && crv_pad_is_active (sw->srcpad)) {
      sw->end_pending = FALSE;
      crv_pad_start_task (sw->srcpad, end_task, sw, NULL);
    }
    CRV_PAD_STREAM_UNLOCK (sw->srcpad);
  } else if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY) {
    CRV_PAD_STREAM_LOCK (sw->srcpad);
    sw->end_pending = FALSE;
    CRV_PAD_STREAM_UNLOCK (sw->srcpad);
    crv_pad_stop_task (sw->srcpad);
  }
  return result;
}

/* A flushing seek that finds no stream behind the output: the sink is
 * flushed and ended again, so that it prerolls and counts as ended as the
 * pipeline expects of every sink after such a seek. */
static gboolean
switch_src_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvPlayStreamSwitch *sw = CRV_PLAY_STREAM_SWITCH (parent);
  CrvSeekFlags flags = 0;

  if (CRV_EVENT_TYPE (event) == CRV_EVENT_SEEK && !crv_pad_is_linked (sw->sinkpad)) {
    crv_event_parse_seek (event, NULL, NULL, &flags, NULL, NULL, NULL, NULL);
    crv_event_unref (event);
    if (flags & CRV_SEEK_FLAG_FLUSH) {
      /* The flush frees an end task blocked in the sink; taking the stream
       * lock before the flush ends waits for that task to let go, so that
       * its old end never reaches the sink after the flush-stop. */
      crv_pad_push_event (sw->srcpad, crv_event_new_flush_start ());
      CRV_PAD_STREAM_LOCK (sw->srcpad);
      crv_pad_push_event (sw->srcpad, crv_event_new_flush_stop (TRUE));
      CRV_OBJECT_LOCK (sw);
      sw->started = sw->ended = FALSE;
      CRV_OBJECT_UNLOCK (sw);
      crv_play_stream_switch_end (sw);
      CRV_PAD_STREAM_UNLOCK (sw->srcpad);
    }
    return FALSE;
  }
  return crv_pad_event_default (pad, parent, event);
}

static void
crv_play_stream_switch_class_init (CrvPlayStreamSwitchClass *klass)
{
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  element_class->change_state = switch_change_state;
  crv_element_class_add_static_pad_template (element_class, &sink_template);
  crv_element_class_add_static_pad_template (element_class, &src_template);
  CRV_DEBUG_CATEGORY_INIT (switch_debug, "streamswitch", 0, "the playback outputs' stream switches");
  crv_element_class_set_static_metadata (element_class, "Stream switch", "Generic",
      "Joins the items of a playback element into one stream", "Corvane developers");
}

static void
crv_play_stream_switch_init (CrvPlayStreamSwitch *sw)
{
  sw->sinkpad = crv_pad_new_from_static_template (&sink_template, "sink");
  crv_pad_set_chain_function (sw->sinkpad, switch_chain);
  crv_pad_set_event_function (sw->sinkpad, switch_sink_event);
  crv_element_add_pad (CRV_ELEMENT (sw), sw->sinkpad);
  sw->srcpad = crv_pad_new_from_static_template (&src_template, "src");
  crv_pad_set_event_function (sw->srcpad, switch_src_event);
  crv_element_add_pad (CRV_ELEMENT (sw), sw->srcpad);
  crv_segment_init (&sw->segment, CRV_FORMAT_TIME);
  sw->end_running = 0;
  sw->next_base = CRV_CLOCK_TIME_NONE;
}

CrvPlayStreamSwitch *
crv_play_stream_switch_new (const gchar *name, CrvPlayStreamEndFunc on_end, gpointer user_data)
{
  CrvPlayStreamSwitch *sw = g_object_new (CRV_TYPE_PLAY_STREAM_SWITCH, "name", name, NULL);
  sw->on_end = on_end;
  sw->on_end_data = user_data;
  return sw;
}

CrvClockTime
crv_play_stream_switch_get_end_running_time (CrvPlayStreamSwitch *sw)
{
  CRV_OBJECT_LOCK (sw);
  CrvClockTime end = sw->end_running;
  CRV_OBJECT_UNLOCK (sw);
  return end;
}

void
crv_play_stream_switch_set_rate (CrvPlayStreamSwitch *sw, gdouble rate)
{
  CRV_OBJECT_LOCK (sw);
  sw->next_rate = rate;
  CRV_OBJECT_UNLOCK (sw);
}

void
crv_play_stream_switch_set_next_base (CrvPlayStreamSwitch *sw, CrvClockTime base)
{
  CRV_OBJECT_LOCK (sw);
  sw->next_base = base;
  CRV_OBJECT_UNLOCK (sw);
}

/* On the source pad's task: pushing the end into a sink blocks until the
 * pipeline plays, and the caller may be a streaming thread that the
 * pipeline waits for. */
static void
end_task (gpointer data)
{
  CrvPlayStreamSwitch *sw = data;
  CRV_OBJECT_LOCK (sw);
  gboolean started = sw->started;
  gboolean ended = sw->ended;
  sw->holding_eos = FALSE;
  sw->ended = TRUE;
  CRV_OBJECT_UNLOCK (sw);
  crv_pad_pause_task (sw->srcpad);
  if (ended)
    return;
  if (!started) {
    CrvSegment segment;
    CRV_CAT_INFO_OBJECT (switch_debug, sw, "%s: no stream", CRV_OBJECT_NAME (sw));
    gchar *id = g_strdup_printf ("%s/none", CRV_OBJECT_NAME (sw));
    crv_pad_push_event (sw->srcpad, crv_event_new_stream_start (id));
    g_free (id);
    crv_segment_init (&segment, CRV_FORMAT_TIME);
    crv_pad_push_event (sw->srcpad, crv_event_new_segment (&segment));
  }
  crv_pad_push_event (sw->srcpad, crv_event_new_eos ());
}

/* Under the stream lock, so that going down, which takes it before it
 * stops the task, never misses a task started here; an end asked for while
 * the element is still on its way to PAUSED (the decoder may get there
 * first) waits until its pads are active. */
void
crv_play_stream_switch_end (CrvPlayStreamSwitch *sw)
{
  CRV_PAD_STREAM_LOCK (sw->srcpad);
  if (crv_pad_is_active (sw->srcpad))
    crv_pad_start_task (sw->srcpad, end_task, sw, NULL);
  else
    sw->end_pending = TRUE;
  CRV_PAD_STREAM_UNLOCK (sw->srcpad);
}
