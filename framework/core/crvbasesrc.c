/* Sources with one streaming thread: the task on the source pad sends the
 * stream's start, caps and segment, then pushes the buffers that the
 * element creates until the end of stream, an error or a flush. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

typedef struct {
  CrvRunSlot slot; /* live sources wait on its cond for PLAYING */
  CrvElement *element; /* borrowed: the element owns the core */
  CrvPad *srcpad;
  const CrvSrcFuncs *funcs;
  /* with the stream lock of srcpad */
  CrvSegment segment;
  guint64 offset;
  /* with the slot's lock */
  gboolean live;
  gboolean playing;
  gboolean flushing;
  gboolean eos_requested;
  gboolean need_start;   /* stream-start, caps and segment still to send */
  gboolean need_segment;
  gint num_buffers;
  gint buffers_left;
} SrcCore;

static SrcCore *
core_of (CrvElement *element)
{
  return element->dyn;
}

void
crv_src_attach (CrvElement *element, CrvPad *srcpad, const CrvSrcFuncs *funcs);

void
crv_src_set_live (CrvElement *element, gboolean live)
{
  SrcCore *core = core_of (element);
  g_mutex_lock (&core->slot.lock);
  core->live = live;
  g_mutex_unlock (&core->slot.lock);
}

gboolean
crv_src_is_live (CrvElement *element)
{
  SrcCore *core = core_of (element);
  g_mutex_lock (&core->slot.lock);
  gboolean live = core->live;
  g_mutex_unlock (&core->slot.lock);
  return live;
}

void
crv_src_set_format (CrvElement *element, CrvFormat format)
{
  crv_segment_init (&core_of (element)->segment, format);
}

void
crv_src_set_num_buffers (CrvElement *element, gint num_buffers)
{
  SrcCore *core = core_of (element);
  g_mutex_lock (&core->slot.lock);
  core->num_buffers = num_buffers;
  g_mutex_unlock (&core->slot.lock);
}

static void
push_end (SrcCore *core)
{
  crv_pad_push_event (core->srcpad, crv_event_new_eos ());
}

/* Waits until a live source may stream; FALSE when it is flushing. */
static gboolean
wait_playing (SrcCore *core)
{
  g_mutex_lock (&core->slot.lock);
  while (core->live && !core->playing && !core->flushing && !core->eos_requested)
    g_cond_wait (&core->slot.cond, &core->slot.lock);
  gboolean go = !core->flushing;
  g_mutex_unlock (&core->slot.lock);
  return go;
}

static void
send_stream_start (SrcCore *core)
{
  gchar *path = crv_object_get_path_string (CRV_OBJECT (core->element));
  gchar *id = g_compute_checksum_for_string (G_CHECKSUM_SHA256, path, -1);
  crv_pad_push_event (core->srcpad, crv_event_new_stream_start (id));
  g_free (id);
  g_free (path);
  CrvCaps *caps = core->funcs->get_caps ? core->funcs->get_caps (core->element) : NULL;
  if (caps) {
    crv_pad_push_event (core->srcpad, crv_event_new_caps (caps));
    crv_caps_unref (caps);
  }
}

static void
src_loop (gpointer data)
{
  SrcCore *core = data;
  if (!wait_playing (core)) {
    crv_pad_pause_task (core->srcpad);
    return;
  }
  g_mutex_lock (&core->slot.lock);
  gboolean need_start = core->need_start, need_segment = core->need_segment;
  gboolean eos = core->eos_requested || core->buffers_left == 0;
  core->need_start = core->need_segment = FALSE;
  g_mutex_unlock (&core->slot.lock);
  if (need_start)
    send_stream_start (core);
  if (need_start || need_segment)
    crv_pad_push_event (core->srcpad, crv_event_new_segment (&core->segment));
  if (eos) {
    push_end (core);
    crv_pad_pause_task (core->srcpad);
    return;
  }
  CrvBuffer *buffer = NULL;
  CrvFlowReturn ret = core->funcs->create
      ? core->funcs->create (core->element, &core->segment, core->offset, &buffer) : CRV_FLOW_EOS;
  /* An element that fails to create has posted its own error. */
  gboolean reported = ret == CRV_FLOW_ERROR;
  if (ret == CRV_FLOW_OK && buffer) {
    core->offset += crv_buffer_get_size (buffer);
    g_mutex_lock (&core->slot.lock);
    if (core->buffers_left > 0)
      core->buffers_left--;
    g_mutex_unlock (&core->slot.lock);
    ret = crv_pad_push (core->srcpad, buffer);
  }
  if (ret == CRV_FLOW_OK)
    return;
  crv_pad_pause_task (core->srcpad);
  if (ret == CRV_FLOW_EOS || reported) {
    push_end (core);
  } else if (ret == CRV_FLOW_NOT_LINKED || ret < CRV_FLOW_EOS) {
    CRV_ELEMENT_ERROR (core->element, STREAM, FAILED, (NULL),
        ("streaming stopped, reason %s (%d)", crv_flow_get_name (ret), ret));
    push_end (core);
  }
}

