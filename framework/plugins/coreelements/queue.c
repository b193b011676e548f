/* queue: hands buffers and serialized events to a streaming thread of its
 * own on the source pad, so that what follows it (another branch of a tee,
 * for one) runs apart from what feeds it. What downstream answers comes
 * back upstream at the next buffer. */
#include "coreelements.h"

typedef enum { CRV_QUEUE_NO_LEAK = 0, CRV_QUEUE_LEAK_UPSTREAM = 1, CRV_QUEUE_LEAK_DOWNSTREAM = 2 } CrvQueueLeaky;

typedef struct {
  CrvElement parent;
  /* Both pads are borrowed pointers, valid until dispose clears them. */
  CrvPad *sinkpad;
  CrvPad *srcpad;
  /* settings, with the object lock */
  guint max_size_buffers;
  guint max_size_bytes;
  guint64 max_size_time;
  gint leaky; /* CrvQueueLeaky */
  gboolean silent;
  /* the queue itself, with lock; the loop waits on cond */
  GMutex lock;
  /* One condition serves two kinds of waiter, the loop short of items and a feeder short of room.
     That is why it is broadcast: a single signal could wake the wrong one. */
  GCond cond;
  GQueue items; /* buffers and serialized events */
  /* Counts the buffers in items but not the events, and is what the limit is compared with. Code
     that adds or removes a buffer adjusts it under the same lock. */
  guint buffers;
  /* TRUE from flush until start_loop. While it is set, buffers and serialized events are refused
     and the loop pauses instead of waiting. */
  gboolean flushing;
  /* CRV_FLOW_OK while data flows; otherwise the answer that ended the flow, kept until start_loop
     resets it. */
  CrvFlowReturn srcresult;
} CrvQueue;

typedef CrvElementClass CrvQueueClass;

G_DEFINE_TYPE (CrvQueue, crv_queue, CRV_TYPE_ELEMENT)

#define QUEUE(obj) ((CrvQueue *) (obj))
#define FIELD(name) G_STRUCT_OFFSET (CrvQueue, name)

enum {
  PROP_0, PROP_MAX_SIZE_BUFFERS, PROP_MAX_SIZE_BYTES, PROP_MAX_SIZE_TIME, PROP_LEAKY, PROP_CURRENT_LEVEL_BUFFERS,
  PROP_SILENT
};
/* Kept for notifying by spec. No field is bound to this property; queue_get_property reads the
   count itself. */
static GParamSpec *current_level;

static GType
queue_leaky_get_type (void)
{
  static gsize type = 0;
  static const GEnumValue values[] = {
    { CRV_QUEUE_NO_LEAK, "Not Leaky", "no" },
    { CRV_QUEUE_LEAK_UPSTREAM, "Leaky on upstream (new buffers)", "upstream" },
    { CRV_QUEUE_LEAK_DOWNSTREAM, "Leaky on downstream (old buffers)", "downstream" },
    { 0, NULL, NULL }
  };
  /* The first caller registers the type while other threads wait here for the finished value. */
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_enum_register_static ("CrvQueueLeaky", values));
  return type;
}

/* The level is the queue's own count. */
static void
queue_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvQueue *self = QUEUE (object);
  if (prop_id != PROP_CURRENT_LEVEL_BUFFERS) {
    crv_core_element_get_property (object, prop_id, value, pspec);
    return;
  }
  g_mutex_lock (&self->lock);
  g_value_set_uint (value, self->buffers);
  g_mutex_unlock (&self->lock);
}

/* Drops events as well as buffers. Needs lock held, except in finalize, where nobody else can
   reach the queue any more. */
static void
clear_locked (CrvQueue *self)
{
  CrvMiniObject *item;
  while ((item = g_queue_pop_head (&self->items)))
    crv_mini_object_unref (item);
  self->buffers = 0;
}

/* Drops the oldest buffer to make room. Called with lock held. */
static void
leak_oldest_locked (CrvQueue *self)
{
  /* Events ahead of the oldest buffer are stepped over and kept: from [event, A, B] only A goes. */
  for (GList *l = self->items.head; l; l = l->next)
    if (CRV_MINI_OBJECT_TYPE (l->data) == CRV_TYPE_BUFFER) {
      crv_mini_object_unref (l->data);
      g_queue_delete_link (&self->items, l);
      self->buffers--;
      return;
    }
}

