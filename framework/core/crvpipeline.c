/* CrvPipeline: the top-level bin: its bus and the bookkeeping on it, the
 * state thread that completes asynchronous changes, clock selection and
 * running time across pauses, and the end of stream once every sink has it.
 *
 * The bookkeeping runs in the posting thread and only records and queues;
 * the state thread does the rest under the pipeline's state lock, so no
 * streaming thread ever carries on a state change of the pipeline. */
#include "crvruntime-private.h"

enum { PROP_0, PROP_DELAY, PROP_AUTO_FLUSH_BUS, PROP_LATENCY, N_PROPS };

typedef enum { JOB_ASYNC_DONE, JOB_QUIT } Job;

typedef struct {
  GThread *state_thread;
  GAsyncQueue *jobs; /* GINT_TO_POINTER (Job + 1) */
  GMutex lock;       /* guards the fields below */
  gboolean clock_announced;
  gboolean clock_lost;   /* a new clock is chosen at the next PLAYING */
  gboolean live;         /* PAUSED came without preroll */
  gint seek_prerolls;    /* sinks yet to preroll again after a flushing seek */
  CrvBus *own_bus;       /* back in place when a bin that held the pipeline lets it go */
} CrvPipelinePrivate;

G_DEFINE_TYPE_WITH_PRIVATE (CrvPipeline, crv_pipeline, CRV_TYPE_BIN)

#define RUN(pipeline) ((CrvPipelinePrivate *) crv_pipeline_get_instance_private (CRV_PIPELINE (pipeline)))

static void
push_job (CrvPipeline *pipeline, Job job)
{
  g_async_queue_push (RUN (pipeline)->jobs, GINT_TO_POINTER (job + 1));
}

/* Bins whose children are done complete their own step, innermost first. */
static gboolean
complete_bins (CrvElement *element)
{
  if (!CRV_IS_BIN (element)) {
    _crv_element_resume_pending (element);
    return !_crv_element_tree_is_async (element);
  }
  gboolean children_done = TRUE;
  GList *children = crv_bin_list_children (CRV_BIN (element));
  for (GList *l = children; l; l = l->next)
    children_done &= complete_bins (l->data);
  g_list_free_full (children, crv_object_unref);
  if (!children_done)
    return FALSE;
  CRV_OBJECT_LOCK (element);
  gboolean waiting = element->last_return == CRV_STATE_CHANGE_ASYNC && element->pending_state != CRV_STATE_VOID_PENDING;
  CRV_OBJECT_UNLOCK (element);
  if (waiting) {
    CRV_STATE_LOCK (element);
    crv_element_continue_state (element, CRV_STATE_CHANGE_SUCCESS);
    CRV_STATE_UNLOCK (element);
  }
  gboolean done = !_crv_element_tree_is_async (element);
  /* A bin inside tells its parent; the pipeline tells the application. */
  if (waiting && done && !CRV_IS_PIPELINE (element))
    crv_element_post_message (element, crv_message_new_async_done (CRV_OBJECT (element), CRV_CLOCK_TIME_NONE));
  return done;
}

/* The state thread holds the pipeline only while it runs a job, so the last
 * reference may go on this thread; the queue is its own, as the pipeline is
 * gone then. */
typedef struct {
  GWeakRef pipeline;
  GAsyncQueue *jobs;
} StateThread;

static void
complete_async_step (CrvPipeline *pipeline)
{
  CRV_STATE_LOCK (pipeline);
  gboolean was_async = _crv_element_tree_is_async (CRV_ELEMENT (pipeline));
  complete_bins (CRV_ELEMENT (pipeline));
  gboolean done = was_async && !_crv_element_tree_is_async (CRV_ELEMENT (pipeline));
  CRV_STATE_UNLOCK (pipeline);
  if (done)
    crv_element_post_message (CRV_ELEMENT (pipeline),
        crv_message_new_async_done (CRV_OBJECT (pipeline), CRV_CLOCK_TIME_NONE));
}

static gpointer
state_thread (gpointer data)
{
  StateThread *self = data;
  for (;;) {
    Job job = GPOINTER_TO_INT (g_async_queue_pop (self->jobs)) - 1;
    if (job == JOB_QUIT)
      break;
    /* None while it is being disposed: that sends JOB_QUIT. */
    CrvPipeline *pipeline = g_weak_ref_get (&self->pipeline);
    if (pipeline == NULL)
      continue;
    complete_async_step (pipeline);
    g_object_unref (pipeline);
  }
  g_weak_ref_clear (&self->pipeline);
  g_async_queue_unref (self->jobs);
  g_free (self);
  return NULL;
}

