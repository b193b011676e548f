/* CrvBaseSrc: sources with one streaming thread on their source pad. */
#include "crvruntime-private.h"

/* Produces a stream from a task on the source pad. Each pass of src_loop waits until it may run,
   sends whichever of stream-start, caps and segment are due, then asks the subclass for one buffer
   and pushes it. State changes, seeks and EOS requests set flags under the lock, and the loop
   picks them up on its next pass. The segment and offset lie outside that lock: a seek changes the
   segment with the task paused and the pad's stream lock held. Stopping sets the flushing flag and
   wakes the loop before the task is stopped. */
struct _CrvBaseSrcPrivate {
  GMutex lock; /* guards the fields below; live sources wait on cond for PLAYING */
  GCond cond;
  gboolean live;
  gboolean playing;
  gboolean flushing;
  /* Acted on by the loop and not by the sender of the event; it also ends a live source's wait for
     PLAYING. */
  gboolean eos_requested;
  gboolean need_start; /* stream-start, caps and segment still to send */
  gboolean need_segment;
  gint num_buffers;
  /* Copied from num_buffers on READY to PAUSED and counted down to 0, which ends the stream. A
     negative value is never counted and means no limit. */
  gint buffers_left;
  CrvClockTime latency;
};

CRV_DEFINE_BASE_ELEMENT_TYPE (CrvBaseSrc, crv_base_src)

void
crv_base_src_set_live (CrvBaseSrc *src, gboolean live)
{
  /* Decides whether streaming waits for PLAYING, whether state changes return NO_PREROLL and
     whether a latency is reported. */
  g_mutex_lock (&src->priv->lock);
  src->priv->live = live;
  g_mutex_unlock (&src->priv->lock);
}

gboolean
crv_base_src_is_live (CrvBaseSrc *src)
{
  g_mutex_lock (&src->priv->lock);
  gboolean live = src->priv->live;
  g_mutex_unlock (&src->priv->lock);
  return live;
}

void
crv_base_src_set_format (CrvBaseSrc *src, CrvFormat format)
{
  /* Starts the whole segment over, so a start, stop or position set earlier is lost. Seeks and
     position queries are then accepted in this format only. */
  crv_segment_init (&src->segment, format);
}

/* Takes effect at the next READY to PAUSED. 0 gives a stream that ends without a buffer, a
   negative number one without a limit. */
void
crv_base_src_set_num_buffers (CrvBaseSrc *src, gint num_buffers)
{
  g_mutex_lock (&src->priv->lock);
  src->priv->num_buffers = num_buffers;
  g_mutex_unlock (&src->priv->lock);
}

/* Reported in latency queries, and only while the source is live. */
void
crv_base_src_set_latency (CrvBaseSrc *src, CrvClockTime min_latency)
{
  g_mutex_lock (&src->priv->lock);
  src->priv->latency = min_latency;
  g_mutex_unlock (&src->priv->lock);
}

/* ---- negotiation ----------------------------------------------------------------- */

static CrvCaps *
default_get_caps (CrvBaseSrc *src, CrvCaps *filter)
{
  return crv_caps_within (crv_pad_get_pad_template_caps (src->srcpad), filter);
}

static CrvCaps *
default_fixate (CrvBaseSrc *src, CrvCaps *caps)
{
  (void) src;
  return crv_caps_fixate (caps);
}

gboolean
crv_base_src_set_caps (CrvBaseSrc *src, CrvCaps *caps)
{
  CrvBaseSrcClass *klass = CRV_BASE_SRC_GET_CLASS (src);
  /* Caps that the subclass refuses are never announced downstream. */
  if (klass->set_caps && !klass->set_caps (src, caps))
    return FALSE;
  return crv_pad_push_event (src->srcpad, crv_event_new_caps (caps));
}

/* Our caps within the peer's, fixated. */
static gboolean
default_negotiate (CrvBaseSrc *src)
{
  CrvBaseSrcClass *klass = CRV_BASE_SRC_GET_CLASS (src);
  CrvCaps *mine = klass->get_caps ? klass->get_caps (src, NULL) : NULL;
  /* The peer is asked without a filter here, as there is nothing of our own to narrow its answer. */
  if (mine == NULL || crv_caps_is_any (mine)) {
    /* Whatever the peer takes: nothing to announce unless it narrows it. */
    CrvCaps *peer = crv_pad_peer_query_caps (src->srcpad, NULL);
    if (mine)
      crv_caps_unref (mine);
    mine = peer;
  } else {
    CrvCaps *peer = crv_pad_peer_query_caps (src->srcpad, mine);
    crv_caps_unref (mine);
    mine = peer;
  }
  /* The two sides share no caps; src_loop turns the FALSE into a NOT_NEGOTIATED error. */
  if (crv_caps_is_empty (mine)) {
    crv_caps_unref (mine);
    return FALSE;
  }
  /* Neither side narrowed anything. This counts as success, and the stream goes on without a caps
     event. */
  if (crv_caps_is_any (mine)) {
    crv_caps_unref (mine);
    return TRUE;
  }
  /* mine is not released after this call, so an override of fixate has to take it over. */
  CrvCaps *fixed = klass->fixate (src, mine);
  gboolean ok = fixed && !crv_caps_is_empty (fixed) && crv_base_src_set_caps (src, fixed);
  if (fixed)
    crv_caps_unref (fixed);
  return ok;
}