/* Uses up the caller's reference in each case, whether the buffer is queued, dropped or refused.
   Blocks the feeding thread while the queue is full and does not leak. */
static CrvFlowReturn
queue_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvQueue *self = QUEUE (parent);
  CRV_OBJECT_LOCK (self);
  /* Copied first, so the object lock is not held during a wait. A change made while a feeder waits
     counts from the next buffer. */
  guint limit = self->max_size_buffers;
  CrvQueueLeaky leaky = (CrvQueueLeaky) self->leaky;
  CRV_OBJECT_UNLOCK (self);
  g_mutex_lock (&self->lock);
  /* Tested again after each wake, as the broadcast may have been meant for the loop. A limit of 0
     never blocks or leaks. Leaking downstream with 200 queued and the limit lowered to 50, this
     drops 151 buffers to reach 49, and the new one makes 50. */
  while (limit > 0 && self->buffers >= limit && !self->flushing && self->srcresult == CRV_FLOW_OK) {
    if (leaky == CRV_QUEUE_LEAK_UPSTREAM) {
      g_mutex_unlock (&self->lock);
      crv_buffer_unref (buffer);
      /* Upstream is told OK although the buffer is gone, so it carries on as if nothing was lost. */
      return CRV_FLOW_OK;
    }
    if (leaky == CRV_QUEUE_LEAK_DOWNSTREAM)
      leak_oldest_locked (self);
    else
      g_cond_wait (&self->cond, &self->lock);
  }
  CrvFlowReturn ret = self->flushing ? CRV_FLOW_FLUSHING : self->srcresult;
  if (ret == CRV_FLOW_OK) {
    g_queue_push_tail (&self->items, buffer);
    self->buffers++;
    g_cond_broadcast (&self->cond);
    /* The queue owns the buffer now; a buffer still set below was refused and has to be released. */
    buffer = NULL;
  }
  /* Released before the notification: a handler that reads current-level-buffers takes this same
     lock in queue_get_property and would hang. */
  g_mutex_unlock (&self->lock);
  if (buffer)
    crv_buffer_unref (buffer);
  else
    g_object_notify_by_pspec (G_OBJECT (self), current_level);
  return ret;
}

/* Keeps what downstream answered, for the next buffer from upstream. After
 * an early end what is queued is dropped, up to an end of stream already
 * queued: that one still goes out, so the sinks end. */
static void
note_result (CrvQueue *self, CrvFlowReturn ret)
{
  g_mutex_lock (&self->lock);
  self->srcresult = ret;
  gboolean eos_queued = FALSE;
  /* With [A, event, EOS] queued, A and the event are dropped and EOS stays. The task is then not
     paused, so the next run of the loop pushes EOS and comes back here with nothing left to drop. */
  while (ret == CRV_FLOW_EOS && !eos_queued && !g_queue_is_empty (&self->items)) {
    CrvMiniObject *item = g_queue_peek_head (&self->items);
    eos_queued = CRV_MINI_OBJECT_TYPE (item) == CRV_TYPE_EVENT && CRV_EVENT_TYPE (item) == CRV_EVENT_EOS;
    if (!eos_queued) {
      if (CRV_MINI_OBJECT_TYPE (item) == CRV_TYPE_BUFFER)
        self->buffers--;
      crv_mini_object_unref (g_queue_pop_head (&self->items));
    }
  }
  /* Feeders waiting for room wake up, see the new result and return it upstream. */
  g_cond_broadcast (&self->cond);
  g_mutex_unlock (&self->lock);
  if (!eos_queued)
    crv_pad_pause_task (self->srcpad);
}

/* Handles one item per run; the pad's task calls it again until it is paused. The push happens
   without lock, so feeders can add items while downstream is busy. */
