/* CrvBaseSink: sinks that preroll and sync to the clock. */
#include "crvruntime-private.h"

/* Takes buffers on a sink pad, holds the first one until the element plays, waits for each
   buffer's time on the clock and hands it to the subclass to render. The streaming thread goes
   from sink_chain through preroll_and_wait and wait_clock to the render hook, and EOS takes the
   same preroll step without a buffer. State changes and flush events come from other threads: they
   set flags under the lock and end the streaming thread's waits, after which it reads the flags
   again. Hooks, messages and clock waits run with the lock released, so flags can change
   meanwhile. Position queries combine the segment, the clock and the last buffer's end. */
struct _CrvBaseSinkPrivate {
  GMutex lock; /* guards everything below; the streaming thread waits on cond */
  GCond cond;
  gboolean sync;
  /* Read on READY to PAUSED, where it decides whether that change is reported as ASYNC or as
     SUCCESS. */
  gboolean async;
  gboolean playing;
  gboolean flushing;
  /* Set as the first item after a start, pause or flush is taken; a pause after EOS leaves it set. */
  gboolean prerolled;
  gboolean reprerolling; /* prerolling again after a flush */
  gboolean eos;
  gboolean have_segment;
  CrvClockID clock_id; /* the wait in progress */
  CrvSegment segment;
  CrvClockTime latency;
  CrvClockTime last_position; /* stream time of the last buffer's end */
  CrvClockTime seek_position; /* a flushing seek's target, until its flush stops */
};

CRV_DEFINE_BASE_ELEMENT_TYPE (CrvBaseSink, crv_base_sink)

#define DEFINE_FLAG_ACCESSORS(setter, getter, field) \
  void setter (CrvBaseSink *sink, gboolean value) \
  { \
    g_mutex_lock (&sink->priv->lock); \
    sink->priv->field = value; \
    g_mutex_unlock (&sink->priv->lock); \
  } \
  gboolean getter (CrvBaseSink *sink) \
  { \
    g_mutex_lock (&sink->priv->lock); \
    gboolean value = sink->priv->field; \
    g_mutex_unlock (&sink->priv->lock); \
    return value; \
  }

DEFINE_FLAG_ACCESSORS (crv_base_sink_set_sync, crv_base_sink_get_sync, sync)
DEFINE_FLAG_ACCESSORS (crv_base_sink_set_async_enabled, crv_base_sink_is_async_enabled, async)

CrvClockTime
crv_base_sink_get_latency (CrvBaseSink *sink)
{
  /* The value of the last LATENCY event sent to this element, or 0 before one. */
  g_mutex_lock (&sink->priv->lock);
  CrvClockTime latency = sink->priv->latency;
  g_mutex_unlock (&sink->priv->lock);
  return latency;
}

/* Ends every wait of the streaming thread (called with lock held). */
static void
wake_locked (CrvBaseSinkPrivate *priv)
{
  /* The thread may be in a clock wait or waiting on cond, so both are ended. clock_id is set only
     while a clock wait is being made or is under way. */
  if (priv->clock_id)
    crv_clock_id_unschedule (priv->clock_id);
  g_cond_broadcast (&priv->cond);
}

/* The sink's asynchronous step is done: its state change is posted and
 * the bin told, from the streaming thread with no lock held. Going on to
 * a further target is the pipeline's state thread's work: the sink's state
 * lock may be held by a thread that waits for this one. */
static void
commit_preroll (CrvBaseSink *sink, gboolean after_flush)
{
  /* The pending change is read under the object lock, which is released before the commit and the
     message. A preroll that follows a plain pause has neither a pending change nor a flush behind
     it and so announces nothing. */
  CrvElement *element = CRV_ELEMENT (sink);
  CRV_OBJECT_LOCK (element);
  gboolean waiting = element->last_return == CRV_STATE_CHANGE_ASYNC && element->pending_state != CRV_STATE_VOID_PENDING;
  CRV_OBJECT_UNLOCK (element);
  if (!waiting && !after_flush)
    return;
  if (waiting)
    _crv_element_commit_async (element);
  /* Posted after the state is committed, so whoever receives it finds the change already made.
     After a flush it is posted even with no change pending. */
  crv_element_post_message (element, crv_message_new_async_done (CRV_OBJECT (element), CRV_CLOCK_TIME_NONE));
}

/* Prerolls on the first item, then blocks while PAUSED; FALSE when
 * flushing. Called with lock held. */
