/* Test encoders: raw audio or video in, the caps of the property "format"
 * out, with the fields of the raw caps the format lacks and the fields of
 * "restriction" (kept where the raw value meets them, else fixated), as an
 * encoder behind a converter would give them. A restriction set while
 * running applies from the next buffer on. A stream already in the format
 * passes untouched, as a smart encoder lets it, so that one stream may
 * switch between stretches to encode and stretches to keep. Buffers pass
 * unchanged. */
#include "testencoding.h"

#include <string.h>

/* Each table entry becomes a subclass of the base transform, and all of them share the functions
   here, finding their entry through the class struct. The work lies in the caps: transform_caps
   and fixate_caps both send fixed raw input through coded_caps_for and other fixed input through
   untouched_caps_for. The negotiation reads format and restriction under the instance lock, as
   properties may be set from another thread. A new restriction also raises a flag, which
   transform_ip takes up on the streaming side to send fresh caps. */
struct _EncoderKind {
  const gchar *factory;
  const gchar *type_name;
  const gchar *longname;
  const gchar *klass;
  const gchar *raw_caps;
};

static const EncoderKind encoder_kinds[] = {
  { "testvideoenc", CRV_TEST_VIDEO_ENC_TYPE_NAME, "Test video encoder", "Codec/Encoder/Video", "video/x-raw" },
  { "testaudioenc", "CrvTestAudioEnc", "Test audio encoder", "Codec/Encoder/Audio", "audio/x-raw" },
};

enum { PROP_0, PROP_FORMAT, PROP_RESTRICTION };

/* Shared by all kinds, which works because they have the same parent class; each class_init stores
   the same pointer. */
static gpointer encoder_parent_class;

/* Looks at the name of the first structure only. NULL or empty caps count as not raw. */
static gboolean
is_raw (CrvTestEncoder *self, const CrvCaps *caps)
{
  const EncoderKind *kind = ((CrvTestEncoderClass *) G_OBJECT_GET_CLASS (self))->kind;
  return caps && crv_caps_get_size (caps) > 0 && crv_structure_has_name (crv_caps_get_structure (caps, 0), kind->raw_caps);
}

/* Coded caps within the format pass as they are; other coded caps are
 * refused. */
static CrvCaps *
untouched_caps_for (CrvTestEncoder *self, const CrvCaps *coded)
{
  g_mutex_lock (&self->lock);
  gboolean within = crv_caps_is_subset (coded, self->format);
  g_mutex_unlock (&self->lock);
  return within ? crv_caps_copy (coded) : crv_caps_new_empty ();
}

/* These two fields describe raw samples, so neither the input nor the restriction may carry them
   into the coded caps. */
static gboolean
is_raw_only_field (const gchar *field)
{
  return strcmp (field, "format") == 0 || strcmp (field, "layout") == 0;
}

/* The coded caps for fixed raw caps. */
static CrvCaps *
coded_caps_for (CrvTestEncoder *self, const CrvCaps *raw)
{
  /* Takes the lock itself, so callers must not hold it: a GMutex is not recursive. The format is
     copied and the restriction referenced, so both stay valid if a property changes after the
     unlock. */
  g_mutex_lock (&self->lock);
  CrvCaps *result = crv_caps_copy_nth (self->format, 0);
  CrvCaps *restriction = self->restriction ? crv_caps_ref (self->restriction) : NULL;
  g_mutex_unlock (&self->lock);
  CrvStructure *coded = crv_caps_get_structure (result, 0);
  const CrvStructure *in = raw && crv_caps_get_size (raw) ? crv_caps_get_structure (raw, 0) : NULL;
  /* The format's own fields win over the input's: with width 640 in the format and 1280 in the raw
     caps, 640 stays. */
  for (gint i = 0; in && i < crv_structure_n_fields (in); i++) {
    const gchar *field = crv_structure_nth_field_name (in, (guint) i);
    if (!is_raw_only_field (field) && !crv_structure_has_field (coded, field))
      crv_structure_set_value (coded, field, crv_structure_get_value (in, field));
  }
  const CrvStructure *limits = restriction && crv_caps_get_size (restriction) ? crv_caps_get_structure (restriction, 0) : NULL;
  /* The restriction comes last and so overrides the format as well. With a width limit of 1 to
     640, a raw width of 320 meets it and is kept; 1280 does not, so the whole range is written and
     left to the fixation below. A field the raw caps lack is treated like the second case. */
  for (gint i = 0; limits && i < crv_structure_n_fields (limits); i++) {
    const gchar *field = crv_structure_nth_field_name (limits, (guint) i);
    const GValue *limit = crv_structure_get_value (limits, field);
    const GValue *have = in ? crv_structure_get_value (in, field) : NULL;
    GValue met = G_VALUE_INIT;
    if (is_raw_only_field (field))
      continue;
    /* The intersection fills met only when it succeeds, so only this branch has a value to unset. */
    if (have && crv_value_intersect (&met, have, limit)) {
      crv_structure_set_value (coded, field, &met);
      g_value_unset (&met);
    } else {
      crv_structure_set_value (coded, field, limit);
    }
  }
  if (restriction)
    crv_caps_unref (restriction);
  return crv_caps_fixate (result);
}