/* ---- streaming ------------------------------------------------------------------- */

/* Waits until a live source may stream; FALSE when it is flushing. */
static gboolean
wait_playing (CrvBaseSrcPrivate *priv)
{
  /* A source that is not live passes straight through, even in PAUSED. An EOS request also lets a
     live one through, with TRUE, so that the loop can end the stream properly. */
  g_mutex_lock (&priv->lock);
  while (priv->live && !priv->playing && !priv->flushing && !priv->eos_requested)
    g_cond_wait (&priv->cond, &priv->lock);
  gboolean go = !priv->flushing;
  g_mutex_unlock (&priv->lock);
  return go;
}

static void
send_stream_start (CrvBaseSrc *src)
{
  /* The id is a hash of the element's path, so the same element in the same place gives the same
     id each time it starts. */
  gchar *path = crv_object_get_path_string (CRV_OBJECT (src));
  gchar *id = g_compute_checksum_for_string (G_CHECKSUM_SHA256, path, -1);
  crv_pad_push_event (src->srcpad, crv_event_new_stream_start (id));
  g_free (id);
  g_free (path);
}

/* The stream stopped on ret: an end for EOS and for errors already posted,
 * else an error of its own and an end. */
static void
stop_on (CrvBaseSrc *src, CrvFlowReturn ret, gboolean reported)
{
  /* Paused first, so that no further pass follows whichever way this returns. */
  crv_pad_pause_task (src->srcpad);
  /* No EOS is sent for a flush: the stream was interrupted by a stop or a seek and did not end. */
  if (ret == CRV_FLOW_FLUSHING)
    return;
  if (!reported && ret != CRV_FLOW_EOS)
    CRV_ELEMENT_FLOW_ERROR (src, ret);
  crv_pad_push_event (src->srcpad, crv_event_new_eos ());
}

/* One pass makes at most one buffer. A create that returns OK without a buffer simply leads to
   another pass. */
static void
src_loop (gpointer data)
{
  CrvBaseSrc *src = data;
  CrvBaseSrcPrivate *priv = src->priv;
  CrvBaseSrcClass *klass = CRV_BASE_SRC_GET_CLASS (src);
  if (!wait_playing (priv)) {
    crv_pad_pause_task (src->srcpad);
    return;
  }
  /* The flags are read and cleared in one step, so a seek that sets need_segment later is served
     by the next pass and not lost. */
  g_mutex_lock (&priv->lock);
  gboolean need_start = priv->need_start, need_segment = priv->need_segment;
  /* Only noted here and acted on after the start events, so that even a stream of no buffers sends
     stream-start, caps and segment before its EOS. */
  gboolean eos = priv->eos_requested || priv->buffers_left == 0;
  priv->need_start = priv->need_segment = FALSE;
  g_mutex_unlock (&priv->lock);
  if (need_start) {
    send_stream_start (src);
    /* The order matters: stream-start comes first, then the caps sent by negotiation, then the
       segment. A failure here ends the stream before any segment. */
    if (!klass->negotiate (src)) {
      stop_on (src, CRV_FLOW_NOT_NEGOTIATED, FALSE);
      return;
    }
  }
  if (need_start || need_segment)
    crv_pad_push_event (src->srcpad, crv_event_new_segment (&src->segment));
  if (eos) {
    stop_on (src, CRV_FLOW_EOS, FALSE);
    return;
  }
  CrvBuffer *buffer = NULL;
  /* A subclass without create has nothing to give, which ends the stream at once. */
  CrvFlowReturn ret = klass->create ? klass->create (src, src->offset, &buffer) : CRV_FLOW_EOS;
  /* A subclass that fails to create has posted its own error. */
  gboolean reported = ret == CRV_FLOW_ERROR;
  if (ret == CRV_FLOW_OK && buffer) {
    /* Counted before the push, which gives the buffer away. Starting at 0, a buffer of 4096 bytes
       makes the next create ask for offset 4096. */
    src->offset += crv_buffer_get_size (buffer);
    g_mutex_lock (&priv->lock);
    /* With num_buffers at 2 the count goes 2, 1, 0 and the third pass sends EOS; at -1 it stays
       where it is. */
    if (priv->buffers_left > 0)
      priv->buffers_left--;
    g_mutex_unlock (&priv->lock);
    /* ret is overwritten here after reported was worked out, so an error from downstream is still
       posted by stop_on. */
    ret = crv_pad_push (src->srcpad, buffer);
  }
  if (ret != CRV_FLOW_OK)
    stop_on (src, ret, reported);
}