static gboolean
start_streaming (SrcCore *core)
{
  g_mutex_lock (&core->slot.lock);
  core->flushing = FALSE;
  g_mutex_unlock (&core->slot.lock);
  return crv_pad_start_task (core->srcpad, src_loop, core, NULL);
}

static void
stop_streaming (SrcCore *core)
{
  g_mutex_lock (&core->slot.lock);
  core->flushing = TRUE;
  g_cond_broadcast (&core->slot.cond);
  g_mutex_unlock (&core->slot.lock);
  crv_pad_set_flushing (core->srcpad, TRUE);
  crv_pad_stop_task (core->srcpad);
}

/* A seek: flush downstream, stop the thread, take the new segment and
 * start again from it. */
static gboolean
do_seek (SrcCore *core, CrvEvent *event)
{
  gdouble rate;
  CrvFormat format;
  CrvSeekFlags flags;
  CrvSeekType start_type, stop_type;
  gint64 start, stop;
  crv_event_parse_seek (event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (core->funcs->is_seekable == NULL || !core->funcs->is_seekable (core->element) || format != core->segment.format)
    return FALSE;
  /* A rate change without a flush in the middle of the stream is not
   * offered; callers fall back to a flushing seek. */
  if (flags & CRV_SEEK_FLAG_INSTANT_RATE_CHANGE)
    return FALSE;
  gboolean flush = (flags & CRV_SEEK_FLAG_FLUSH) != 0;
  if (flush) {
    crv_pad_push_event (core->srcpad, crv_event_new_flush_start ());
    crv_pad_set_flushing (core->srcpad, TRUE);
  }
  crv_pad_pause_task (core->srcpad);
  CRV_PAD_STREAM_LOCK (core->srcpad);
  CrvSegment segment = core->segment;
  segment.rate = rate;
  if (start_type == CRV_SEEK_TYPE_SET)
    segment.start = (guint64) MAX (start, 0);
  if (stop_type == CRV_SEEK_TYPE_SET)
    segment.stop = (guint64) stop;
  segment.time = segment.start;
  /* Without a new start the stream goes on from where it is. */
  if (start_type == CRV_SEEK_TYPE_SET || rate < 0)
    segment.position = rate >= 0 ? segment.start : segment.stop;
  segment.base = 0;
  gboolean ok = core->funcs->do_seek == NULL || core->funcs->do_seek (core->element, &segment);
  if (ok)
    core->segment = segment;
  if (flush) {
    crv_pad_set_flushing (core->srcpad, FALSE);
    crv_pad_push_event (core->srcpad, crv_event_new_flush_stop (TRUE));
  }
  g_mutex_lock (&core->slot.lock);
  core->need_segment = TRUE;
  core->eos_requested = FALSE;
  gboolean running = !core->flushing;
  g_mutex_unlock (&core->slot.lock);
  CRV_PAD_STREAM_UNLOCK (core->srcpad);
  if (running)
    crv_pad_start_task (core->srcpad, src_loop, core, NULL);
  return ok;
}

gboolean
crv_src_send_event (CrvElement *element, CrvEvent *event)
{
  SrcCore *core = core_of (element);
  gboolean ok = FALSE;
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_SEEK:
      ok = do_seek (core, event);
      break;
    case CRV_EVENT_EOS:
      g_mutex_lock (&core->slot.lock);
      core->eos_requested = TRUE;
      g_cond_broadcast (&core->slot.cond);
      g_mutex_unlock (&core->slot.lock);
      ok = TRUE;
      break;
    case CRV_EVENT_LATENCY:
      ok = TRUE;
      break;
    default:
      break;
  }
  crv_event_unref (event);
  return ok;
}

static gboolean
src_pad_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) pad;
  return crv_src_send_event (CRV_ELEMENT (parent), event);
}