static gboolean
preroll_and_wait (CrvBaseSink *sink, CrvBuffer *buffer)
{
  CrvBaseSinkPrivate *priv = sink->priv;
  if (!priv->prerolled) {
    /* Set before the lock is released: a pause or flush that clears it during the preroll hook
       must not be overwritten afterwards. */
    priv->prerolled = TRUE;
    /* Taken and cleared together, so one flush leads to one announcement. */
    gboolean after_flush = priv->reprerolling;
    priv->reprerolling = FALSE;
    g_mutex_unlock (&priv->lock);
    CrvBaseSinkClass *klass = CRV_BASE_SINK_GET_CLASS (sink);
    /* EOS comes here with no buffer; the hook is then skipped, but the state change is still
       completed. */
    if (buffer && klass->preroll)
      klass->preroll (sink, buffer);
    commit_preroll (sink, after_flush);
    g_mutex_lock (&priv->lock);
  }
  /* Tested in a loop, since cond can wake without cause and since both flags may have changed
     while the lock was released above. */
  while (!priv->playing && !priv->flushing)
    g_cond_wait (&priv->cond, &priv->lock);
  return !priv->flushing;
}

/* Waits on the clock until the running time of pts; FALSE when a flush
 * ended the wait, TRUE with *repeat when a pause did. Called with lock
 * held. */
static gboolean
wait_clock (CrvBaseSink *sink, CrvClockTime pts, gboolean *repeat)
{
  CrvBaseSinkPrivate *priv = sink->priv;
  *repeat = FALSE;
  /* A buffer without a timestamp, or a sink with sync off, is rendered as soon as the element
     plays. */
  if (!CRV_CLOCK_TIME_IS_VALID (pts) || !priv->sync)
    return TRUE;
  CrvClockTime running = crv_segment_to_running_time (&priv->segment, CRV_FORMAT_TIME, pts);
  if (!CRV_CLOCK_TIME_IS_VALID (running))
    return TRUE;
  /* The element's accessors are called without our lock; what may have changed meanwhile is tested
     again below. */
  g_mutex_unlock (&priv->lock);
  CrvClock *clock = crv_element_get_clock (CRV_ELEMENT (sink));
  CrvClockTime base = crv_element_get_base_time (CRV_ELEMENT (sink));
  g_mutex_lock (&priv->lock);
  if (clock == NULL)
    return TRUE;
  /* The deadline is in clock time: base time 10 s, running time 2 s and latency 0.2 s give 12.2 s. */
  priv->clock_id = crv_clock_new_single_shot_id (clock, base + running + priv->latency);
  crv_object_unref (clock);
  CrvClockID id = priv->clock_id;
  /* A pause or flush during the unlocked stretch above found no clock_id to unschedule. Without
     this test the wait would run its full length despite it. */
  if (priv->flushing || !priv->playing)
    crv_clock_id_unschedule (id);
  /* The wait holds no lock, so that wake_locked's callers can get in and end it. The local id
     keeps its reference until the wait is over. */
  g_mutex_unlock (&priv->lock);
  CrvClockReturn ret = crv_clock_id_wait (id, NULL);
  g_mutex_lock (&priv->lock);
  /* Cleared under the lock before the reference is dropped, so wake_locked cannot reach an id that
     is gone. */
  priv->clock_id = NULL;
  crv_clock_id_unref (id);
  /* A flush takes precedence over a pause. Any other result counts as the time having come, so a
     late buffer is still rendered and not dropped. */
  if (ret == CRV_CLOCK_UNSCHEDULED) {
    if (priv->flushing)
      return FALSE;
    *repeat = TRUE; /* paused: wait for PLAYING again, then for the time */
  }
  return TRUE;
}

/* Owns buffer and releases it on both ways out. The result is the render hook's, or FLUSHING when
   a flush or a stop ended the wait. */
