/* fakesrc: a source of empty buffers, num-buffers of them (-1: no end). */
#include "coreelements.h"

/* Defines the fakesrc type, with its property specs, "handoff" signal and source flag, on the
   shared core element structs. Class init must fill this table before the shared setup reads it,
   and each instance is then set up from the same specs. */
static GParamSpec *specs[CRV_FAKE_SRC_N_PROPS];
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

typedef CrvCoreElement CrvFakeSrc;
typedef CrvCoreElementClass CrvFakeSrcClass;
G_DEFINE_TYPE (CrvFakeSrc, crv_fake_src, CRV_TYPE_ELEMENT)

static void
crv_fake_src_class_init (CrvFakeSrcClass *klass)
{
  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  specs[CRV_FAKE_SRC_PROP_NUM_BUFFERS] = g_param_spec_int ("num-buffers", "num-buffers",
      "Number of buffers to output before sending EOS (-1 = unlimited)", -1, G_MAXINT, -1, rw);
  specs[CRV_FAKE_SRC_PROP_SIZEMAX] = g_param_spec_int ("sizemax", "sizemax", "Maximum buffer size",
      0, G_MAXINT, 4096, rw);
  /* The construct flag makes GObject set this property on each new object, to FALSE if the caller
     gives no value. That happens after instance init, so the setup there must leave the property
     ready to be written. */
  specs[CRV_FAKE_SRC_PROP_IS_LIVE] = g_param_spec_boolean ("is-live", "Is this a live source",
      "True if the element cannot produce data in PAUSED", FALSE, rw | G_PARAM_CONSTRUCT);
  specs[CRV_FAKE_SRC_PROP_SILENT] = g_param_spec_boolean ("silent", "Silent", "Don't produce last-message events",
      TRUE, rw);
  specs[CRV_FAKE_SRC_PROP_SIGNAL_HANDOFFS] = g_param_spec_boolean ("signal-handoffs", "Signal handoffs",
      "Send a signal before pushing the buffer", FALSE, rw);
  /* GObject refuses a value outside 0 to 5 with a warning: setting 6 leaves the old value. */
  specs[CRV_FAKE_SRC_PROP_FORMAT] = g_param_spec_uint ("format", "Format", "The format of the segment events",
      0, 5, 2, rw);
  crv_core_element_class_setup (klass, specs, CRV_FAKE_SRC_N_PROPS, NULL, &src_template,
      "Fake Source", "Source", "Push empty (no data) buffers around");
  g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL, G_TYPE_NONE, 2,
      G_TYPE_POINTER, CRV_TYPE_PAD);
}

static void
crv_fake_src_init (CrvFakeSrc *self)
{
  crv_core_element_setup (self, specs, CRV_FAKE_SRC_N_PROPS);
  CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_SOURCE);
}
