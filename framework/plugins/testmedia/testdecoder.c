/* Test decoders: turn the coded streams of test-media files into raw ones.
 * A decoder reads the stream's caps, announces the raw caps they describe
 * (their size, rate or channels kept, defaults for what they lack) and
 * hands each buffer on as it came, time stamps included. One type per
 * entry of the table below. */
#include "testmedia.h"

typedef struct {
  const gchar *field;
  GType type;
  gint value;        /* default; fractions take value/1 */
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
  RawField fields[4];  /* copied from the coded caps, in this order */
} DecoderKind;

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
  { "testsubdec", "CrvTestSubDec", "Test subtitle decoder", "Codec/Decoder/Subtitle", "Decodes the subtitle streams of test media",
    "application/x-ssa; application/x-ass; application/x-subtitle-vtt; application/x-subtitle",
    "text/x-raw", "utf8", { { NULL, 0, 0 } } },
};

typedef struct {
  CrvElement parent;
  CrvPad *sinkpad;
  CrvPad *srcpad;
  gboolean negotiated;
} CrvTestDecoder;

typedef struct {
  CrvElementClass parent_class;
  const DecoderKind *kind;
} CrvTestDecoderClass;

#define DECODER(obj) ((CrvTestDecoder *) (obj))
#define DECODER_GET_CLASS(obj) ((CrvTestDecoderClass *) G_OBJECT_GET_CLASS (obj))

static CrvCaps *
raw_caps_for (const DecoderKind *kind, const CrvCaps *coded)
{
  const CrvStructure *in = crv_caps_get_size (coded) > 0 ? crv_caps_get_structure (coded, 0) : NULL;
  CrvStructure *out = crv_structure_new (kind->raw_media_type, "format", G_TYPE_STRING, kind->raw_format, NULL);
  for (const RawField *f = kind->fields; f->field; f++) {
    const GValue *given = in ? crv_structure_get_value (in, f->field) : NULL;
    if (given && (f->type == 0 ? CRV_VALUE_HOLDS_FRACTION (given) : G_VALUE_HOLDS (given, f->type)))
      crv_structure_set_value (out, f->field, given);
    else if (f->type == 0)
      crv_structure_set (out, f->field, CRV_TYPE_FRACTION, f->value, 1, NULL);
    else
      crv_structure_set (out, f->field, f->type, f->value, NULL);
  }
  if (g_str_equal (kind->raw_media_type, "audio/x-raw"))
    crv_structure_set (out, "layout", G_TYPE_STRING, "interleaved", NULL);
  CrvCaps *caps = crv_caps_new_empty ();
  crv_caps_append_structure (caps, out);
  return caps;
}

static gboolean
decoder_sink_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvTestDecoder *decoder = DECODER (parent);
  if (CRV_EVENT_TYPE (event) != CRV_EVENT_CAPS)
    return crv_pad_event_default (pad, parent, event);
  CrvCaps *coded = NULL;
  crv_event_parse_caps (event, &coded);
  CrvCaps *raw = raw_caps_for (DECODER_GET_CLASS (decoder)->kind, coded);
  crv_event_unref (event);
  crv_pad_set_caps (decoder->srcpad, raw);
  crv_caps_unref (raw);
  decoder->negotiated = TRUE;
  return TRUE;
}

static CrvFlowReturn
decoder_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvTestDecoder *decoder = DECODER (parent);
  if (!decoder->negotiated) {
    crv_buffer_unref (buffer);
    CRV_ELEMENT_ERROR (decoder, CORE, NEGOTIATION, (NULL), ("no caps before the first buffer"));
    return CRV_FLOW_NOT_NEGOTIATED;
  }
  return crv_pad_push (decoder->srcpad, buffer);
}

static CrvStateChangeResult
decoder_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvElementClass *parent_class = g_type_class_peek_parent (G_OBJECT_GET_CLASS (element));
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY)
    DECODER (element)->negotiated = FALSE;
  return parent_class->change_state (element, transition);
}

static void
decoder_init (GTypeInstance *instance, gpointer klass)
{
  CrvTestDecoder *decoder = DECODER (instance);
  CrvElementClass *element_class = klass;
  decoder->sinkpad = crv_pad_new_from_template (crv_element_class_get_pad_template (element_class, "sink"), "sink");
  decoder->srcpad = crv_pad_new_from_template (crv_element_class_get_pad_template (element_class, "src"), "src");
  crv_pad_set_event_function (decoder->sinkpad, decoder_sink_event);
  crv_pad_set_chain_function (decoder->sinkpad, decoder_chain);
  crv_element_add_pad (CRV_ELEMENT (decoder), decoder->sinkpad);
  crv_element_add_pad (CRV_ELEMENT (decoder), decoder->srcpad);
}

static void
decoder_class_init (gpointer klass, gpointer data)
{
  const DecoderKind *kind = data;
  CrvElementClass *element_class = klass;
  ((CrvTestDecoderClass *) klass)->kind = kind;
  element_class->change_state = decoder_change_state;
  CrvCaps *coded = crv_caps_from_string (kind->coded_caps);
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
    GType type = g_type_from_name (kind->type_name);
    if (type == 0) {
      const GTypeInfo info = {
        sizeof (CrvTestDecoderClass), NULL, NULL, decoder_class_init, NULL, kind,
        sizeof (CrvTestDecoder), 0, decoder_init, NULL,
      };
      type = g_type_register_static (CRV_TYPE_ELEMENT, kind->type_name, &info, 0);
    }
    if (!crv_element_register (plugin, kind->factory, CRV_RANK_PRIMARY, type))
      return FALSE;
  }
  return TRUE;
}
