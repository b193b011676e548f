/* identity: passes buffers on unchanged, and can fail, end the stream or
 * slow down after a number of them. */
#include "coreelements.h"

typedef struct {
  CrvBaseTransform parent;
  /* settings, with the object lock */
  gboolean silent;
  gboolean sync;
  gint error_after;
  gint eos_after;
  guint sleep_time;
  gboolean dump;
  gboolean signal_handoffs;
  /* with the sink pad's stream lock */
  guint passed;
} CrvIdentity;

typedef CrvBaseTransformClass CrvIdentityClass;

G_DEFINE_TYPE (CrvIdentity, crv_identity, CRV_TYPE_BASE_TRANSFORM)

#define IDENTITY(obj) ((CrvIdentity *) (obj))

enum {
  PROP_0, PROP_SILENT, PROP_SYNC, PROP_ERROR_AFTER, PROP_EOS_AFTER, PROP_SLEEP_TIME, PROP_DUMP,
  PROP_SIGNAL_HANDOFFS, N_PROPS
};
enum { SIGNAL_HANDOFF, N_SIGNALS };
static guint signals[N_SIGNALS];

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static void
identity_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvIdentity *self = IDENTITY (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_SILENT: self->silent = g_value_get_boolean (value); break;
    case PROP_SYNC: self->sync = g_value_get_boolean (value); break;
    case PROP_ERROR_AFTER: self->error_after = g_value_get_int (value); break;
    case PROP_EOS_AFTER: self->eos_after = g_value_get_int (value); break;
    case PROP_SLEEP_TIME: self->sleep_time = g_value_get_uint (value); break;
    case PROP_DUMP: self->dump = g_value_get_boolean (value); break;
    case PROP_SIGNAL_HANDOFFS: self->signal_handoffs = g_value_get_boolean (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static void
identity_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvIdentity *self = IDENTITY (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_SILENT: g_value_set_boolean (value, self->silent); break;
    case PROP_SYNC: g_value_set_boolean (value, self->sync); break;
    case PROP_ERROR_AFTER: g_value_set_int (value, self->error_after); break;
    case PROP_EOS_AFTER: g_value_set_int (value, self->eos_after); break;
    case PROP_SLEEP_TIME: g_value_set_uint (value, self->sleep_time); break;
    case PROP_DUMP: g_value_set_boolean (value, self->dump); break;
    case PROP_SIGNAL_HANDOFFS: g_value_set_boolean (value, self->signal_handoffs); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static gboolean
identity_start (CrvBaseTransform *trans)
{
  IDENTITY (trans)->passed = 0;
  return TRUE;
}

static CrvFlowReturn
identity_transform_ip (CrvBaseTransform *trans, CrvBuffer *buffer)
{
  CrvIdentity *self = IDENTITY (trans);
  CRV_OBJECT_LOCK (self);
  gint error_after = self->error_after, eos_after = self->eos_after;
  guint sleep_time = self->sleep_time;
  gboolean handoff = self->signal_handoffs;
  CRV_OBJECT_UNLOCK (self);
  guint count = ++self->passed;
  if (error_after >= 0 && count > (guint) error_after) {
    CRV_ELEMENT_ERROR (self, CORE, FAILED, ("Failed after iterations as requested."), (NULL));
    return CRV_FLOW_ERROR;
  }
  if (eos_after >= 0 && count > (guint) eos_after)
    return CRV_FLOW_EOS;
  if (sleep_time)
    g_usleep (sleep_time);
  if (handoff)
    g_signal_emit (self, signals[SIGNAL_HANDOFF], 0, buffer);
  return CRV_FLOW_OK;
}

static void
crv_identity_class_init (CrvIdentityClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = identity_set_property;
  object_class->get_property = identity_get_property;
  klass->start = identity_start;
  klass->transform_ip = identity_transform_ip;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  GParamSpec *props[N_PROPS] = { NULL };
  props[PROP_SILENT] = g_param_spec_boolean ("silent", "silent", "silent", TRUE, rw);
  props[PROP_SYNC] = g_param_spec_boolean ("sync", "Synchronize", "Synchronize to pipeline clock", FALSE, rw);
  props[PROP_ERROR_AFTER] = g_param_spec_int ("error-after", "Error After", "Error after N buffers",
      -1, G_MAXINT, -1, rw);
  props[PROP_EOS_AFTER] = g_param_spec_int ("eos-after", "EOS After", "EOS after N buffers", -1, G_MAXINT, -1, rw);
  props[PROP_SLEEP_TIME] = g_param_spec_uint ("sleep-time", "Sleep time", "Microseconds to sleep between processing",
      0, G_MAXUINT, 0, rw);
  props[PROP_DUMP] = g_param_spec_boolean ("dump", "Dump", "Dump buffer contents to stdout", FALSE, rw);
  props[PROP_SIGNAL_HANDOFFS] = g_param_spec_boolean ("signal-handoffs", "Signal handoffs",
      "Send a signal before pushing the buffer", TRUE, rw);
  g_object_class_install_properties (object_class, N_PROPS, props);

  signals[SIGNAL_HANDOFF] = g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL,
      NULL, G_TYPE_NONE, 1, G_TYPE_POINTER);
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &sink_template);
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &src_template);
  crv_core_element_class_set_metadata (klass, "Identity", "Generic", "Pass data without modification");
}

static void
crv_identity_init (CrvIdentity *self)
{
  self->silent = TRUE;
  self->error_after = -1;
  self->eos_after = -1;
  self->signal_handoffs = TRUE;
}