/* An error during an asynchronous change ends it with FAILURE, once the
 * error is on the queue, so a waiter that wakes finds it there; also when it
 * comes while the step that turns asynchronous is still under way (a source
 * that ends at once), which the step then finds failed. Only changes upward
 * wait: one going down goes on to its end, as a streaming thread may still
 * post an error while it is being stopped. */
static void
on_queued (CrvBus *bus, CrvMessageType type, gpointer data)
{
  (void) bus;
  CrvElement *pipeline = data;
  if (type != CRV_MESSAGE_ERROR)
    return;
  CRV_OBJECT_LOCK (pipeline);
  if (pipeline->pending_state != CRV_STATE_VOID_PENDING && pipeline->pending_state > pipeline->current_state
      && (pipeline->last_return == CRV_STATE_CHANGE_ASYNC || pipeline->next_state != CRV_STATE_VOID_PENDING))
    _crv_element_fail_pending_locked (pipeline);
  CRV_OBJECT_UNLOCK (pipeline);
}

static CrvBusInterceptReply
intercept (CrvBus *bus, CrvMessage *message, gpointer data)
{
  (void) bus;
  (void) data;
  return CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_ERROR ? CRV_BUS_INTERCEPT_PASS_NOTIFY : CRV_BUS_INTERCEPT_PASS;
}

/* The children's ASYNC_DONE drive the state thread and stay here; a lost
 * clock is replaced at the next PLAYING. */
static void
pipeline_handle_message (CrvBin *bin, CrvMessage *message)
{
  CrvPipeline *pipeline = CRV_PIPELINE (bin);
  switch (CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_ASYNC_DONE: {
      /* After a flushing seek the pipeline is done once every sink has
       * prerolled again; otherwise a state change may be done. */
      g_mutex_lock (&RUN (pipeline)->lock);
      gboolean seek_done = RUN (pipeline)->seek_prerolls > 0 && --RUN (pipeline)->seek_prerolls == 0;
      g_mutex_unlock (&RUN (pipeline)->lock);
      crv_message_unref (message);
      if (seek_done)
        crv_element_post_message (CRV_ELEMENT (pipeline),
            crv_message_new_async_done (CRV_OBJECT (pipeline), CRV_CLOCK_TIME_NONE));
      push_job (pipeline, JOB_ASYNC_DONE);
      return;
    }
    case CRV_MESSAGE_CLOCK_LOST: {
      CrvClock *lost = NULL;
      crv_message_parse_clock_lost (message, &lost);
      CrvClock *current = crv_element_get_clock (CRV_ELEMENT (pipeline));
      if (lost && lost == current) {
        g_mutex_lock (&RUN (pipeline)->lock);
        RUN (pipeline)->clock_lost = TRUE;
        g_mutex_unlock (&RUN (pipeline)->lock);
      }
      if (current)
        crv_object_unref (current);
      break;
    }
    default:
      break;
  }
  CRV_BIN_CLASS (crv_pipeline_parent_class)->handle_message (bin, message);
}

static void
reset_eos (CrvPipeline *pipeline)
{
  _crv_bin_reset_eos (CRV_BIN (pipeline));
}

/* ---- clock and running time --------------------------------------------------- */

/* The fixed clock, else the first clock an element inside provides, else
 * the system clock. */
static CrvClock *
choose_clock (CrvPipeline *pipeline)
{
  CRV_OBJECT_LOCK (pipeline);
  CrvClock *clock = pipeline->fixed_clock ? crv_object_ref (pipeline->fixed_clock) : NULL;
  CRV_OBJECT_UNLOCK (pipeline);
  if (clock)
    return clock;
  GList *elements = crv_bin_list_recurse (CRV_BIN (pipeline));
  for (GList *l = elements; l && !clock; l = l->next)
    clock = crv_element_provide_clock (l->data);
  g_list_free_full (elements, crv_object_unref);
  return clock ? clock : crv_system_clock_obtain ();
}

CrvClock *
crv_pipeline_get_clock (CrvPipeline *pipeline)
{
  CrvClock *clock = crv_element_get_clock (CRV_ELEMENT (pipeline));
  return clock ? clock : choose_clock (pipeline);
}