static CrvFlowReturn
sink_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvBaseSink *sink = CRV_BASE_SINK (parent);
  CrvBaseSinkPrivate *priv = sink->priv;
  g_mutex_lock (&priv->lock);
  /* A pause during the clock wait brings the same buffer round again: it is prerolled once more,
     held until PLAYING and then given a new deadline from the base time of that moment. */
  for (;;) {
    gboolean repeat = FALSE;
    if (priv->flushing || !preroll_and_wait (sink, buffer) || !wait_clock (sink, buffer->pts, &repeat)) {
      g_mutex_unlock (&priv->lock);
      crv_buffer_unref (buffer);
      return CRV_FLOW_FLUSHING;
    }
    if (!repeat)
      break;
  }
  /* Playing backwards, a buffer ends where it starts. */
  if (CRV_CLOCK_TIME_IS_VALID (buffer->pts))
    priv->last_position = buffer->pts
        + (priv->segment.rate >= 0 && CRV_CLOCK_TIME_IS_VALID (buffer->duration) ? buffer->duration : 0);
  /* last_position is already moved on at this point: a pts of 2 s with a duration of 40 ms gives
     2.04 s forwards and 2 s backwards. The lock is released because render may take long, and
     state changes and queries need it. */
  g_mutex_unlock (&priv->lock);
  CrvBaseSinkClass *klass = CRV_BASE_SINK_GET_CLASS (sink);
  CrvFlowReturn ret = klass->render ? klass->render (sink, buffer) : CRV_FLOW_OK;
  crv_buffer_unref (buffer);
  return ret;
}

/* EOS prerolls too, and is posted once the sink plays. */
static gboolean
handle_eos (CrvBaseSink *sink)
{
  CrvBaseSinkPrivate *priv = sink->priv;
  g_mutex_lock (&priv->lock);
  /* Set before the wait: from here on a pause leaves the sink prerolled, and position queries use
     last_position in place of the clock. */
  priv->eos = TRUE;
  gboolean go = preroll_and_wait (sink, NULL);
  g_mutex_unlock (&priv->lock);
  /* A flush or a stop during the wait drops the EOS without a message. */
  if (go)
    crv_element_post_message (CRV_ELEMENT (sink), crv_message_new_eos (CRV_OBJECT (sink)));
  return go;
}

/* The base class's share of each event. The event still belongs to sink_pad_event, which releases
   it afterwards. */
static gboolean
handle_event (CrvBaseSink *sink, CrvEvent *event)
{
  CrvBaseSinkPrivate *priv = sink->priv;
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_FLUSH_START:
      /* The streaming thread may be blocked in this sink, so the flag and the wake-up are what let
         its sink_chain return FLUSHING. */
      g_mutex_lock (&priv->lock);
      priv->flushing = TRUE;
      wake_locked (priv);
      g_mutex_unlock (&priv->lock);
      return TRUE;
    case CRV_EVENT_FLUSH_STOP:
      g_mutex_lock (&priv->lock);
      priv->flushing = FALSE;
      priv->eos = FALSE;
      /* The next buffer prerolls the sink again. */
      priv->reprerolling = priv->reprerolling || priv->prerolled;
      /* reprerolling stays set through a second flush that comes before any buffer, when prerolled
         is already FALSE. A sink flushed before its first preroll keeps it FALSE and relies on its
         pending state change. */
      priv->prerolled = FALSE;
      /* until the new segment comes, the stream stands where it was sent */
      priv->last_position = CRV_CLOCK_TIME_IS_VALID (priv->seek_position) ? priv->seek_position : 0;
      /* Used up by this flush, so a later one that no seek caused starts again from 0. */
      priv->seek_position = CRV_CLOCK_TIME_NONE;
      /* have_segment is left alone: position queries are still answered, from last_position,
         because prerolled is now FALSE. */
      crv_segment_init (&priv->segment, CRV_FORMAT_TIME);
      g_mutex_unlock (&priv->lock);
      return TRUE;
    case CRV_EVENT_CAPS: {
      CrvBaseSinkClass *klass = CRV_BASE_SINK_GET_CLASS (sink);
      CrvCaps *caps = NULL;
      crv_event_parse_caps (event, &caps);
      return klass->set_caps == NULL || klass->set_caps (sink, caps);
    }
    case CRV_EVENT_SEGMENT: {
      const CrvSegment *segment;
      crv_event_parse_segment (event, &segment);
      g_mutex_lock (&priv->lock);
      priv->segment = *segment;
      priv->have_segment = TRUE;
      /* The position until the first buffer is shown: playback backwards begins at stop, so a
         segment from 3 s to 8 s gives 8 s there and 3 s forwards. Other formats leave it
         unchanged. */
      if (segment->format == CRV_FORMAT_TIME)
        priv->last_position = segment->rate >= 0 ? segment->start : segment->stop;
      g_mutex_unlock (&priv->lock);
      return TRUE;
    }
    case CRV_EVENT_TAG: {
      CrvTagList *tags = NULL;
      crv_event_parse_tag (event, &tags);
      /* The message gets a copy, as the list parsed here came out of the event. */
      crv_element_post_message (CRV_ELEMENT (sink), crv_message_new_tag (CRV_OBJECT (sink), crv_tag_list_copy (tags)));
      return TRUE;
    }
    case CRV_EVENT_TOC: {
      CrvToc *toc = NULL;
      gboolean updated = FALSE;
      crv_event_parse_toc (event, &toc, &updated);
      crv_element_post_message (CRV_ELEMENT (sink), crv_message_new_toc (CRV_OBJECT (sink), toc, updated));
      return TRUE;
    }
    case CRV_EVENT_EOS:
      /* Blocks the streaming thread until the sink plays or is flushed. */
      return handle_eos (sink);
    default:
      return TRUE;
  }
}

