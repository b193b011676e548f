/* fakesink: a sink that drops every buffer, with or without clock sync,
 * ending the stream after num-buffers of them. */
#include "coreelements.h"

typedef struct {
  CrvBaseSink parent;
  /* settings, with the object lock */
  gboolean silent;
  gint num_buffers;
  gboolean signal_handoffs;
  gboolean dump;
  gchar *last_message;
  /* with the sink pad's stream lock */
  guint rendered;
} CrvFakeSink;

typedef CrvBaseSinkClass CrvFakeSinkClass;

G_DEFINE_TYPE (CrvFakeSink, crv_fake_sink, CRV_TYPE_BASE_SINK)

#define FAKE_SINK(obj) ((CrvFakeSink *) (obj))

enum {
  PROP_0, PROP_SILENT, PROP_SYNC, PROP_ASYNC, PROP_NUM_BUFFERS, PROP_SIGNAL_HANDOFFS, PROP_DUMP,
  PROP_LAST_MESSAGE, N_PROPS
};
enum { SIGNAL_HANDOFF, N_SIGNALS };
static guint signals[N_SIGNALS];
static GParamSpec *props[N_PROPS];

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static void
fake_sink_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvFakeSink *self = FAKE_SINK (object);
  switch (prop_id) {
    case PROP_SYNC:
      crv_base_sink_set_sync (CRV_BASE_SINK (self), g_value_get_boolean (value));
      return;
    case PROP_ASYNC:
      crv_base_sink_set_async_enabled (CRV_BASE_SINK (self), g_value_get_boolean (value));
      return;
    default:
      break;
  }
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_SILENT: self->silent = g_value_get_boolean (value); break;
    case PROP_NUM_BUFFERS: self->num_buffers = g_value_get_int (value); break;
    case PROP_SIGNAL_HANDOFFS: self->signal_handoffs = g_value_get_boolean (value); break;
    case PROP_DUMP: self->dump = g_value_get_boolean (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static void
fake_sink_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvFakeSink *self = FAKE_SINK (object);
  switch (prop_id) {
    case PROP_SYNC:
      g_value_set_boolean (value, crv_base_sink_get_sync (CRV_BASE_SINK (self)));
      return;
    case PROP_ASYNC:
      g_value_set_boolean (value, crv_base_sink_is_async_enabled (CRV_BASE_SINK (self)));
      return;
    default:
      break;
  }
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_SILENT: g_value_set_boolean (value, self->silent); break;
    case PROP_NUM_BUFFERS: g_value_set_int (value, self->num_buffers); break;
    case PROP_SIGNAL_HANDOFFS: g_value_set_boolean (value, self->signal_handoffs); break;
    case PROP_DUMP: g_value_set_boolean (value, self->dump); break;
    case PROP_LAST_MESSAGE: g_value_set_string (value, self->last_message); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static gboolean
fake_sink_start (CrvBaseSink *sink)
{
  FAKE_SINK (sink)->rendered = 0;
  return TRUE;
}

static CrvFlowReturn
fake_sink_render (CrvBaseSink *sink, CrvBuffer *buffer)
{
  CrvFakeSink *self = FAKE_SINK (sink);
  CRV_OBJECT_LOCK (self);
  gboolean silent = self->silent, handoff = self->signal_handoffs;
  gint limit = self->num_buffers;
  CRV_OBJECT_UNLOCK (self);
  if (!silent) {
    gchar *text = crv_core_buffer_description ("chain", CRV_ELEMENT (self), sink->sinkpad, buffer);
    CRV_OBJECT_LOCK (self);
    g_free (self->last_message);
    self->last_message = text;
    CRV_OBJECT_UNLOCK (self);
    g_object_notify_by_pspec (G_OBJECT (self), props[PROP_LAST_MESSAGE]);
  }
  if (handoff)
    g_signal_emit (self, signals[SIGNAL_HANDOFF], 0, buffer, sink->sinkpad);
  self->rendered++;
  return limit >= 0 && self->rendered >= (guint) limit ? CRV_FLOW_EOS : CRV_FLOW_OK;
}

static void
fake_sink_finalize (GObject *object)
{
  g_free (FAKE_SINK (object)->last_message);
  G_OBJECT_CLASS (crv_fake_sink_parent_class)->finalize (object);
}

static void
crv_fake_sink_class_init (CrvFakeSinkClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = fake_sink_set_property;
  object_class->get_property = fake_sink_get_property;
  object_class->finalize = fake_sink_finalize;
  klass->start = fake_sink_start;
  klass->render = fake_sink_render;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  props[PROP_SILENT] = g_param_spec_boolean ("silent", "Silent", "Don't produce last-message events", TRUE, rw);
  props[PROP_SYNC] = g_param_spec_boolean ("sync", "Sync", "Sync on the clock", FALSE, rw);
  props[PROP_ASYNC] = g_param_spec_boolean ("async", "Async", "Go asynchronously to PAUSED", TRUE, rw);
  props[PROP_NUM_BUFFERS] = g_param_spec_int ("num-buffers", "num-buffers",
      "Number of buffers to accept going EOS", -1, G_MAXINT, -1, rw);
  props[PROP_SIGNAL_HANDOFFS] = g_param_spec_boolean ("signal-handoffs", "Signal handoffs",
      "Send a signal before unreffing the buffer", FALSE, rw);
  props[PROP_DUMP] = g_param_spec_boolean ("dump", "Dump", "Dump buffer contents to stdout", FALSE, rw);
  props[PROP_LAST_MESSAGE] = g_param_spec_string ("last-message", "Last Message",
      "The message describing current status", NULL, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (object_class, N_PROPS, props);

  signals[SIGNAL_HANDOFF] = g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL,
      NULL, G_TYPE_NONE, 2, G_TYPE_POINTER, CRV_TYPE_PAD);
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &sink_template);
  crv_core_element_class_set_metadata (klass, "Fake Sink", "Sink", "Black hole for data");
}

static void
crv_fake_sink_init (CrvFakeSink *self)
{
  self->silent = TRUE;
  self->num_buffers = -1;
  crv_base_sink_set_sync (CRV_BASE_SINK (self), FALSE);
}
