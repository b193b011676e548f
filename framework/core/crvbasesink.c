/* Sinks that preroll: from READY to PAUSED a sink answers ASYNC and
 * completes that step on its first buffer or on EOS. In PAUSED its chain
 * blocks; in PLAYING it waits for each buffer's time on the clock when it
 * syncs, or runs free. A flush or a way down ends every wait. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

typedef struct {
  CrvRunSlot slot; /* its lock guards everything below */
  CrvElement *element; /* borrowed: the element owns the core */
  CrvPad *sinkpad;
  const CrvSinkFuncs *funcs;
  gboolean playing;
  gboolean flushing;
  gboolean prerolled;
  gboolean reprerolling; /* prerolling again after a flush */
  gboolean eos;
  CrvClockID clock_id;        /* the wait in progress */
  CrvSegment segment;
  CrvClockTime latency;
  CrvClockTime last_position; /* stream time of the last buffer's end */
} SinkCore;

static SinkCore *
core_of (CrvElement *element)
{
  return element->dyn;
}

static gboolean
wants_sync (SinkCore *core)
{
  return core->funcs->get_sync == NULL || core->funcs->get_sync (core->element);
}

static gboolean
wants_async (SinkCore *core)
{
  return core->funcs->get_async == NULL || core->funcs->get_async (core->element);
}

/* Ends every wait of the streaming thread (called with lock held). */
static void
wake_locked (SinkCore *core)
{
  if (core->clock_id)
    crv_clock_id_unschedule (core->clock_id);
  g_cond_broadcast (&core->slot.cond);
}

/* The sink's asynchronous step is done: its state change is posted and
 * the pipeline told, from the streaming thread with no lock held. Going on
 * to a further target is the pipeline's state thread's work: the sink's
 * state lock may be held by a thread that waits for this one. */
static void
commit_preroll (SinkCore *core, gboolean after_flush)
{
  CrvElement *element = core->element;
  CRV_OBJECT_LOCK (element);
  gboolean waiting = element->last_return == CRV_STATE_CHANGE_ASYNC && element->pending_state != CRV_STATE_VOID_PENDING;
  CRV_OBJECT_UNLOCK (element);
  if (!waiting && !after_flush)
    return;
  if (waiting)
    _crv_element_commit_async (element);
  crv_element_post_message (element, crv_message_new_async_done (CRV_OBJECT (element), CRV_CLOCK_TIME_NONE));
}

/* Prerolls on the first item, then blocks while PAUSED; FALSE when
 * flushing. Called with lock held. */
static gboolean
preroll_and_wait (SinkCore *core, CrvBuffer *buffer)
{
  if (!core->prerolled) {
    core->prerolled = TRUE;
    gboolean after_flush = core->reprerolling;
    core->reprerolling = FALSE;
    g_mutex_unlock (&core->slot.lock);
    if (buffer && core->funcs->preroll)
      core->funcs->preroll (core->element, buffer);
    commit_preroll (core, after_flush);
    g_mutex_lock (&core->slot.lock);
  }
  while (!core->playing && !core->flushing)
    g_cond_wait (&core->slot.cond, &core->slot.lock);
  return !core->flushing;
}

/* Waits on the clock until the running time of pts; FALSE when a flush
 * ended the wait, TRUE with *repeat when a pause did. Called with lock
 * held. */
static gboolean
wait_clock (SinkCore *core, CrvClockTime pts, gboolean *repeat)
{
  *repeat = FALSE;
  if (!CRV_CLOCK_TIME_IS_VALID (pts))
    return TRUE;
  CrvClockTime running = crv_segment_to_running_time (&core->segment, CRV_FORMAT_TIME, pts);
  if (!CRV_CLOCK_TIME_IS_VALID (running))
    return TRUE;
  g_mutex_unlock (&core->slot.lock);
  gboolean sync = wants_sync (core);
  CrvClock *clock = sync ? crv_element_get_clock (core->element) : NULL;
  CrvClockTime base = crv_element_get_base_time (core->element);
  g_mutex_lock (&core->slot.lock);
  if (clock == NULL)
    return TRUE;
  core->clock_id = crv_clock_new_single_shot_id (clock, base + running + core->latency);
  crv_object_unref (clock);
  CrvClockID id = core->clock_id;
  if (core->flushing || !core->playing)
    crv_clock_id_unschedule (id);
  g_mutex_unlock (&core->slot.lock);
  CrvClockReturn ret = crv_clock_id_wait (id, NULL);
  g_mutex_lock (&core->slot.lock);
  core->clock_id = NULL;
  crv_clock_id_unref (id);
  if (ret == CRV_CLOCK_UNSCHEDULED) {
    if (core->flushing)
      return FALSE;
    *repeat = TRUE; /* paused: wait for PLAYING again, then for the time */
  }
  return TRUE;
}