void
crv_pipeline_use_clock (CrvPipeline *pipeline, CrvClock *clock)
{
  CRV_OBJECT_LOCK (pipeline);
  crv_object_replace ((CrvObject **) &pipeline->fixed_clock, (CrvObject *) clock);
  CRV_OBJECT_FLAG_SET (pipeline, CRV_PIPELINE_FLAG_FIXED_CLOCK);
  CRV_OBJECT_UNLOCK (pipeline);
}

void
crv_pipeline_auto_clock (CrvPipeline *pipeline)
{
  CRV_OBJECT_LOCK (pipeline);
  crv_object_replace ((CrvObject **) &pipeline->fixed_clock, NULL);
  CRV_OBJECT_FLAG_UNSET (pipeline, CRV_PIPELINE_FLAG_FIXED_CLOCK);
  CRV_OBJECT_UNLOCK (pipeline);
}

/* Before the children play: the clock, announced once per run, and the
 * base time that makes the running time go on from where it paused. */
static void
start_playing (CrvPipeline *pipeline)
{
  CrvElement *element = CRV_ELEMENT (pipeline);
  g_mutex_lock (&RUN (pipeline)->lock);
  gboolean lost = RUN (pipeline)->clock_lost;
  gboolean announce = !RUN (pipeline)->clock_announced || lost;
  RUN (pipeline)->clock_announced = TRUE;
  RUN (pipeline)->clock_lost = FALSE;
  g_mutex_unlock (&RUN (pipeline)->lock);
  CrvClock *clock = lost ? NULL : crv_element_get_clock (element);
  if (clock == NULL) {
    clock = choose_clock (pipeline);
    crv_element_set_clock (element, clock);
  }
  if (announce)
    crv_element_post_message (element, crv_message_new_new_clock (CRV_OBJECT (pipeline), clock));
  CrvClockTime now = crv_clock_get_time (clock);
  CrvClockTime start = crv_element_get_start_time (element);
  crv_element_set_base_time (element, now - (CRV_CLOCK_TIME_IS_VALID (start) ? start : 0));
  crv_object_unref (clock);
}

static void
pause_running_time (CrvPipeline *pipeline)
{
  CrvClockTime running = crv_element_get_current_running_time (CRV_ELEMENT (pipeline));
  if (CRV_CLOCK_TIME_IS_VALID (running))
    crv_element_set_start_time (CRV_ELEMENT (pipeline), running);
}

static CrvStateChangeResult
pipeline_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvPipeline *pipeline = CRV_PIPELINE (element);
  CrvElementClass *bin_class = CRV_ELEMENT_CLASS (crv_pipeline_parent_class);
  switch (transition) {
    case CRV_STATE_CHANGE_NULL_TO_READY: {
      CrvBus *bus = crv_element_get_bus (element);
      crv_bus_set_flushing (bus, FALSE);
      crv_object_unref (bus);
      break;
    }
    case CRV_STATE_CHANGE_READY_TO_PAUSED:
      crv_element_set_start_time (element, 0);
      reset_eos (pipeline);
      g_mutex_lock (&RUN (pipeline)->lock);
      RUN (pipeline)->clock_announced = FALSE;
      g_mutex_unlock (&RUN (pipeline)->lock);
      break;
    case CRV_STATE_CHANGE_PAUSED_TO_PLAYING: {
      start_playing (pipeline);
      /* Live sources delay the sinks by their latency; the application
       * is told, as it may want to redistribute it later. */
      g_mutex_lock (&RUN (pipeline)->lock);
      gboolean live = RUN (pipeline)->live;
      g_mutex_unlock (&RUN (pipeline)->lock);
      if (live) {
        crv_bin_recalculate_latency (CRV_BIN (pipeline));
        crv_element_post_message (element, crv_message_new_latency (CRV_OBJECT (pipeline)));
      }
      break;
    }
    case CRV_STATE_CHANGE_PLAYING_TO_PAUSED:
      pause_running_time (pipeline);
      break;
    default:
      break;
  }
  CrvStateChangeResult ret = bin_class->change_state (element, transition);
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    g_mutex_lock (&RUN (pipeline)->lock);
    RUN (pipeline)->live = ret == CRV_STATE_CHANGE_NO_PREROLL;
    g_mutex_unlock (&RUN (pipeline)->lock);
  }
  if (transition == CRV_STATE_CHANGE_READY_TO_NULL && ret != CRV_STATE_CHANGE_FAILURE) {
    crv_element_set_clock (element, NULL);
    if (crv_pipeline_get_auto_flush_bus (pipeline)) {
      CrvBus *bus = crv_element_get_bus (element);
      crv_bus_set_flushing (bus, TRUE);
      crv_object_unref (bus);
    }
  }
  return ret;
}

