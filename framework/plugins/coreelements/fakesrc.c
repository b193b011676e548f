/* fakesrc: a source of empty buffers, num-buffers of them (-1: no end). */
#include "coreelements.h"

typedef struct {
  CrvBaseSrc parent;
  /* settings, with the object lock */
  gint num_buffers;
  gint sizemax;
  gboolean is_live;
  gboolean silent;
  gboolean signal_handoffs;
  guint format;
} CrvFakeSrc;

typedef CrvBaseSrcClass CrvFakeSrcClass;

G_DEFINE_TYPE (CrvFakeSrc, crv_fake_src, CRV_TYPE_BASE_SRC)

#define FAKE_SRC(obj) ((CrvFakeSrc *) (obj))

enum { PROP_0, PROP_NUM_BUFFERS, PROP_SIZEMAX, PROP_IS_LIVE, PROP_SILENT, PROP_SIGNAL_HANDOFFS, PROP_FORMAT, N_PROPS };
enum { SIGNAL_HANDOFF, N_SIGNALS };
static guint signals[N_SIGNALS];

static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static void
fake_src_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvFakeSrc *self = FAKE_SRC (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_NUM_BUFFERS: self->num_buffers = g_value_get_int (value); break;
    case PROP_SIZEMAX: self->sizemax = g_value_get_int (value); break;
    case PROP_IS_LIVE: self->is_live = g_value_get_boolean (value); break;
    case PROP_SILENT: self->silent = g_value_get_boolean (value); break;
    case PROP_SIGNAL_HANDOFFS: self->signal_handoffs = g_value_get_boolean (value); break;
    case PROP_FORMAT: self->format = g_value_get_uint (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static void
fake_src_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvFakeSrc *self = FAKE_SRC (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_NUM_BUFFERS: g_value_set_int (value, self->num_buffers); break;
    case PROP_SIZEMAX: g_value_set_int (value, self->sizemax); break;
    case PROP_IS_LIVE: g_value_set_boolean (value, self->is_live); break;
    case PROP_SILENT: g_value_set_boolean (value, self->silent); break;
    case PROP_SIGNAL_HANDOFFS: g_value_set_boolean (value, self->signal_handoffs); break;
    case PROP_FORMAT: g_value_set_uint (value, self->format); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static gboolean
fake_src_start (CrvBaseSrc *src)
{
  CrvFakeSrc *self = FAKE_SRC (src);
  CRV_OBJECT_LOCK (self);
  gboolean live = self->is_live;
  gint num_buffers = self->num_buffers;
  guint format = self->format;
  CRV_OBJECT_UNLOCK (self);
  crv_base_src_set_live (src, live);
  crv_base_src_set_num_buffers (src, num_buffers);
  crv_base_src_set_format (src, format > CRV_FORMAT_UNDEFINED && format <= CRV_FORMAT_PERCENT ? format : CRV_FORMAT_BYTES);
  return TRUE;
}

static CrvFlowReturn
fake_src_create (CrvBaseSrc *src, guint64 offset, CrvBuffer **buffer)
{
  CrvFakeSrc *self = FAKE_SRC (src);
  CRV_OBJECT_LOCK (self);
  gint size = self->sizemax;
  gboolean handoff = self->signal_handoffs;
  CRV_OBJECT_UNLOCK (self);
  *buffer = crv_buffer_new_allocate ((gsize) MAX (size, 0));
  (*buffer)->offset = offset;
  if (handoff)
    g_signal_emit (self, signals[SIGNAL_HANDOFF], 0, *buffer, src->srcpad);
  return CRV_FLOW_OK;
}

static void
crv_fake_src_class_init (CrvFakeSrcClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = fake_src_set_property;
  object_class->get_property = fake_src_get_property;
  klass->start = fake_src_start;
  klass->create = fake_src_create;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  GParamSpec *props[N_PROPS] = { NULL };
  props[PROP_NUM_BUFFERS] = g_param_spec_int ("num-buffers", "num-buffers",
      "Number of buffers to output before sending EOS (-1 = unlimited)", -1, G_MAXINT, -1, rw);
  props[PROP_SIZEMAX] = g_param_spec_int ("sizemax", "sizemax", "Maximum buffer size", 0, G_MAXINT, 4096, rw);
  props[PROP_IS_LIVE] = g_param_spec_boolean ("is-live", "Is this a live source",
      "True if the element cannot produce data in PAUSED", FALSE, rw | G_PARAM_CONSTRUCT);
  props[PROP_SILENT] = g_param_spec_boolean ("silent", "Silent", "Don't produce last-message events", TRUE, rw);
  props[PROP_SIGNAL_HANDOFFS] = g_param_spec_boolean ("signal-handoffs", "Signal handoffs",
      "Send a signal before pushing the buffer", FALSE, rw);
  props[PROP_FORMAT] = g_param_spec_uint ("format", "Format", "The format of the segment events", 0, 5, 2, rw);
  g_object_class_install_properties (object_class, N_PROPS, props);

  signals[SIGNAL_HANDOFF] = g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL,
      NULL, G_TYPE_NONE, 2, G_TYPE_POINTER, CRV_TYPE_PAD);
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &src_template);
  crv_core_element_class_set_metadata (klass, "Fake Source", "Source", "Push empty (no data) buffers around");
}

static void
crv_fake_src_init (CrvFakeSrc *self)
{
  self->num_buffers = -1;
  self->sizemax = 4096;
  self->silent = TRUE;
  self->format = CRV_FORMAT_BYTES;
}