static void
queue_loop (gpointer data)
{
  CrvQueue *self = data;
  g_mutex_lock (&self->lock);
  while (g_queue_is_empty (&self->items) && !self->flushing)
    g_cond_wait (&self->cond, &self->lock);
  if (self->flushing) {
    g_mutex_unlock (&self->lock);
    crv_pad_pause_task (self->srcpad);
    return;
  }
  CrvMiniObject *item = g_queue_pop_head (&self->items);
  gboolean is_buffer = CRV_MINI_OBJECT_TYPE (item) == CRV_TYPE_BUFFER;
  if (is_buffer)
    self->buffers--;
  g_cond_broadcast (&self->cond);
  g_mutex_unlock (&self->lock);
  if (!is_buffer) {
    /* Read before the push, which takes the event over. */
    gboolean eos = CRV_EVENT_TYPE (item) == CRV_EVENT_EOS;
    crv_pad_push_event (self->srcpad, (CrvEvent *) item);
    /* Recording the end makes queue_chain refuse later buffers with CRV_FLOW_EOS until start_loop,
       and pauses the task. */
    if (eos)
      note_result (self, CRV_FLOW_EOS);
    return;
  }
  g_object_notify_by_pspec (G_OBJECT (self), current_level);
  CrvFlowReturn ret = crv_pad_push (self->srcpad, (CrvBuffer *) item);
  if (ret == CRV_FLOW_OK)
    return;
  note_result (self, ret);
  /* not-linked goes back upstream, where a demuxer with other streams
   * linked skips this one */
  if (ret < CRV_FLOW_EOS) {
    CRV_ELEMENT_FLOW_ERROR (self, ret);
    crv_pad_push_event (self->srcpad, crv_event_new_eos ());
  }
}

/* The flags are reset before the task starts, or the first run would still see flushing and pause
   at once. */
static void
start_loop (CrvQueue *self)
{
  g_mutex_lock (&self->lock);
  self->flushing = FALSE;
  self->srcresult = CRV_FLOW_OK;
  g_mutex_unlock (&self->lock);
  crv_pad_start_task (self->srcpad, queue_loop, self, NULL);
}

/* Wakes the loop and any waiting feeder, but does not wait for a push under way; callers pause or
   stop the task themselves afterwards. */
static void
flush (CrvQueue *self)
{
  g_mutex_lock (&self->lock);
  self->flushing = TRUE;
  clear_locked (self);
  g_cond_broadcast (&self->cond);
  g_mutex_unlock (&self->lock);
}

static gboolean
queue_sink_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvQueue *self = QUEUE (parent);
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_FLUSH_START:
      /* Sent straight on, ahead of what is queued, and before the task is paused: the loop may be
         inside a push that only a flush downstream lets return. */
      crv_pad_push_event (self->srcpad, event);
      flush (self);
      crv_pad_pause_task (self->srcpad);
      return TRUE;
    case CRV_EVENT_FLUSH_STOP:
      /* The loop's stream lock: its last run, which pauses it, is over
       * before the thread starts again. */
      CRV_PAD_STREAM_LOCK (self->srcpad);
      crv_pad_push_event (self->srcpad, event);
      start_loop (self);
      CRV_PAD_STREAM_UNLOCK (self->srcpad);
      return TRUE;
    default:
      break;
  }
  /* Only serialized events have to keep their place among the buffers; the others do not wait
     behind them. */
  if (!crv_event_is_serialized (event))
    return crv_pad_event_default (pad, parent, event);
  g_mutex_lock (&self->lock);
  CrvFlowReturn result = self->flushing ? CRV_FLOW_FLUSHING : self->srcresult;
  if (result == CRV_FLOW_OK) {
    /* There is no test of the limit here: events do not count, so one is queued even when the
       buffers have reached it. */
    g_queue_push_tail (&self->items, event);
    g_cond_broadcast (&self->cond);
  }
  g_mutex_unlock (&self->lock);
  if (result == CRV_FLOW_OK)
    return TRUE;
  /* Downstream ended the stream early: its end still reaches the sinks,
   * straight from here since the loop has stopped. */
  if (result == CRV_FLOW_EOS && CRV_EVENT_TYPE (event) == CRV_EVENT_EOS)
    return crv_pad_push_event (self->srcpad, event);
  crv_event_unref (event);
  return FALSE;
}

static CrvStateChangeResult
queue_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvQueue *self = QUEUE (element);
  /* Done before the parent class changes state, so that neither a feeder in queue_chain nor the
     loop is still asleep on cond while the element goes down. */
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY) {
    flush (self);
    crv_pad_set_flushing (self->srcpad, TRUE);
    crv_pad_stop_task (self->srcpad);
  }
  CrvStateChangeResult ret = CRV_ELEMENT_CLASS (crv_queue_parent_class)->change_state (element, transition);
  /* Only started once the parent class has made its change. After an earlier stop, flushing is
     still set up to this point and data is refused. */
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED && ret != CRV_STATE_CHANGE_FAILURE)
    start_loop (self);
  return ret;
}