static gboolean
start_streaming (CrvBaseSrc *src)
{
  /* Cleared before the task starts, since a first pass that found it set would pause the task
     again. */
  g_mutex_lock (&src->priv->lock);
  src->priv->flushing = FALSE;
  g_mutex_unlock (&src->priv->lock);
  return crv_pad_start_task (src->srcpad, src_loop, src, NULL);
}

static void
stop_streaming (CrvBaseSrc *src)
{
  /* A live source may be asleep on cond, so the flag and the broadcast come first. The pad is then
     set flushing, and only after both is the task stopped. */
  g_mutex_lock (&src->priv->lock);
  src->priv->flushing = TRUE;
  g_cond_broadcast (&src->priv->cond);
  g_mutex_unlock (&src->priv->lock);
  crv_pad_set_flushing (src->srcpad, TRUE);
  crv_pad_stop_task (src->srcpad);
}

/* ---- seeking and events --------------------------------------------------------- */

/* Flushes downstream in two steps around the new segment, then starts the
 * thread again from it. */
static gboolean
do_seek (CrvBaseSrc *src, CrvEvent *event)
{
  CrvBaseSrcClass *klass = CRV_BASE_SRC_GET_CLASS (src);
  gdouble rate;
  CrvFormat format;
  CrvSeekFlags flags;
  CrvSeekType start_type, stop_type;
  gint64 start, stop;
  crv_event_parse_seek (event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  /* Refused before anything is sent or paused, so the running stream is not disturbed. The event
     is released by handle_event. */
  if (klass->is_seekable == NULL || !klass->is_seekable (src) || format != src->segment.format)
    return FALSE;
  /* A rate change without a flush in the middle of the stream is not
   * offered; callers fall back to a flushing seek. */
  if (flags & CRV_SEEK_FLAG_INSTANT_RATE_CHANGE)
    return FALSE;
  gboolean flush = (flags & CRV_SEEK_FLAG_FLUSH) != 0;
  /* Sent before the stream lock is taken: a push blocked downstream has to return before the
     thread can let go of that lock. */
  if (flush)
    crv_pad_push_event (src->srcpad, crv_event_new_flush_start ());
  crv_pad_pause_task (src->srcpad);
  CRV_PAD_STREAM_LOCK (src->srcpad);
  /* Worked out on a copy, so that a do_seek hook that refuses leaves the current segment whole.
     The hook gets a pointer to the copy and may adjust it. */
  CrvSegment segment = src->segment;
  segment.rate = rate;
  /* At rate 1 a start of 5 s makes start, time and position 5 s; a start of -5 s is raised to 0.
     At rate -1 a stop of 9 s makes the position 9 s. */
  if (start_type == CRV_SEEK_TYPE_SET)
    segment.start = (guint64) MAX (start, 0);
  if (stop_type == CRV_SEEK_TYPE_SET)
    segment.stop = (guint64) stop;
  segment.time = segment.start;
  /* Without a new start the stream goes on from where it is. */
  if (start_type == CRV_SEEK_TYPE_SET || rate < 0)
    segment.position = rate >= 0 ? segment.start : segment.stop;
  segment.base = 0;
  gboolean ok = klass->do_seek == NULL || klass->do_seek (src, &segment);
  if (ok)
    src->segment = segment;
  /* Sent after a refused seek too, or downstream would stay flushing. */
  if (flush)
    crv_pad_push_event (src->srcpad, crv_event_new_flush_stop (TRUE));
  g_mutex_lock (&src->priv->lock);
  /* Also set when the seek was refused, so the segment is sent again after the flush. It is set
     before the task restarts, so the first pass already sees it. */
  src->priv->need_segment = TRUE;
  src->priv->eos_requested = FALSE;
  gboolean running = !src->priv->flushing;
  g_mutex_unlock (&src->priv->lock);
  CRV_PAD_STREAM_UNLOCK (src->srcpad);
  /* The task was paused above and is resumed whether or not the seek succeeded, unless the source
     is being stopped. */
  if (running)
    crv_pad_start_task (src->srcpad, src_loop, src, NULL);
  return ok;
}

static gboolean
default_event (CrvBaseSrc *src, CrvEvent *event)
{
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_SEEK:
      return do_seek (src, event);
    case CRV_EVENT_EOS:
      /* Only a request: the loop sends the EOS itself, so it comes after the buffers already
         pushed. */
      g_mutex_lock (&src->priv->lock);
      src->priv->eos_requested = TRUE;
      g_cond_broadcast (&src->priv->cond);
      g_mutex_unlock (&src->priv->lock);
      return TRUE;
    case CRV_EVENT_LATENCY:
      return TRUE;
    default:
      return FALSE;
  }
}