/* The subclass sees the event first, and a FALSE from it keeps handle_event from running. A hook
   that returns FALSE for FLUSH_START therefore also keeps the waits from being ended. */
static gboolean
sink_pad_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) pad;
  CrvBaseSink *sink = CRV_BASE_SINK (parent);
  CrvBaseSinkClass *klass = CRV_BASE_SINK_GET_CLASS (sink);
  gboolean ok = (klass->event == NULL || klass->event (sink, event)) && handle_event (sink, event);
  crv_event_unref (event);
  return ok;
}

/* Where a flushing seek in time puts the stream; none for any other. */
static CrvClockTime
flushing_seek_target (CrvEvent *event)
{
  /* Forwards the target is start, with negative values raised to 0; backwards it is stop. Rate 1
     with start 5 s gives 5 s, rate -1 with stop 9 s gives 9 s, and a negative stop gives none. */
  gdouble rate;
  CrvFormat format;
  CrvSeekFlags flags;
  CrvSeekType start_type, stop_type;
  gint64 start, stop;
  crv_event_parse_seek (event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (format != CRV_FORMAT_TIME || !(flags & CRV_SEEK_FLAG_FLUSH))
    return CRV_CLOCK_TIME_NONE;
  if (rate >= 0 && start_type == CRV_SEEK_TYPE_SET)
    return (CrvClockTime) MAX (start, 0);
  if (rate < 0 && stop_type == CRV_SEEK_TYPE_SET && stop >= 0)
    return (CrvClockTime) stop;
  return CRV_CLOCK_TIME_NONE;
}

static void
set_seek_position (CrvBaseSink *sink, CrvClockTime position)
{
  g_mutex_lock (&sink->priv->lock);
  sink->priv->seek_position = position;
  g_mutex_unlock (&sink->priv->lock);
}

static gboolean
sink_element_send_event (CrvElement *element, CrvEvent *event)
{
  CrvBaseSink *sink = CRV_BASE_SINK (element);
  /* Kept for the deadlines in wait_clock, then sent on upstream like any other event. */
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_LATENCY) {
    CrvClockTime latency = 0;
    crv_event_parse_latency (event, &latency);
    g_mutex_lock (&sink->priv->lock);
    sink->priv->latency = latency;
    g_mutex_unlock (&sink->priv->lock);
  }
  gboolean seek = CRV_EVENT_TYPE (event) == CRV_EVENT_SEEK;
  /* Stored before the push, because the seek's FLUSH_STOP can come back to this sink while the
     push is still running. The event is also given away by the push, so it has to be read first. */
  if (seek)
    set_seek_position (sink, flushing_seek_target (event));
  gboolean ok = crv_pad_push_event (sink->sinkpad, event);
  /* A refused seek must not leave its target for a later, unrelated flush to pick up. */
  if (seek && !ok)
    set_seek_position (sink, CRV_CLOCK_TIME_NONE);
  return ok;
}

/* The position is the running clock mapped into the segment while
 * playing in sync, else the end of the last buffer shown; none before a
 * segment arrived. */