/* A flushing seek starts the running time again from 0. */
static gboolean
pipeline_send_event (CrvElement *element, CrvEvent *event)
{
  CrvElementClass *bin_class = CRV_ELEMENT_CLASS (crv_pipeline_parent_class);
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_SEEK) {
    CrvSeekFlags flags = 0;
    crv_event_parse_seek (event, NULL, NULL, &flags, NULL, NULL, NULL, NULL);
    if (flags & CRV_SEEK_FLAG_FLUSH) {
      reset_eos (CRV_PIPELINE (element));
      GList *sinks = _crv_bin_list_sinks_deep (CRV_BIN (element));
      g_mutex_lock (&RUN (element)->lock);
      RUN (element)->seek_prerolls = (gint) g_list_length (sinks);
      g_mutex_unlock (&RUN (element)->lock);
      g_list_free_full (sinks, crv_object_unref);
      crv_element_set_start_time (element, 0);
      CRV_OBJECT_LOCK (element);
      gboolean playing = element->current_state == CRV_STATE_PLAYING;
      CrvClock *clock = element->clock ? crv_object_ref (element->clock) : NULL;
      CRV_OBJECT_UNLOCK (element);
      if (playing && clock)
        crv_element_set_base_time (element, crv_clock_get_time (clock));
      if (clock)
        crv_object_unref (clock);
    }
  }
  gboolean flushing_seek = FALSE;
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_SEEK) {
    CrvSeekFlags flags = 0;
    crv_event_parse_seek (event, NULL, NULL, &flags, NULL, NULL, NULL, NULL);
    flushing_seek = (flags & CRV_SEEK_FLAG_FLUSH) != 0;
  }
  gboolean ok = bin_class->send_event (element, event);
  if (flushing_seek && !ok) {
    g_mutex_lock (&RUN (element)->lock);
    RUN (element)->seek_prerolls = 0;
    g_mutex_unlock (&RUN (element)->lock);
  }
  return ok;
}

CrvBus *
crv_pipeline_get_bus (CrvPipeline *pipeline)
{
  return crv_element_get_bus (CRV_ELEMENT (pipeline));
}