/* The shared way in for events sent to the element and to the pad. The event is released here
   once, so event hooks must not release it. */
static gboolean
handle_event (CrvBaseSrc *src, CrvEvent *event)
{
  gboolean ok = CRV_BASE_SRC_GET_CLASS (src)->event (src, event);
  crv_event_unref (event);
  return ok;
}

static gboolean
src_element_send_event (CrvElement *element, CrvEvent *event)
{
  return handle_event (CRV_BASE_SRC (element), event);
}

static gboolean
src_pad_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) pad;
  return handle_event (CRV_BASE_SRC (parent), event);
}

/* ---- queries ------------------------------------------------------------------------ */

static gboolean
default_query (CrvBaseSrc *src, CrvQuery *query)
{
  CrvBaseSrcClass *klass = CRV_BASE_SRC_GET_CLASS (src);
  CrvClockTime duration = klass->get_duration ? klass->get_duration (src) : CRV_CLOCK_TIME_NONE;
  switch (CRV_QUERY_TYPE (query)) {
    case CRV_QUERY_POSITION: {
      CrvFormat format;
      crv_query_parse_position (query, &format, NULL);
      if (format != src->segment.format)
        return FALSE;
      /* src_loop moves on only offset, so this answer advances as the subclass updates
         segment.position. */
      crv_query_set_position (query, format, (gint64) src->segment.position);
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
      /* A source that cannot seek still answers the query, with seekable FALSE. The end is -1 when
         the duration is unknown. */
      gboolean seekable = klass->is_seekable && klass->is_seekable (src) && format == src->segment.format;
      crv_query_set_seeking (query, format, seekable, 0,
          CRV_CLOCK_TIME_IS_VALID (duration) ? (gint64) duration : -1);
      return TRUE;
    }
    case CRV_QUERY_LATENCY: {
      g_mutex_lock (&src->priv->lock);
      gboolean live = src->priv->live;
      CrvClockTime latency = src->priv->latency;
      g_mutex_unlock (&src->priv->lock);
      /* A source that is not live reports 0 whatever was set. The upper limit is left open. */
      crv_query_set_latency (query, live, live ? latency : 0, CRV_CLOCK_TIME_NONE);
      return TRUE;
    }
    case CRV_QUERY_CAPS: {
      CrvCaps *filter = NULL;
      crv_query_parse_caps (query, &filter);
      /* Without a get_caps hook the source claims any caps, in line with default_negotiate. */
      CrvCaps *caps = klass->get_caps ? klass->get_caps (src, filter) : crv_caps_new_any ();
      crv_query_set_caps_result (query, caps);
      crv_caps_unref (caps);
      return TRUE;
    }
    default:
      return crv_pad_query_default (src->srcpad, CRV_OBJECT (src), query);
  }
}

static gboolean
src_element_query (CrvElement *element, CrvQuery *query)
{
  return CRV_BASE_SRC_GET_CLASS (element)->query (CRV_BASE_SRC (element), query);
}

static gboolean
src_pad_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  (void) pad;
  return src_element_query (CRV_ELEMENT (parent), query);
}

/* ---- states --------------------------------------------------------------------------- */