static gboolean
sink_position (CrvBaseSink *sink, CrvQuery *query)
{
  CrvBaseSinkPrivate *priv = sink->priv;
  CrvFormat format;
  crv_query_parse_position (query, &format, NULL);
  if (format != CRV_FORMAT_TIME)
    return FALSE;
  /* A consistent copy is taken under the lock, so that the clock can be asked without holding it. */
  g_mutex_lock (&priv->lock);
  CrvSegment segment = priv->segment;
  gboolean have_segment = priv->have_segment;
  gboolean from_clock = priv->playing && priv->sync && priv->prerolled && !priv->eos;
  CrvClockTime position = priv->last_position;
  g_mutex_unlock (&priv->lock);
  if (!have_segment)
    return FALSE;
  if (from_clock && segment.format == CRV_FORMAT_TIME) {
    CrvClockTime running = crv_element_get_current_running_time (CRV_ELEMENT (sink));
    /* Before the segment's base the clock says nothing about this segment, and last_position
       stands. */
    if (CRV_CLOCK_TIME_IS_VALID (running) && running >= segment.base) {
      gdouble rate = segment.rate == 0 ? 1.0 : segment.rate;
      /* With base 10 s and running time 12 s, rate 2 gives an offset of 4 s: 34 s from a start of
         30 s. At rate -2 and a stop of 60 s it is 56 s. */
      gint64 offset = (gint64) ((running - segment.base) * ABS (rate));
      gint64 pos = rate > 0 ? (gint64) segment.start + offset : (gint64) segment.stop - offset;
      /* A stop of -1 is an open end and sets no upper limit. Otherwise the position is held at
         stop, since the clock runs on after the last buffer. */
      if (segment.stop != (guint64) -1)
        pos = MIN (pos, (gint64) segment.stop);
      position = (CrvClockTime) MAX (pos, (gint64) segment.start);
    }
  }
  crv_query_set_position (query, CRV_FORMAT_TIME, (gint64) position);
  return TRUE;
}

/* Returns caps that the caller has to release. A subclass's get_caps replaces the pad template
   altogether. */
static CrvCaps *
sink_caps (CrvBaseSink *sink, CrvCaps *filter)
{
  CrvBaseSinkClass *klass = CRV_BASE_SINK_GET_CLASS (sink);
  if (klass->get_caps)
    return klass->get_caps (sink, filter);
  return crv_caps_within (crv_pad_get_pad_template_caps (sink->sinkpad), filter);
}

static gboolean
default_query (CrvBaseSink *sink, CrvQuery *query)
{
  switch (CRV_QUERY_TYPE (query)) {
    case CRV_QUERY_POSITION:
      return sink_position (sink, query);
    case CRV_QUERY_CAPS: {
      CrvCaps *filter = NULL;
      crv_query_parse_caps (query, &filter);
      CrvCaps *caps = sink_caps (sink, filter);
      crv_query_set_caps_result (query, caps);
      crv_caps_unref (caps);
      return TRUE;
    }
    case CRV_QUERY_ACCEPT_CAPS: {
      CrvCaps *caps = NULL;
      crv_query_parse_accept_caps (query, &caps);
      CrvCaps *possible = sink_caps (sink, NULL);
      /* Sharing some caps with the sink is enough to be accepted; missing caps are refused. */
      crv_query_set_accept_caps_result (query, caps && crv_caps_can_intersect (caps, possible));
      crv_caps_unref (possible);
      return TRUE;
    }
    default:
      /* What the sink cannot answer itself goes upstream to the peer. */
      return crv_pad_peer_query (sink->sinkpad, query);
  }
}

static gboolean
sink_element_query (CrvElement *element, CrvQuery *query)
{
  CrvBaseSink *sink = CRV_BASE_SINK (element);
  CrvBaseSinkClass *klass = CRV_BASE_SINK_GET_CLASS (sink);
  /* FALSE from the subclass means not handled, so it need only answer the queries it changes. */
  if (klass->query && klass->query (sink, query))
    return TRUE;
  return default_query (sink, query);
}

static gboolean
sink_pad_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  (void) pad;
  return sink_element_query (CRV_ELEMENT (parent), query);
}