static gboolean
default_query (SrcCore *core, CrvQuery *query)
{
  const CrvSrcFuncs *funcs = core->funcs;
  CrvClockTime duration = funcs->get_duration ? funcs->get_duration (core->element) : CRV_CLOCK_TIME_NONE;
  switch (CRV_QUERY_TYPE (query)) {
    case CRV_QUERY_POSITION: {
      CrvFormat format;
      crv_query_parse_position (query, &format, NULL);
      if (format != core->segment.format)
        return FALSE;
      crv_query_set_position (query, format, (gint64) core->segment.position);
      return TRUE;
    }
    case CRV_QUERY_DURATION: {
      CrvFormat format;
      crv_query_parse_duration (query, &format, NULL);
      if (format != CRV_FORMAT_TIME || !CRV_CLOCK_TIME_IS_VALID (duration))
        return FALSE;
      crv_query_set_duration (query, format, (gint64) duration);
      return TRUE;
    }
    case CRV_QUERY_SEEKING: {
      CrvFormat format;
      crv_query_parse_seeking (query, &format, NULL, NULL, NULL);
      gboolean seekable = funcs->is_seekable && funcs->is_seekable (core->element) && format == core->segment.format;
      crv_query_set_seeking (query, format, seekable, 0,
          CRV_CLOCK_TIME_IS_VALID (duration) ? (gint64) duration : -1);
      return TRUE;
    }
    case CRV_QUERY_LATENCY:
      crv_query_set_latency (query, crv_src_is_live (core->element), 0, CRV_CLOCK_TIME_NONE);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean
crv_src_query (CrvElement *element, CrvQuery *query)
{
  SrcCore *core = core_of (element);
  if (core->funcs->query && core->funcs->query (element, query))
    return TRUE;
  return default_query (core, query);
}

static gboolean
src_pad_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  (void) pad;
  return crv_src_query (CRV_ELEMENT (parent), query);
}

CrvStateChangeResult
crv_src_change_state (CrvElement *element, CrvStateChange transition)
{
  SrcCore *core = core_of (element);
  CrvElementClass *element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  switch (transition) {
    case CRV_STATE_CHANGE_READY_TO_PAUSED:
      crv_segment_init (&core->segment, core->segment.format);
      core->offset = 0;
      if (core->funcs->start && !core->funcs->start (element))
        return CRV_STATE_CHANGE_FAILURE;
      g_mutex_lock (&core->slot.lock);
      core->need_start = TRUE;
      core->eos_requested = FALSE;
      core->buffers_left = core->num_buffers;
      core->playing = FALSE;
      gboolean live = core->live;
      g_mutex_unlock (&core->slot.lock);
      if (element_class->change_state (element, transition) == CRV_STATE_CHANGE_FAILURE || !start_streaming (core))
        return CRV_STATE_CHANGE_FAILURE;
      return live ? CRV_STATE_CHANGE_NO_PREROLL : CRV_STATE_CHANGE_SUCCESS;
    case CRV_STATE_CHANGE_PAUSED_TO_PLAYING:
      g_mutex_lock (&core->slot.lock);
      core->playing = TRUE;
      g_cond_broadcast (&core->slot.cond);
      g_mutex_unlock (&core->slot.lock);
      return CRV_STATE_CHANGE_SUCCESS;
    case CRV_STATE_CHANGE_PLAYING_TO_PAUSED:
      g_mutex_lock (&core->slot.lock);
      core->playing = FALSE;
      gboolean was_live = core->live;
      g_mutex_unlock (&core->slot.lock);
      return was_live ? CRV_STATE_CHANGE_NO_PREROLL : CRV_STATE_CHANGE_SUCCESS;
    case CRV_STATE_CHANGE_PAUSED_TO_READY:
      stop_streaming (core);
      element_class->change_state (element, transition);
      if (core->funcs->stop)
        core->funcs->stop (element);
      return CRV_STATE_CHANGE_SUCCESS;
    default:
      return element_class->change_state (element, transition);
  }
}

void
crv_src_class_setup (CrvElementClass *klass)
{
  klass->change_state = crv_src_change_state;
  klass->send_event = crv_src_send_event;
  klass->query = crv_src_query;
}

void
crv_src_attach (CrvElement *element, CrvPad *srcpad, const CrvSrcFuncs *funcs)
{
  SrcCore *core = _crv_element_attach_slot (element, sizeof (SrcCore), (void (*) (gpointer)) stop_streaming);
  g_return_if_fail (core != NULL);
  core->element = element;
  core->srcpad = srcpad;
  core->funcs = funcs;
  core->num_buffers = -1;
  crv_segment_init (&core->segment, CRV_FORMAT_BYTES);
  crv_pad_set_event_function (srcpad, src_pad_event);
  crv_pad_set_query_function (srcpad, src_pad_query);
  CRV_OBJECT_FLAG_SET (element, CRV_ELEMENT_FLAG_SOURCE);
}
