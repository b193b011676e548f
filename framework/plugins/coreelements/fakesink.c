/* fakesink: a sink that drops every buffer, with or without clock sync,
 * ending the stream after num-buffers of them. */
#include "coreelements.h"

/* Swallows buffers: the base sink calls start once per run and render per buffer, and render
   updates last-message, emits handoff and counts, then returns EOS when the count reaches
   num-buffers. The settings are shared with the threads that set properties, so render copies them
   under the object lock and works on the copies. The sync and async properties have no field here;
   they are forwarded to the base sink, while the rest go through the generic crv_core_element
   accessors by field offset. */
typedef struct {
  CrvBaseSink parent;
  /* settings, with the object lock */
  gboolean silent;
  /* -1 means no limit. */
  gint num_buffers;
  gboolean signal_handoffs;
  gboolean dump;
  /* Owned by the element; render frees the old text when it stores a new one. */
  gchar *last_message;
  /* with the sink pad's stream lock */
  guint rendered;
} CrvFakeSink;

typedef CrvBaseSinkClass CrvFakeSinkClass;

G_DEFINE_TYPE (CrvFakeSink, crv_fake_sink, CRV_TYPE_BASE_SINK)

#define FAKE_SINK(obj) ((CrvFakeSink *) (obj))
#define FIELD(name) G_STRUCT_OFFSET (CrvFakeSink, name)

enum {
  /* PROP_0 takes up id 0, which GObject does not accept as a property id. */
  PROP_0, PROP_SILENT, PROP_SYNC, PROP_ASYNC, PROP_NUM_BUFFERS, PROP_SIGNAL_HANDOFFS, PROP_DUMP,
  PROP_LAST_MESSAGE, N_PROPS
};
enum { SIGNAL_HANDOFF, N_SIGNALS };
static guint signals[N_SIGNALS];
/* Kept so that render can notify by spec, without a lookup by name for every buffer. */
static GParamSpec *last_message;

/* sync and async are the base sink's own settings. */
static void
fake_sink_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvBaseSink *sink = CRV_BASE_SINK (object);
  if (prop_id == PROP_SYNC)
    crv_base_sink_set_sync (sink, g_value_get_boolean (value));
  else if (prop_id == PROP_ASYNC)
    crv_base_sink_set_async_enabled (sink, g_value_get_boolean (value));
  else
    crv_core_element_set_property (object, prop_id, value, pspec);
}

static void
fake_sink_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvBaseSink *sink = CRV_BASE_SINK (object);
  if (prop_id == PROP_SYNC)
    g_value_set_boolean (value, crv_base_sink_get_sync (sink));
  else if (prop_id == PROP_ASYNC)
    g_value_set_boolean (value, crv_base_sink_is_async_enabled (sink));
  else
    crv_core_element_get_property (object, prop_id, value, pspec);
}

static gboolean
fake_sink_start (CrvBaseSink *sink)
{
  /* Counting begins again on each start, so a restarted sink accepts num-buffers buffers once
     more. */
  FAKE_SINK (sink)->rendered = 0;
  return TRUE;
}

static CrvFlowReturn
fake_sink_render (CrvBaseSink *sink, CrvBuffer *buffer)
{
  CrvFakeSink *self = FAKE_SINK (sink);
  /* One short lock gives a consistent set of settings for this buffer; a change made meanwhile
     counts from the next one. */
  CRV_OBJECT_LOCK (self);
  gboolean silent = self->silent, handoff = self->signal_handoffs;
  gint limit = self->num_buffers;
  CRV_OBJECT_UNLOCK (self);
  if (!silent) {
    /* The text is built before the lock is taken again, so the lock covers no more than the swap
       of the two pointers. */
    gchar *text = crv_core_buffer_description ("chain", CRV_ELEMENT (self), sink->sinkpad, buffer);
    CRV_OBJECT_LOCK (self);
    g_free (self->last_message);
    self->last_message = text;
    CRV_OBJECT_UNLOCK (self);
    /* Notify handlers run inside this call and may read the property back, so the lock has to be
       released first. */
    g_object_notify_by_pspec (G_OBJECT (self), last_message);
  }
  /* Emitted without the lock for the same reason. The handler runs before the buffer is counted. */
  if (handoff)
    g_signal_emit (self, signals[SIGNAL_HANDOFF], 0, buffer, sink->sinkpad);
  self->rendered++;
  /* With num-buffers at 3, buffers 1 and 2 return OK and the third, already handled in full,
     returns EOS. The test for limit >= 0 comes first, so -1 is not cast to a huge unsigned limit. */
  return limit >= 0 && self->rendered >= (guint) limit ? CRV_FLOW_EOS : CRV_FLOW_OK;
}

static void
crv_fake_sink_class_init (CrvFakeSinkClass *klass)
{
  crv_core_element_class_init (klass, &crv_core_sink_template, NULL, "Fake Sink", "Sink", "Black hole for data");
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  /* Set after the shared class init, so that these accessors are the ones in force, and before the
     properties are installed, as GObject wants an accessor in place by then. */
  object_class->set_property = fake_sink_set_property;
  object_class->get_property = fake_sink_get_property;
  klass->start = fake_sink_start;
  klass->render = fake_sink_render;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  crv_core_element_bind_property (klass, PROP_SILENT, FIELD (silent),
      g_param_spec_boolean ("silent", "Silent", "Don't produce last-message events", TRUE, rw));
  /* Installed directly instead of bound, as there is no field whose offset could be given. */
  g_object_class_install_property (object_class, PROP_SYNC,
      g_param_spec_boolean ("sync", "Sync", "Sync on the clock", FALSE, rw));
  g_object_class_install_property (object_class, PROP_ASYNC,
      g_param_spec_boolean ("async", "Async", "Go asynchronously to PAUSED", TRUE, rw));
  crv_core_element_bind_property (klass, PROP_NUM_BUFFERS, FIELD (num_buffers), g_param_spec_int ("num-buffers",
      "num-buffers", "Number of buffers to accept going EOS", -1, G_MAXINT, -1, rw));
  crv_core_element_bind_property (klass, PROP_SIGNAL_HANDOFFS, FIELD (signal_handoffs), g_param_spec_boolean (
      "signal-handoffs", "Signal handoffs", "Send a signal before unreffing the buffer", FALSE, rw));
  crv_core_element_bind_property (klass, PROP_DUMP, FIELD (dump),
      g_param_spec_boolean ("dump", "Dump", "Dump buffer contents to stdout", FALSE, rw));
  last_message = g_param_spec_string ("last-message", "Last Message", "The message describing current status",
      NULL, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  crv_core_element_bind_property (klass, PROP_LAST_MESSAGE, FIELD (last_message), last_message);

  signals[SIGNAL_HANDOFF] = g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL,
      NULL, G_TYPE_NONE, 2, G_TYPE_POINTER, CRV_TYPE_PAD);
}

static void
crv_fake_sink_init (CrvFakeSink *self)
{
  /* GObject does not apply the defaults of specs that lack G_PARAM_CONSTRUCT, so these have to
     repeat the ones in class init. Instances start zero-filled, which covers the FALSE and NULL
     defaults. */
  self->silent = TRUE;
  self->num_buffers = -1;
  crv_base_sink_set_sync (CRV_BASE_SINK (self), FALSE);
}
