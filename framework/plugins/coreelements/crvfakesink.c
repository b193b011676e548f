/* fakesink: a sink that drops every buffer, with or without clock sync. */
#include "coreelements.h"

/* Defines the fakesink type on the shared core element structs. Class init fills this table with
   property specs, then hands it to the shared class setup with a lone sink template; instance init
   passes the same table to the shared instance setup. GObject runs class init before the first
   instance init, so the table is filled by then. */
static GParamSpec *specs[CRV_FAKE_SINK_N_PROPS];
static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

/* G_DEFINE_TYPE needs these two names and takes the instance and class sizes from them, so the
   type has no fields beyond the shared structs. */
typedef CrvCoreElement CrvFakeSink;
typedef CrvCoreElementClass CrvFakeSinkClass;
G_DEFINE_TYPE (CrvFakeSink, crv_fake_sink, CRV_TYPE_ELEMENT)

static void
crv_fake_sink_class_init (CrvFakeSinkClass *klass)
{
  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  specs[CRV_FAKE_SINK_PROP_SILENT] = g_param_spec_boolean ("silent", "Silent",
      "Don't produce last-message events", TRUE, rw);
  specs[CRV_FAKE_SINK_PROP_SYNC] = g_param_spec_boolean ("sync", "Sync", "Sync on the clock", FALSE, rw);
  specs[CRV_FAKE_SINK_PROP_ASYNC] = g_param_spec_boolean ("async", "Async",
      "Go asynchronously to PAUSED", TRUE, rw);
  specs[CRV_FAKE_SINK_PROP_NUM_BUFFERS] = g_param_spec_int ("num-buffers", "num-buffers",
      "Number of buffers to accept going EOS", -1, G_MAXINT, -1, rw);
  specs[CRV_FAKE_SINK_PROP_SIGNAL_HANDOFFS] = g_param_spec_boolean ("signal-handoffs", "Signal handoffs",
      "Send a signal before unreffing the buffer", FALSE, rw);
  specs[CRV_FAKE_SINK_PROP_DUMP] = g_param_spec_boolean ("dump", "Dump", "Dump buffer contents to stdout",
      FALSE, rw);
  specs[CRV_FAKE_SINK_PROP_LAST_MESSAGE] = g_param_spec_string ("last-message", "Last Message",
      "The message describing current status", NULL, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  crv_core_element_class_setup (klass, specs, CRV_FAKE_SINK_N_PROPS, &sink_template, NULL,
      "Fake Sink", "Sink", "Black hole for data");
  /* The first argument is a bare pointer, which the signal neither copies nor refs. The returned
     id isn't kept, so emitting means finding the signal by name. */
  g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL, G_TYPE_NONE, 2,
      G_TYPE_POINTER, CRV_TYPE_PAD);
}

static void
crv_fake_sink_init (CrvFakeSink *self)
{
  crv_core_element_setup (self, specs, CRV_FAKE_SINK_N_PROPS);
  CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_SINK);
}