static void
queue_dispose (GObject *object)
{
  CrvQueue *self = QUEUE (object);
  /* GObject may run dispose more than once; a cleared srcpad marks the work as done. The loop uses
     self, so its task must end before the rest is torn down. */
  if (self->srcpad) {
    flush (self);
    crv_pad_stop_task (self->srcpad);
  }
  self->srcpad = self->sinkpad = NULL; /* the element's pad list owns them */
  G_OBJECT_CLASS (crv_queue_parent_class)->dispose (object);
}

static void
queue_finalize (GObject *object)
{
  CrvQueue *self = QUEUE (object);
  crv_core_element_clear_properties (object);
  clear_locked (self);
  g_mutex_clear (&self->lock);
  g_cond_clear (&self->cond);
  G_OBJECT_CLASS (crv_queue_parent_class)->finalize (object);
}

static void
crv_queue_class_init (CrvQueueClass *klass)
{
  crv_core_element_class_init (klass, &crv_core_sink_template, &crv_core_src_template, "Queue", "Generic",
      "Simple data queue");
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->get_property = queue_get_property;
  object_class->dispose = queue_dispose;
  object_class->finalize = queue_finalize;
  klass->change_state = queue_change_state;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  crv_core_element_bind_property (klass, PROP_MAX_SIZE_BUFFERS, FIELD (max_size_buffers), g_param_spec_uint (
      "max-size-buffers", "Max. size (buffers)", "Max. number of buffers in the queue (0=disable)", 0, G_MAXUINT,
      200, rw | CRV_PARAM_MUTABLE_PLAYING));
  crv_core_element_bind_property (klass, PROP_MAX_SIZE_BYTES, FIELD (max_size_bytes), g_param_spec_uint (
      "max-size-bytes", "Max. size (kB)", "Max. amount of data in the queue (bytes, 0=disable)", 0, G_MAXUINT,
      10485760, rw | CRV_PARAM_MUTABLE_PLAYING));
  crv_core_element_bind_property (klass, PROP_MAX_SIZE_TIME, FIELD (max_size_time), g_param_spec_uint64 (
      "max-size-time", "Max. size (ns)", "Max. amount of data in the queue (in ns, 0=disable)", 0, G_MAXUINT64,
      1000000000, rw | CRV_PARAM_MUTABLE_PLAYING));
  crv_core_element_bind_property (klass, PROP_LEAKY, FIELD (leaky), g_param_spec_enum ("leaky", "Leaky",
      "Where the queue leaks, if at all", queue_leaky_get_type (), CRV_QUEUE_NO_LEAK, rw));
  current_level = g_param_spec_uint ("current-level-buffers", "Current level (buffers)",
      "Current number of buffers in the queue", 0, G_MAXUINT, 0, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property (object_class, PROP_CURRENT_LEVEL_BUFFERS, current_level);
  crv_core_element_bind_property (klass, PROP_SILENT, FIELD (silent),
      g_param_spec_boolean ("silent", "Silent", "Don't emit queue signals", FALSE, rw));

  GType type = G_TYPE_FROM_CLASS (klass);
  g_signal_new ("underrun", type, G_SIGNAL_RUN_FIRST, 0, NULL, NULL, NULL, G_TYPE_NONE, 0);
  g_signal_new ("overrun", type, G_SIGNAL_RUN_FIRST, 0, NULL, NULL, NULL, G_TYPE_NONE, 0);
}

static void
crv_queue_init (CrvQueue *self)
{
  /* The same defaults as in the param specs, which GObject does not write into the fields by
     itself. */
  self->max_size_buffers = 200;
  self->max_size_bytes = 10485760;
  self->max_size_time = 1000000000;
  g_mutex_init (&self->lock);
  g_cond_init (&self->cond);
  g_queue_init (&self->items);
  crv_core_element_add_pads (CRV_ELEMENT (self), &self->sinkpad, &self->srcpad);
  crv_pad_set_chain_function (self->sinkpad, queue_chain);
  crv_pad_set_event_function (self->sinkpad, queue_sink_event);
}