static CrvFlowReturn
sink_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  SinkCore *core = core_of (CRV_ELEMENT (parent));
  g_mutex_lock (&core->slot.lock);
  for (;;) {
    gboolean repeat = FALSE;
    if (core->flushing || !preroll_and_wait (core, buffer) || !wait_clock (core, buffer->pts, &repeat)) {
      g_mutex_unlock (&core->slot.lock);
      crv_buffer_unref (buffer);
      return CRV_FLOW_FLUSHING;
    }
    if (!repeat)
      break;
  }
  /* Playing backwards, a buffer ends where it starts. */
  if (CRV_CLOCK_TIME_IS_VALID (buffer->pts))
    core->last_position = buffer->pts
        + (core->segment.rate >= 0 && CRV_CLOCK_TIME_IS_VALID (buffer->duration) ? buffer->duration : 0);
  g_mutex_unlock (&core->slot.lock);
  CrvFlowReturn ret = core->funcs->render ? core->funcs->render (core->element, buffer) : CRV_FLOW_OK;
  crv_buffer_unref (buffer);
  return ret;
}

/* EOS prerolls too, and is posted once the sink plays. */
static gboolean
handle_eos (SinkCore *core)
{
  g_mutex_lock (&core->slot.lock);
  core->eos = TRUE;
  gboolean go = preroll_and_wait (core, NULL);
  g_mutex_unlock (&core->slot.lock);
  if (go)
    crv_element_post_message (core->element, crv_message_new_eos (CRV_OBJECT (core->element)));
  return go;
}

static gboolean
sink_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) pad;
  SinkCore *core = core_of (CRV_ELEMENT (parent));
  if (core->funcs->event && !core->funcs->event (core->element, event)) {
    crv_event_unref (event);
    return FALSE;
  }
  gboolean ok = TRUE;
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_FLUSH_START:
      g_mutex_lock (&core->slot.lock);
      core->flushing = TRUE;
      wake_locked (core);
      g_mutex_unlock (&core->slot.lock);
      break;
    case CRV_EVENT_FLUSH_STOP:
      g_mutex_lock (&core->slot.lock);
      core->flushing = FALSE;
      core->eos = FALSE;
      /* The next buffer prerolls the sink again. */
      core->reprerolling = core->reprerolling || core->prerolled;
      core->prerolled = FALSE;
      core->last_position = 0;
      crv_segment_init (&core->segment, CRV_FORMAT_TIME);
      g_mutex_unlock (&core->slot.lock);
      break;
    case CRV_EVENT_SEGMENT: {
      const CrvSegment *segment;
      crv_event_parse_segment (event, &segment);
      g_mutex_lock (&core->slot.lock);
      core->segment = *segment;
      if (segment->format == CRV_FORMAT_TIME)
        core->last_position = segment->rate >= 0 ? segment->start : segment->stop;
      g_mutex_unlock (&core->slot.lock);
      break;
    }
    case CRV_EVENT_EOS:
      ok = handle_eos (core);
      break;
    default:
      break;
  }
  crv_event_unref (event);
  return ok;
}

gboolean
crv_sink_send_event (CrvElement *element, CrvEvent *event)
{
  SinkCore *core = core_of (element);
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_LATENCY) {
    CrvClockTime latency = 0;
    crv_event_parse_latency (event, &latency);
    g_mutex_lock (&core->slot.lock);
    core->latency = latency;
    g_mutex_unlock (&core->slot.lock);
  }
  return crv_pad_push_event (core->sinkpad, event);
}

/* The position is the running clock mapped into the segment while
 * playing in sync, else the end of the last buffer shown. */