static CrvStateChangeResult
src_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvBaseSrc *src = CRV_BASE_SRC (element);
  CrvBaseSrcClass *klass = CRV_BASE_SRC_GET_CLASS (src);
  CrvBaseSrcPrivate *priv = src->priv;
  switch (transition) {
    case CRV_STATE_CHANGE_READY_TO_PAUSED: {
      /* Starts over but keeps the format chosen earlier. It comes before the start hook, so what
         that hook sets in the segment is not wiped. */
      crv_segment_init (&src->segment, src->segment.format);
      src->offset = 0;
      if (klass->start && !klass->start (src))
        return CRV_STATE_CHANGE_FAILURE;
      g_mutex_lock (&priv->lock);
      /* Set before the task exists, so the first pass sends the start events. */
      priv->need_start = TRUE;
      priv->eos_requested = FALSE;
      priv->buffers_left = priv->num_buffers;
      priv->playing = FALSE;
      gboolean live = priv->live;
      g_mutex_unlock (&priv->lock);
      /* The task is started only if the parent's change succeeded. */
      if (parent_class->change_state (element, transition) == CRV_STATE_CHANGE_FAILURE || !start_streaming (src))
        return CRV_STATE_CHANGE_FAILURE;
      /* A live source gives no data in PAUSED, so NO_PREROLL tells the caller not to wait for a
         preroll. */
      return live ? CRV_STATE_CHANGE_NO_PREROLL : CRV_STATE_CHANGE_SUCCESS;
    }
    case CRV_STATE_CHANGE_PAUSED_TO_PLAYING:
      g_mutex_lock (&priv->lock);
      priv->playing = TRUE;
      g_cond_broadcast (&priv->cond);
      g_mutex_unlock (&priv->lock);
      return CRV_STATE_CHANGE_SUCCESS;
    case CRV_STATE_CHANGE_PLAYING_TO_PAUSED: {
      g_mutex_lock (&priv->lock);
      /* Nothing needs waking: a live source stops at wait_playing on its next pass, and any other
         goes on streaming in PAUSED. */
      priv->playing = FALSE;
      gboolean live = priv->live;
      g_mutex_unlock (&priv->lock);
      return live ? CRV_STATE_CHANGE_NO_PREROLL : CRV_STATE_CHANGE_SUCCESS;
    }
    case CRV_STATE_CHANGE_PAUSED_TO_READY:
      /* Streaming is stopped before the parent's change and before the subclass's stop hook. */
      stop_streaming (src);
      parent_class->change_state (element, transition);
      if (klass->stop)
        klass->stop (src);
      return CRV_STATE_CHANGE_SUCCESS;
    default:
      return parent_class->change_state (element, transition);
  }
}

/* ---- the type ------------------------------------------------------------------------ */

static void
crv_base_src_dispose (GObject *object)
{
  CrvBaseSrc *src = CRV_BASE_SRC (object);
  /* dispose can run more than once, and the cleared pad marks the work as done. The task is handed
     src without a reference of its own, so it has to be stopped before the object goes. */
  if (src->srcpad)
    stop_streaming (src);
  src->srcpad = NULL; /* the element's pad list owns it */
  G_OBJECT_CLASS (parent_class)->dispose (object);
}

static void
crv_base_src_finalize (GObject *object)
{
  /* Freed here and not in dispose, where stop_streaming still needs the lock and cond. */
  CrvBaseSrcPrivate *priv = CRV_BASE_SRC (object)->priv;
  g_mutex_clear (&priv->lock);
  g_cond_clear (&priv->cond);
  g_free (priv);
  G_OBJECT_CLASS (parent_class)->finalize (object);
}

static void
crv_base_src_class_init (CrvBaseSrcClass *klass)
{
  parent_class = g_type_class_peek_parent (klass);
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  object_class->dispose = crv_base_src_dispose;
  object_class->finalize = crv_base_src_finalize;
  element_class->change_state = src_change_state;
  element_class->send_event = src_element_send_event;
  element_class->query = src_element_query;
  /* A subclass's class_init runs later and can replace these. fixate, negotiate, event and query
     are called without a NULL test, so they may be replaced but not cleared. */
  klass->get_caps = default_get_caps;
  klass->fixate = default_fixate;
  klass->negotiate = default_negotiate;
  klass->event = default_event;
  klass->query = default_query;
}

static void
crv_base_src_init (GTypeInstance *instance, gpointer g_class)
{
  CrvBaseSrc *src = (CrvBaseSrc *) instance;
  src->priv = g_new0 (CrvBaseSrcPrivate, 1);
  g_mutex_init (&src->priv->lock);
  g_cond_init (&src->priv->cond);
  /* No limit on the number of buffers unless one is set. */
  src->priv->num_buffers = -1;
  crv_segment_init (&src->segment, CRV_FORMAT_BYTES);
  /* The real type's class is passed on, because the instance's class pointer still names this base
     class during its init. */
  src->srcpad = _crv_element_add_template_pad (CRV_ELEMENT (src), g_class, "src", CRV_PAD_SRC);
  crv_pad_set_event_function (src->srcpad, src_pad_event);
  crv_pad_set_query_function (src->srcpad, src_pad_query);
  CRV_OBJECT_FLAG_SET (src, CRV_ELEMENT_FLAG_SOURCE);
}
