/* fakesrc: a source of empty buffers, num-buffers of them (-1: no end). */
#include "coreelements.h"

/* Produces buffers of sizemax bytes on demand from the base source. Start hands the live flag,
   buffer count and format to the base class, which does the counting; create then allocates one
   buffer per call, stamps its offset and optionally emits handoff. As a result num-buffers,
   is-live and format are read once per start, whereas sizemax and signal-handoffs are read again
   for each buffer. */
typedef struct {
  CrvBaseSrc parent;
  /* settings, with the object lock */
  gint num_buffers;
  /* Despite the name this is the exact size of each buffer, not an upper bound. */
  gint sizemax;
  gboolean is_live;
  gboolean silent;
  gboolean signal_handoffs;
  guint format;
} CrvFakeSrc;

typedef CrvBaseSrcClass CrvFakeSrcClass;

G_DEFINE_TYPE (CrvFakeSrc, crv_fake_src, CRV_TYPE_BASE_SRC)

#define FAKE_SRC(obj) ((CrvFakeSrc *) (obj))
#define FIELD(name) G_STRUCT_OFFSET (CrvFakeSrc, name)

enum { PROP_0, PROP_NUM_BUFFERS, PROP_SIZEMAX, PROP_IS_LIVE, PROP_SILENT, PROP_SIGNAL_HANDOFFS, PROP_FORMAT };
enum { SIGNAL_HANDOFF, N_SIGNALS };
static guint signals[N_SIGNALS];

static gboolean
fake_src_start (CrvBaseSrc *src)
{
  CrvFakeSrc *self = FAKE_SRC (src);
  /* The settings are copied out under the lock and applied after it is released, so no base class
     setter is called with the lock held. */
  CRV_OBJECT_LOCK (self);
  gboolean live = self->is_live;
  gint num_buffers = self->num_buffers;
  guint format = self->format;
  CRV_OBJECT_UNLOCK (self);
  crv_base_src_set_live (src, live);
  crv_base_src_set_num_buffers (src, num_buffers);
  /* Accepts formats above UNDEFINED up to and including PERCENT. The property also allows 0 to 5
     as plain numbers, so anything outside that span, UNDEFINED itself included, falls back to
     BYTES. */
  crv_base_src_set_format (src, format > CRV_FORMAT_UNDEFINED && format <= CRV_FORMAT_PERCENT ? format : CRV_FORMAT_BYTES);
  return TRUE;
}

static CrvFlowReturn
fake_src_create (CrvBaseSrc *src, guint64 offset, CrvBuffer **buffer)
{
  CrvFakeSrc *self = FAKE_SRC (src);
  CRV_OBJECT_LOCK (self);
  /* Signed, so it is raised to at least 0 before the cast to gsize; a negative number would
     otherwise turn into an enormous allocation. A size of 0 is allowed and gives a buffer without
     data. */
  gint size = self->sizemax;
  gboolean handoff = self->signal_handoffs;
  CRV_OBJECT_UNLOCK (self);
  *buffer = crv_buffer_new_allocate ((gsize) MAX (size, 0));
  (*buffer)->offset = offset;
  /* Emitted after the offset is set and before the buffer is returned, so a handler sees it ahead
     of the base class. The buffer goes as a bare pointer, without a reference for the handler. */
  if (handoff)
    g_signal_emit (self, signals[SIGNAL_HANDOFF], 0, *buffer, src->srcpad);
  return CRV_FLOW_OK;
}

static void
crv_fake_src_class_init (CrvFakeSrcClass *klass)
{
  crv_core_element_class_init (klass, NULL, &crv_core_src_template, "Fake Source", "Source",
      "Push empty (no data) buffers around");
  klass->start = fake_src_start;
  klass->create = fake_src_create;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  crv_core_element_bind_property (klass, PROP_NUM_BUFFERS, FIELD (num_buffers), g_param_spec_int ("num-buffers",
      "num-buffers", "Number of buffers to output before sending EOS (-1 = unlimited)", -1, G_MAXINT, -1, rw));
  crv_core_element_bind_property (klass, PROP_SIZEMAX, FIELD (sizemax),
      g_param_spec_int ("sizemax", "sizemax", "Maximum buffer size", 0, G_MAXINT, 4096, rw));
  /* The one construct property: GObject sets it to FALSE, or to the caller's value, while the
     object is being built, so the instance init has no line for it. */
  crv_core_element_bind_property (klass, PROP_IS_LIVE, FIELD (is_live), g_param_spec_boolean ("is-live",
      "Is this a live source", "True if the element cannot produce data in PAUSED", FALSE, rw | G_PARAM_CONSTRUCT));
  crv_core_element_bind_property (klass, PROP_SILENT, FIELD (silent),
      g_param_spec_boolean ("silent", "Silent", "Don't produce last-message events", TRUE, rw));
  crv_core_element_bind_property (klass, PROP_SIGNAL_HANDOFFS, FIELD (signal_handoffs),
      g_param_spec_boolean ("signal-handoffs", "Signal handoffs", "Send a signal before pushing the buffer", FALSE, rw));
  /* The field is a guint to match the uint spec; a bound field and its spec have to agree in type,
     since just an offset links them. */
  crv_core_element_bind_property (klass, PROP_FORMAT, FIELD (format),
      g_param_spec_uint ("format", "Format", "The format of the segment events", 0, 5, 2, rw));

  signals[SIGNAL_HANDOFF] = g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL,
      NULL, G_TYPE_NONE, 2, G_TYPE_POINTER, CRV_TYPE_PAD);
}

static void
crv_fake_src_init (CrvFakeSrc *self)
{
  /* Repeats the spec defaults of the properties that are not construct properties; FALSE ones are
     covered by the zero-filled instance. */
  self->num_buffers = -1;
  self->sizemax = 4096;
  self->silent = TRUE;
  self->format = CRV_FORMAT_BYTES;
}
