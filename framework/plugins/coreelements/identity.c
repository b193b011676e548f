/* identity: passes buffers on unchanged, and can fail, end the stream or
 * slow down after a number of them. */
#include "coreelements.h"

/* Hands each buffer on as it came, and along the way can fail, end the stream, sleep or emit
   handoff. All of this hangs on the running count in passed, which start resets and transform_ip
   raises before it looks at the limits. Settings are copied under the object lock once per buffer;
   the count needs no such lock, as it belongs to the streaming thread. */
typedef struct {
  CrvBaseTransform parent;
  /* settings, with the object lock */
  gboolean silent;
  gboolean sync;
  /* For this and eos_after, -1 switches the limit off. */
  gint error_after;
  gint eos_after;
  /* In microseconds, per buffer; 0 means no pause. */
  guint sleep_time;
  gboolean dump;
  gboolean signal_handoffs;
  /* with the sink pad's stream lock */
  guint passed;
} CrvIdentity;

typedef CrvBaseTransformClass CrvIdentityClass;

G_DEFINE_TYPE (CrvIdentity, crv_identity, CRV_TYPE_BASE_TRANSFORM)

#define IDENTITY(obj) ((CrvIdentity *) (obj))
#define FIELD(name) G_STRUCT_OFFSET (CrvIdentity, name)

enum { PROP_0, PROP_SILENT, PROP_SYNC, PROP_ERROR_AFTER, PROP_EOS_AFTER, PROP_SLEEP_TIME, PROP_DUMP, PROP_SIGNAL_HANDOFFS };
enum { SIGNAL_HANDOFF, N_SIGNALS };
static guint signals[N_SIGNALS];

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
  /* Released before the sleep and the signal below, so that setting a property does not have to
     wait for either. */
  CRV_OBJECT_LOCK (self);
  gint error_after = self->error_after, eos_after = self->eos_after;
  guint sleep_time = self->sleep_time;
  gboolean handoff = self->signal_handoffs;
  CRV_OBJECT_UNLOCK (self);
  /* Includes the current buffer, so the first one sees a count of 1. */
  guint count = ++self->passed;
  /* With error-after at 2, buffers 1 and 2 pass and the third fails; at 0 the very first one does.
     Testing for >= 0 first keeps -1 from being cast to a large unsigned number. */
  if (error_after >= 0 && count > (guint) error_after) {
    CRV_ELEMENT_ERROR (self, CORE, FAILED, ("Failed after iterations as requested."), (NULL));
    return CRV_FLOW_ERROR;
  }
  /* Counts in the same way, but comes second: if both limits are equal, the error wins and no EOS
     is returned. */
  if (eos_after >= 0 && count > (guint) eos_after)
    return CRV_FLOW_EOS;
  /* The sleep holds up the streaming thread itself, which is how the flow is slowed down. A buffer
     refused above does not wait. */
  if (sleep_time)
    g_usleep (sleep_time);
  /* Reached just by buffers that will be passed on, so handlers do not see the one that caused the
     error or EOS. */
  if (handoff)
    g_signal_emit (self, signals[SIGNAL_HANDOFF], 0, buffer);
  return CRV_FLOW_OK;
}

static void
crv_identity_class_init (CrvIdentityClass *klass)
{
  crv_core_element_class_init (klass, &crv_core_sink_template, &crv_core_src_template, "Identity", "Generic",
      "Pass data without modification");
  klass->start = identity_start;
  klass->transform_ip = identity_transform_ip;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  crv_core_element_bind_property (klass, PROP_SILENT, FIELD (silent),
      g_param_spec_boolean ("silent", "silent", "silent", TRUE, rw));
  crv_core_element_bind_property (klass, PROP_SYNC, FIELD (sync),
      g_param_spec_boolean ("sync", "Synchronize", "Synchronize to pipeline clock", FALSE, rw));
  crv_core_element_bind_property (klass, PROP_ERROR_AFTER, FIELD (error_after),
      g_param_spec_int ("error-after", "Error After", "Error after N buffers", -1, G_MAXINT, -1, rw));
  crv_core_element_bind_property (klass, PROP_EOS_AFTER, FIELD (eos_after),
      g_param_spec_int ("eos-after", "EOS After", "EOS after N buffers", -1, G_MAXINT, -1, rw));
  crv_core_element_bind_property (klass, PROP_SLEEP_TIME, FIELD (sleep_time), g_param_spec_uint ("sleep-time",
      "Sleep time", "Microseconds to sleep between processing", 0, G_MAXUINT, 0, rw));
  crv_core_element_bind_property (klass, PROP_DUMP, FIELD (dump),
      g_param_spec_boolean ("dump", "Dump", "Dump buffer contents to stdout", FALSE, rw));
  crv_core_element_bind_property (klass, PROP_SIGNAL_HANDOFFS, FIELD (signal_handoffs),
      g_param_spec_boolean ("signal-handoffs", "Signal handoffs", "Send a signal before pushing the buffer", TRUE, rw));

  /* Has one argument, the buffer as a bare pointer without a reference; unlike the handoff of
     fakesink and fakesrc, no pad comes with it. */
  signals[SIGNAL_HANDOFF] = g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL,
      NULL, G_TYPE_NONE, 1, G_TYPE_POINTER);
}

static void
crv_identity_init (CrvIdentity *self)
{
  /* These repeat the spec defaults that are not zero, as GObject does not apply them by itself.
     Left at 0, error_after would fail the first buffer. */
  self->silent = TRUE;
  self->error_after = -1;
  self->eos_after = -1;
  self->signal_handoffs = TRUE;
}
