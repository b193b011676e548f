/* Test decoders: turn the coded streams of test-media files into raw ones.
 * A decoder is a transform whose caps go from coded to raw (their size,
 * rate or channels kept, defaults for what they lack); each buffer passes
 * as it came, time stamps included. One type per entry of the table below. */
#include "testmedia.h"

/* The table of kinds drives everything here. test_decoders_register passes each entry along as
   class data, decoder_class_init stores it in the class, and the caps methods read it back through
   DECODER_KIND, so instances hold no state. Output caps are settled in two steps:
   decoder_transform_caps offers raw caps with only the fields the coded side has, then
   decoder_fixate_caps fills the gaps from the entry's defaults. */
typedef struct {
  const gchar *field;
  GType type;
  gint value;        /* default; a type of 0 is a fraction value/1 */
} RawField;

typedef struct {
  const gchar *factory;
  const gchar *type_name;
  const gchar *longname;
  const gchar *klass;
  const gchar *description;
  const gchar *coded_caps;
  const gchar *raw_media_type;
  const gchar *raw_format;
  /* Holds at most three real fields: the loops over it stop at an entry whose field is NULL, so
     the last one must stay a terminator. */
  RawField fields[4];  /* copied from the coded caps, in this order */
} DecoderKind;

/* Classes keep pointers into this table, so its entries must outlive the registered types; static
   storage sees to that. */
static const DecoderKind decoder_kinds[] = {
  { "testvideodec", "CrvTestVideoDec", "Test video decoder", "Codec/Decoder/Video", "Decodes the video streams of test media",
    "video/x-h264; video/x-h265; video/x-vp8; video/x-vp9; video/x-av1; video/x-theora; "
    "video/mpeg, mpegversion=(int){ 1, 2, 4 }; image/jpeg; image/png",
    "video/x-raw", "I420",
    { { "width", G_TYPE_INT, 320 }, { "height", G_TYPE_INT, 240 }, { "framerate", 0, 25 }, { NULL, 0, 0 } } },
  { "testaudiodec", "CrvTestAudioDec", "Test audio decoder", "Codec/Decoder/Audio", "Decodes the audio streams of test media",
    "audio/mpeg; audio/x-vorbis; audio/x-opus; audio/x-flac; audio/x-ac3; audio/x-alaw; audio/x-mulaw",
    "audio/x-raw", "S16LE",
    { { "rate", G_TYPE_INT, 44100 }, { "channels", G_TYPE_INT, 2 }, { NULL, 0, 0 } } },
  /* Misfiled on purpose, each classed for the other kind, for the checks
   * that watch which decoders a track gets. */
  { "testmisfiledvideodec", "CrvTestMisfiledVideoDec", "Misfiled test video decoder", "Codec/Decoder/Audio",
    "Decodes misfiled video streams of test media, classed as audio", "video/x-crv-misfiled",
    "video/x-raw", "I420",
    { { "width", G_TYPE_INT, 320 }, { "height", G_TYPE_INT, 240 }, { "framerate", 0, 25 }, { NULL, 0, 0 } } },
  { "testmisfiledaudiodec", "CrvTestMisfiledAudioDec", "Misfiled test audio decoder", "Codec/Decoder/Video",
    "Decodes misfiled audio streams of test media, classed as video", "audio/x-crv-misfiled",
    "audio/x-raw", "S16LE",
    { { "rate", G_TYPE_INT, 44100 }, { "channels", G_TYPE_INT, 2 }, { NULL, 0, 0 } } },
  { "testsubdec", "CrvTestSubDec", "Test subtitle decoder", "Codec/Decoder/Subtitle", "Decodes the subtitle streams of test media",
    "application/x-ssa; application/x-ass; application/x-subtitle-vtt; application/x-subtitle",
    "text/x-raw", "utf8", { { NULL, 0, 0 } } },
};

typedef struct {
  CrvBaseTransform parent;
} CrvTestDecoder;

/* parent_class has to stay first, since decoder_class_init casts the same pointer to the base
   classes. */
typedef struct {
  CrvBaseTransformClass parent_class;
  const DecoderKind *kind;
} CrvTestDecoderClass;

/* Looks at the class of the actual object, which lets one set of functions serve every variant. */
#define DECODER_KIND(trans) (((CrvTestDecoderClass *) G_OBJECT_GET_CLASS (trans))->kind)

/* The raw structure a coded one decodes to: the fields it keeps, as they
 * are (ranges included); fixation adds the defaults of the missing ones. */