static CrvStateChangeResult
sink_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvBaseSink *sink = CRV_BASE_SINK (element);
  CrvBaseSinkClass *klass = CRV_BASE_SINK_GET_CLASS (sink);
  CrvBaseSinkPrivate *priv = sink->priv;
  switch (transition) {
    case CRV_STATE_CHANGE_READY_TO_PAUSED: {
      /* The subclass starts before the parent's change, and its failure leaves the flags below as
         they were. */
      if (klass->start && !klass->start (sink))
        return CRV_STATE_CHANGE_FAILURE;
      g_mutex_lock (&priv->lock);
      /* Left TRUE by the last PAUSED to READY; buffers would be refused if it were not cleared
         here. */
      priv->flushing = FALSE;
      priv->prerolled = FALSE;
      priv->reprerolling = FALSE;
      priv->eos = FALSE;
      priv->playing = FALSE;
      priv->have_segment = FALSE;
      priv->last_position = 0;
      crv_segment_init (&priv->segment, CRV_FORMAT_TIME);
      gboolean async = priv->async;
      g_mutex_unlock (&priv->lock);
      if (parent_class->change_state (element, transition) == CRV_STATE_CHANGE_FAILURE)
        return CRV_STATE_CHANGE_FAILURE;
      /* ASYNC is completed later by commit_preroll, when the first buffer or EOS arrives. */
      return async ? CRV_STATE_CHANGE_ASYNC : CRV_STATE_CHANGE_SUCCESS;
    }
    case CRV_STATE_CHANGE_PAUSED_TO_PLAYING:
      g_mutex_lock (&priv->lock);
      priv->playing = TRUE;
      /* Releases the thread held in preroll_and_wait, which then goes on to the clock. */
      g_cond_broadcast (&priv->cond);
      g_mutex_unlock (&priv->lock);
      return CRV_STATE_CHANGE_SUCCESS;
    case CRV_STATE_CHANGE_PLAYING_TO_PAUSED:
      /* After EOS prerolled is kept, since handle_eos is the last item of the stream and nothing
         more may come to preroll the sink. */
      g_mutex_lock (&priv->lock);
      priv->playing = FALSE;
      /* The next buffer is handed to preroll again. */
      if (!priv->eos)
        priv->prerolled = FALSE;
      wake_locked (priv); /* a clock wait starts over once playing */
      g_mutex_unlock (&priv->lock);
      return CRV_STATE_CHANGE_SUCCESS;
    case CRV_STATE_CHANGE_PAUSED_TO_READY:
      /* The waits are ended before the parent's change and the stop hook, so the streaming thread
         is not left blocked here. flushing stays TRUE, and buffers that still come are refused. */
      g_mutex_lock (&priv->lock);
      priv->flushing = TRUE;
      priv->playing = FALSE;
      wake_locked (priv);
      g_mutex_unlock (&priv->lock);
      parent_class->change_state (element, transition);
      if (klass->stop)
        klass->stop (sink);
      return CRV_STATE_CHANGE_SUCCESS;
    default:
      return parent_class->change_state (element, transition);
  }
}

static void
crv_base_sink_finalize (GObject *object)
{
  CrvBaseSinkPrivate *priv = CRV_BASE_SINK (object)->priv;
  /* priv is a separate allocation and not part of the instance, so its lock, cond and memory are
     released by hand. */
  g_mutex_clear (&priv->lock);
  g_cond_clear (&priv->cond);
  g_free (priv);
  G_OBJECT_CLASS (parent_class)->finalize (object);
}

/* No default hooks are installed, so a subclass may leave any of them NULL; they are tested before
   each call. */
static void
crv_base_sink_class_init (CrvBaseSinkClass *klass)
{
  parent_class = g_type_class_peek_parent (klass);
  G_OBJECT_CLASS (klass)->finalize = crv_base_sink_finalize;
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  element_class->change_state = sink_change_state;
  element_class->send_event = sink_element_send_event;
  element_class->query = sink_element_query;
}

static void
crv_base_sink_init (GTypeInstance *instance, gpointer g_class)
{
  CrvBaseSink *sink = (CrvBaseSink *) instance;
  /* Zeroed memory supplies the other starting values: not playing, not flushing, no segment, no
     clock wait and a latency of 0. */
  sink->priv = g_new0 (CrvBaseSinkPrivate, 1);
  g_mutex_init (&sink->priv->lock);
  g_cond_init (&sink->priv->cond);
  sink->priv->sync = TRUE;
  sink->priv->async = TRUE;
  sink->priv->seek_position = CRV_CLOCK_TIME_NONE;
  crv_segment_init (&sink->priv->segment, CRV_FORMAT_TIME);
  /* g_class is the class of the real type. The instance's own class pointer still names this base
     class while its init runs. */
  sink->sinkpad = _crv_element_add_template_pad (CRV_ELEMENT (sink), g_class, "sink", CRV_PAD_SINK);
  crv_pad_set_chain_function (sink->sinkpad, sink_chain);
  crv_pad_set_event_function (sink->sinkpad, sink_pad_event);
  crv_pad_set_query_function (sink->sinkpad, sink_pad_query);
  CRV_OBJECT_FLAG_SET (sink, CRV_ELEMENT_FLAG_SINK);
}