static CrvCaps *
encoder_transform_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *filter)
{
  CrvTestEncoder *self = (CrvTestEncoder *) trans;
  const EncoderKind *kind = ((CrvTestEncoderClass *) G_OBJECT_GET_CLASS (trans))->kind;
  CrvCaps *result;
  /* Asked from the source side, the answer is what the sink can take: raw media, or a stream
     already in the format. */
  if (direction == CRV_PAD_SRC) {
    result = crv_caps_from_string (kind->raw_caps);
    g_mutex_lock (&self->lock);
    crv_caps_append (result, crv_caps_copy (self->format));
    g_mutex_unlock (&self->lock);
  } else if (crv_caps_is_fixed (caps) && !is_raw (self, caps)) {
    result = untouched_caps_for (self, caps);
  } else if (crv_caps_is_fixed (caps)) {
    result = coded_caps_for (self, caps);
  } else {
    /* Without fixed input there are no raw fields to carry over yet, so the whole format is
       offered. */
    g_mutex_lock (&self->lock);
    result = crv_caps_copy (self->format);
    g_mutex_unlock (&self->lock);
  }
  return crv_caps_within (result, filter);
}

static CrvCaps *
encoder_fixate_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *othercaps)
{
  CrvTestEncoder *self = (CrvTestEncoder *) trans;
  /* With fixed input the result is worked out afresh. The proposal in othercaps belongs to this
     function, so it is released here instead. */
  if (direction == CRV_PAD_SINK && crv_caps_is_fixed (caps)) {
    crv_caps_unref (othercaps);
    return is_raw (self, caps) ? coded_caps_for (self, caps) : untouched_caps_for (self, caps);
  }
  return crv_caps_fixate (othercaps);
}

/* A changed restriction is new output caps before the next buffer. */
static CrvFlowReturn
encoder_transform_ip (CrvBaseTransform *trans, CrvBuffer *buffer)
{
  (void) buffer;
  CrvTestEncoder *self = (CrvTestEncoder *) trans;
  /* Reading and clearing the flag under one lock means that a restriction set just afterwards
     raises it again for the next buffer and is not lost. The lock is dropped before
     coded_caps_for, which takes it again. */
  g_mutex_lock (&self->lock);
  gboolean changed = self->restriction_changed;
  self->restriction_changed = FALSE;
  g_mutex_unlock (&self->lock);
  if (changed) {
    /* There may be no caps yet; then nothing is sent, and the negotiation that brings them reads
       the restriction itself. */
    CrvCaps *raw = crv_pad_get_current_caps (trans->sinkpad);
    if (raw && !is_raw (self, raw))
      g_clear_pointer (&raw, crv_caps_unref); /* kept untouched: nothing to restrict */
    if (raw) {
      CrvCaps *coded = coded_caps_for (self, raw);
      crv_pad_push_event (trans->srcpad, crv_event_new_caps (coded));
      crv_caps_unref (coded);
      crv_caps_unref (raw);
    }
  }
  return CRV_FLOW_OK;
}