static void
crv_pipeline_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvPipeline *pipeline = CRV_PIPELINE (object);
  CRV_OBJECT_LOCK (pipeline);
  switch (prop_id) {
    case PROP_DELAY: pipeline->delay = g_value_get_uint64 (value); break;
    case PROP_AUTO_FLUSH_BUS: pipeline->auto_flush_bus = g_value_get_boolean (value); break;
    case PROP_LATENCY: pipeline->latency = g_value_get_uint64 (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (pipeline);
}

static void
crv_pipeline_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvPipeline *pipeline = CRV_PIPELINE (object);
  CRV_OBJECT_LOCK (pipeline);
  switch (prop_id) {
    case PROP_DELAY: g_value_set_uint64 (value, pipeline->delay); break;
    case PROP_AUTO_FLUSH_BUS: g_value_set_boolean (value, pipeline->auto_flush_bus); break;
    case PROP_LATENCY: g_value_set_uint64 (value, pipeline->latency); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (pipeline);
}

/* Tracers may look at every pipeline of the process. */
static void
crv_pipeline_constructed (GObject *object)
{
  G_OBJECT_CLASS (crv_pipeline_parent_class)->constructed (object);
  _crv_live_pipelines_add (CRV_PIPELINE (object));
}

static void
crv_pipeline_dispose (GObject *object)
{
  CrvPipeline *pipeline = CRV_PIPELINE (object);
  CrvPipelinePrivate *run = RUN (pipeline);
  if (run->state_thread) {
    /* Streaming threads must be gone before the pipeline is. */
    if (CRV_STATE (pipeline) != CRV_STATE_NULL)
      crv_element_set_state (CRV_ELEMENT (pipeline), CRV_STATE_NULL);
    if (run->state_thread == g_thread_self ()) {
      /* The state thread let the last reference go: it cannot wait for
       * itself, and ends on its own before any job still queued. */
      g_async_queue_push_front (run->jobs, GINT_TO_POINTER (JOB_QUIT + 1));
      g_thread_unref (run->state_thread);
    } else {
      push_job (pipeline, JOB_QUIT);
      g_thread_join (run->state_thread);
    }
    run->state_thread = NULL;
    CrvBus *bus = crv_element_get_bus (CRV_ELEMENT (pipeline));
    if (bus) {
      _crv_bus_set_intercept (bus, NULL, NULL, NULL);
      crv_object_unref (bus);
    }
  }
  G_OBJECT_CLASS (crv_pipeline_parent_class)->dispose (object);
}

/* A pipeline in a bin posts on the bin's bus; taken out (the parser's
 * holder of a one-element description), it gets its own back. */
static void
crv_pipeline_set_bus (CrvElement *element, CrvBus *bus)
{
  CRV_ELEMENT_CLASS (crv_pipeline_parent_class)->set_bus (element, bus ? bus : RUN (element)->own_bus);
}

static void
crv_pipeline_finalize (GObject *object)
{
  CrvPipelinePrivate *run = RUN (object);
  g_clear_pointer (&run->own_bus, crv_object_unref);
  g_async_queue_unref (run->jobs);
  g_mutex_clear (&run->lock);
  G_OBJECT_CLASS (crv_pipeline_parent_class)->finalize (object);
}

static void
crv_pipeline_class_init (CrvPipelineClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_pipeline_set_property;
  gobject_class->get_property = crv_pipeline_get_property;
  gobject_class->constructed = crv_pipeline_constructed;
  gobject_class->dispose = crv_pipeline_dispose;
  gobject_class->finalize = crv_pipeline_finalize;

  g_object_class_install_property (gobject_class, PROP_DELAY,
      g_param_spec_uint64 ("delay", "Delay", "Expected delay needed for elements to spin up to PLAYING in nanoseconds",
          0, G_MAXUINT64, 0, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (gobject_class, PROP_AUTO_FLUSH_BUS,
      g_param_spec_boolean ("auto-flush-bus", "Auto Flush Bus",
          "Automatically flush the bus when the pipeline goes to the NULL state", TRUE,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (gobject_class, PROP_LATENCY,
      g_param_spec_uint64 ("latency", "Latency", "Latency to configure on the pipeline",
          0, G_MAXUINT64, CRV_CLOCK_TIME_NONE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Pipeline object", "Generic/Bin",
      "Complete pipeline object", "Corvane maintainers");

  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  element_class->change_state = pipeline_change_state;
  element_class->send_event = pipeline_send_event;
  element_class->set_bus = crv_pipeline_set_bus;
  CRV_BIN_CLASS (klass)->handle_message = pipeline_handle_message;
}

static void
crv_pipeline_init (CrvPipeline *pipeline)
{
  pipeline->auto_flush_bus = TRUE;
  pipeline->delay = 0;
  pipeline->latency = CRV_CLOCK_TIME_NONE;
  pipeline->stream_time = 0;
  CrvPipelinePrivate *run = RUN (pipeline);
  g_mutex_init (&run->lock);
  run->jobs = g_async_queue_new ();
  CrvBus *bus = crv_bus_new ();
  _crv_bus_set_intercept (bus, intercept, on_queued, pipeline);
  run->own_bus = bus;
  crv_element_set_bus (CRV_ELEMENT (pipeline), bus);
  StateThread *thread = g_new (StateThread, 1);
  g_weak_ref_init (&thread->pipeline, pipeline);
  thread->jobs = g_async_queue_ref (run->jobs);
  run->state_thread = g_thread_new ("crvstate", state_thread, thread);
}

void
crv_pipeline_set_auto_flush_bus (CrvPipeline *pipeline, gboolean auto_flush)
{
  g_return_if_fail (CRV_IS_PIPELINE (pipeline));
  g_object_set (pipeline, "auto-flush-bus", auto_flush, NULL);
}

gboolean
crv_pipeline_get_auto_flush_bus (CrvPipeline *pipeline)
{
  g_return_val_if_fail (CRV_IS_PIPELINE (pipeline), FALSE);
  CRV_OBJECT_LOCK (pipeline);
  gboolean auto_flush = pipeline->auto_flush_bus;
  CRV_OBJECT_UNLOCK (pipeline);
  return auto_flush;
}

CrvElement *
crv_pipeline_new (const gchar *name)
{
  return crv_element_factory_make ("pipeline", name);
}