static gboolean
sink_position (SinkCore *core, CrvQuery *query)
{
  CrvFormat format;
  crv_query_parse_position (query, &format, NULL);
  if (format != CRV_FORMAT_TIME)
    return FALSE;
  gboolean sync = wants_sync (core);
  g_mutex_lock (&core->slot.lock);
  CrvSegment segment = core->segment;
  gboolean from_clock = core->playing && sync && core->prerolled && !core->eos;
  CrvClockTime position = core->last_position;
  g_mutex_unlock (&core->slot.lock);
  if (from_clock && segment.format == CRV_FORMAT_TIME) {
    CrvClockTime running = crv_element_get_current_running_time (core->element);
    if (CRV_CLOCK_TIME_IS_VALID (running) && running >= segment.base) {
      gdouble rate = segment.rate == 0 ? 1.0 : segment.rate;
      gint64 offset = (gint64) ((running - segment.base) * ABS (rate));
      gint64 pos = rate > 0 ? (gint64) segment.start + offset : (gint64) segment.stop - offset;
      if (segment.stop != (guint64) -1)
        pos = MIN (pos, (gint64) segment.stop);
      position = (CrvClockTime) MAX (pos, (gint64) segment.start);
    }
  }
  crv_query_set_position (query, CRV_FORMAT_TIME, (gint64) position);
  return TRUE;
}

gboolean
crv_sink_query (CrvElement *element, CrvQuery *query)
{
  SinkCore *core = core_of (element);
  if (CRV_QUERY_TYPE (query) == CRV_QUERY_POSITION)
    return sink_position (core, query);
  return crv_pad_peer_query (core->sinkpad, query);
}

CrvStateChangeResult
crv_sink_change_state (CrvElement *element, CrvStateChange transition)
{
  SinkCore *core = core_of (element);
  CrvElementClass *element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  switch (transition) {
    case CRV_STATE_CHANGE_READY_TO_PAUSED: {
      if (core->funcs->start && !core->funcs->start (element))
        return CRV_STATE_CHANGE_FAILURE;
      g_mutex_lock (&core->slot.lock);
      core->flushing = FALSE;
      core->prerolled = FALSE;
      core->reprerolling = FALSE;
      core->eos = FALSE;
      core->playing = FALSE;
      core->last_position = 0;
      crv_segment_init (&core->segment, CRV_FORMAT_TIME);
      g_mutex_unlock (&core->slot.lock);
      if (element_class->change_state (element, transition) == CRV_STATE_CHANGE_FAILURE)
        return CRV_STATE_CHANGE_FAILURE;
      return wants_async (core) ? CRV_STATE_CHANGE_ASYNC : CRV_STATE_CHANGE_SUCCESS;
    }
    case CRV_STATE_CHANGE_PAUSED_TO_PLAYING:
      g_mutex_lock (&core->slot.lock);
      core->playing = TRUE;
      g_cond_broadcast (&core->slot.cond);
      g_mutex_unlock (&core->slot.lock);
      return CRV_STATE_CHANGE_SUCCESS;
    case CRV_STATE_CHANGE_PLAYING_TO_PAUSED:
      g_mutex_lock (&core->slot.lock);
      core->playing = FALSE;
      wake_locked (core); /* a clock wait starts over once playing */
      g_mutex_unlock (&core->slot.lock);
      return CRV_STATE_CHANGE_SUCCESS;
    case CRV_STATE_CHANGE_PAUSED_TO_READY:
      g_mutex_lock (&core->slot.lock);
      core->flushing = TRUE;
      core->playing = FALSE;
      wake_locked (core);
      g_mutex_unlock (&core->slot.lock);
      element_class->change_state (element, transition);
      if (core->funcs->stop)
        core->funcs->stop (element);
      return CRV_STATE_CHANGE_SUCCESS;
    default:
      return element_class->change_state (element, transition);
  }
}

void
crv_sink_class_setup (CrvElementClass *klass)
{
  klass->change_state = crv_sink_change_state;
  klass->send_event = crv_sink_send_event;
  klass->query = crv_sink_query;
}

void
crv_sink_attach (CrvElement *element, CrvPad *sinkpad, const CrvSinkFuncs *funcs)
{
  SinkCore *core = _crv_element_attach_slot (element, sizeof (SinkCore), NULL);
  g_return_if_fail (core != NULL);
  core->element = element;
  core->sinkpad = sinkpad;
  core->funcs = funcs;
  crv_segment_init (&core->segment, CRV_FORMAT_TIME);
  crv_pad_set_chain_function (sinkpad, sink_chain);
  crv_pad_set_event_function (sinkpad, sink_event);
  CRV_OBJECT_FLAG_SET (element, CRV_ELEMENT_FLAG_SINK);
}