static void
encoder_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  CrvTestEncoder *self = (CrvTestEncoder *) object;
  const CrvCaps *caps = g_value_get_boxed (value);
  g_mutex_lock (&self->lock);
  /* NULL or empty caps are ignored and the old format stays, so that coded_caps_for can count on a
     first structure. */
  if (id == PROP_FORMAT && caps && crv_caps_get_size (caps) > 0) {
    crv_caps_take (&self->format, crv_caps_copy (caps));
  } else if (id == PROP_RESTRICTION) {
    if (self->restriction)
      crv_caps_unref (self->restriction);
    self->restriction = caps ? crv_caps_copy (caps) : NULL;
    /* Raised for NULL too, since lifting a restriction also changes the output caps. */
    self->restriction_changed = TRUE;
  } else if (id != PROP_FORMAT) {
    /* A format that was ignored above ends up here as well, so the condition keeps it from being
       reported as an unknown property. */
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
  g_mutex_unlock (&self->lock);
}

static void
encoder_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvTestEncoder *self = (CrvTestEncoder *) object;
  /* The value takes its own hold on the caps while the lock is held, so a later change of the
     property cannot pull them away from the reader. */
  g_mutex_lock (&self->lock);
  if (id == PROP_FORMAT)
    g_value_set_boxed (value, self->format);
  else if (id == PROP_RESTRICTION)
    g_value_set_boxed (value, self->restriction);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  g_mutex_unlock (&self->lock);
}

static void
encoder_finalize (GObject *object)
{
  CrvTestEncoder *self = (CrvTestEncoder *) object;
  /* No check is needed: encoder_init sets a format and the setter never replaces it with NULL. */
  crv_caps_unref (self->format);
  if (self->restriction)
    crv_caps_unref (self->restriction);
  g_mutex_clear (&self->lock);
  G_OBJECT_CLASS (encoder_parent_class)->finalize (object);
}

static void
encoder_init (GTypeInstance *instance, gpointer klass)
{
  CrvTestEncoder *self = (CrvTestEncoder *) instance;
  /* The kind is already there, as GObject runs class_init before it creates the first instance. */
  const EncoderKind *kind = ((CrvTestEncoderClass *) klass)->kind;
  g_mutex_init (&self->lock);
  /* Until told otherwise the coded stream keeps its raw media type's kind. */
  self->format = crv_caps_new_empty_simple (g_str_has_prefix (kind->raw_caps, "video/") ? "video/x-crv-test" : "audio/x-crv-test");
}

static void
encoder_class_init (gpointer klass, gpointer data)
{
  const EncoderKind *kind = data;
  GObjectClass *object_class = klass;
  CrvElementClass *element_class = klass;
  CrvBaseTransformClass *transform_class = klass;
  encoder_parent_class = g_type_class_peek_parent (klass);
  ((CrvTestEncoderClass *) klass)->kind = kind;
  object_class->set_property = encoder_set_property;
  object_class->get_property = encoder_get_property;
  object_class->finalize = encoder_finalize;
  g_object_class_install_property (object_class, PROP_FORMAT, g_param_spec_boxed ("format", "Format",
      "The coded caps to produce", CRV_TYPE_CAPS, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_RESTRICTION, g_param_spec_boxed ("restriction", "Restriction",
      "Fields the stream is brought to before it is encoded", CRV_TYPE_CAPS, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  /* Only the in-place function is set, none that writes to a second buffer, which fits a stream
     whose data does not change. */
  transform_class->transform_caps = encoder_transform_caps;
  transform_class->fixate_caps = encoder_fixate_caps;
  transform_class->transform_ip = encoder_transform_ip;
  /* Any format: raw media in, or a stream already in the format. */
  CrvCaps *any = crv_caps_new_any ();
  crv_element_class_add_pad_template (element_class, crv_pad_template_new ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS, any));
  crv_element_class_add_pad_template (element_class, crv_pad_template_new ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS, any));
  crv_caps_unref (any);
  crv_element_class_set_static_metadata (element_class, kind->longname, kind->klass,
      "Encodes raw streams into the caps it is given", "Corvane developers");
}

gboolean
test_encoders_register (CrvPlugin *plugin)
{
  for (guint i = 0; i < G_N_ELEMENTS (encoder_kinds); i++) {
    const EncoderKind *kind = &encoder_kinds[i];
    /* The class size is this plugin's own, as the class struct has to hold the kind, which travels
       to encoder_class_init as class data. */
    if (!crv_element_register_variant (plugin, kind->factory, CRV_RANK_NONE, CRV_TYPE_BASE_TRANSFORM, kind->type_name,
            sizeof (CrvTestEncoderClass), encoder_class_init, kind, sizeof (CrvTestEncoder), encoder_init))
      return FALSE;
  }
  return TRUE;
}