static CrvStructure *
raw_structure_for (const DecoderKind *kind, const CrvStructure *coded)
{
  CrvStructure *raw = crv_structure_new (kind->raw_media_type, "format", G_TYPE_STRING, kind->raw_format, NULL);
  /* With coded NULL the loop ends at once, leaving just the format and, for audio, the layout. */
  for (const RawField *f = kind->fields; coded && f->field; f++) {
    const GValue *value = crv_structure_get_value (coded, f->field);
    /* A missing field is left out, not defaulted, so the offer stays open on it until fixation. */
    if (value)
      crv_structure_set_value (raw, f->field, value);
  }
  if (g_str_equal (kind->raw_media_type, "audio/x-raw"))
    crv_structure_set (raw, "layout", G_TYPE_STRING, "interleaved", NULL);
  return raw;
}

static CrvCaps *
decoder_transform_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *filter)
{
  const DecoderKind *kind = DECODER_KIND (trans);
  CrvCaps *result;
  /* Going from raw to coded, the answer is the whole coded list, whatever size or rate the raw
     caps name; only the filter can narrow it. */
  if (direction == CRV_PAD_SRC) {
    result = crv_caps_from_string (kind->coded_caps);
  } else if (crv_caps_is_any (caps)) {
    result = crv_caps_new_empty ();
    crv_caps_append_structure (result, raw_structure_for (kind, NULL));
  } else {
    result = crv_caps_new_empty ();
    /* Each coded structure yields one raw structure in the same order; empty caps skip the loop
       and give an empty result. */
    for (guint i = 0; i < crv_caps_get_size (caps); i++)
      crv_caps_append_structure (result, raw_structure_for (kind, crv_caps_get_structure (caps, i)));
  }
  return crv_caps_within (result, filter);
}

static CrvCaps *
decoder_fixate_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *othercaps)
{
  (void) direction;
  (void) caps;
  const DecoderKind *kind = DECODER_KIND (trans);
  /* Fixating first turns copied ranges into single values, so the loop below deals only with
     absent fields. The caps must be writable because their first structure is edited in place. */
  CrvCaps *fixed = crv_caps_make_writable (crv_caps_fixate (othercaps));
  if (crv_caps_get_size (fixed) == 0)
    return fixed;
  CrvStructure *s = crv_caps_get_structure (fixed, 0);
  for (const RawField *f = kind->fields; f->field; f++) {
    /* A value already there wins over the default: raw video caps with only width=640 keep it and
       gain height=240 and framerate=25/1. */
    if (crv_structure_has_field (s, f->field))
      continue;
    /* A fraction takes two arguments, numerator and denominator, where the other types take one,
       hence the separate call. */
    if (f->type == 0)
      crv_structure_set (s, f->field, CRV_TYPE_FRACTION, f->value, 1, NULL);
    else
      crv_structure_set (s, f->field, f->type, f->value, NULL);
  }
  return fixed;
}

static void
decoder_init (GTypeInstance *instance, gpointer klass)
{
  (void) instance;
  (void) klass;
}

static void
decoder_class_init (gpointer klass, gpointer data)
{
  const DecoderKind *kind = data;
  CrvElementClass *element_class = klass;
  CrvBaseTransformClass *transform_class = klass;
  ((CrvTestDecoderClass *) klass)->kind = kind;
  transform_class->transform_caps = decoder_transform_caps;
  transform_class->fixate_caps = decoder_fixate_caps;
  CrvCaps *coded = crv_caps_from_string (kind->coded_caps);
  /* Names the media type alone, so the source template is wider than what decoder_transform_caps
     offers, which also sets the format. */
  CrvCaps *raw = crv_caps_new_empty_simple (kind->raw_media_type);
  crv_element_class_add_pad_template (element_class, crv_pad_template_new ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS, coded));
  crv_element_class_add_pad_template (element_class, crv_pad_template_new ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS, raw));
  crv_caps_unref (coded);
  crv_caps_unref (raw);
  crv_element_class_set_static_metadata (element_class, kind->longname, kind->klass, kind->description,
      "Corvane developers");
}

gboolean
test_decoders_register (CrvPlugin *plugin)
{
  for (guint i = 0; i < G_N_ELEMENTS (decoder_kinds); i++) {
    const DecoderKind *kind = &decoder_kinds[i];
    /* The first failure ends the loop: later entries are not tried, and plugin_init returns FALSE
       in turn. */
    if (!crv_element_register_variant (plugin, kind->factory, CRV_RANK_PRIMARY, CRV_TYPE_BASE_TRANSFORM, kind->type_name,
            sizeof (CrvTestDecoderClass), decoder_class_init, kind, sizeof (CrvTestDecoder), decoder_init))
      return FALSE;
  }
  return TRUE;
}
