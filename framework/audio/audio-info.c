/* Audio information from caps. */
#include <corvane/audio/audio-info.h>

#include <string.h>

/* The largest count accepted: 64 channels pass, 65 are refused. */
#define MAX_CHANNELS 64

/* Indexed by the format's enum value. A value skipped between entries has a NULL name and width 0,
   so lookups must allow for NULL. */
static const struct {
  const gchar *name;
  gint width; /* bits of one sample */
} formats[] = {
  [CRV_AUDIO_FORMAT_S8] = { "S8", 8 },
  [CRV_AUDIO_FORMAT_U8] = { "U8", 8 },
  [CRV_AUDIO_FORMAT_S16LE] = { "S16LE", 16 },
  [CRV_AUDIO_FORMAT_S16BE] = { "S16BE", 16 },
  [CRV_AUDIO_FORMAT_U16LE] = { "U16LE", 16 },
  [CRV_AUDIO_FORMAT_U16BE] = { "U16BE", 16 },
  [CRV_AUDIO_FORMAT_S24LE] = { "S24LE", 24 },
  [CRV_AUDIO_FORMAT_S24BE] = { "S24BE", 24 },
  [CRV_AUDIO_FORMAT_S32LE] = { "S32LE", 32 },
  [CRV_AUDIO_FORMAT_S32BE] = { "S32BE", 32 },
  [CRV_AUDIO_FORMAT_F32LE] = { "F32LE", 32 },
  [CRV_AUDIO_FORMAT_F32BE] = { "F32BE", 32 },
  [CRV_AUDIO_FORMAT_F64LE] = { "F64LE", 64 },
  [CRV_AUDIO_FORMAT_F64BE] = { "F64BE", 64 },
};

/* Must have no gaps: read_raw passes each entry to strcmp without a NULL test. */
static const gchar *const layouts[] = {
  [CRV_AUDIO_LAYOUT_INTERLEAVED] = "interleaved",
  [CRV_AUDIO_LAYOUT_NON_INTERLEAVED] = "non-interleaved",
};

CrvAudioFormat
crv_audio_format_from_string (const gchar *format)
{
  g_return_val_if_fail (format != NULL, CRV_AUDIO_FORMAT_UNKNOWN);
  for (guint i = 0; i < G_N_ELEMENTS (formats); i++)
    if (formats[i].name && strcmp (formats[i].name, format) == 0)
      return (CrvAudioFormat) i;
  return CRV_AUDIO_FORMAT_UNKNOWN;
}

const gchar *
crv_audio_format_to_string (CrvAudioFormat format)
{
  /* The cast turns a negative value into a large one, so a single comparison refuses both ends of
     the range. Skipped values give NULL as well. */
  return (guint) format < G_N_ELEMENTS (formats) ? formats[format].name : NULL;
}

void
crv_audio_info_init (CrvAudioInfo *info)
{
  g_return_if_fail (info != NULL);
  *info = (CrvAudioInfo) { .format = CRV_AUDIO_FORMAT_UNKNOWN, .layout = CRV_AUDIO_LAYOUT_INTERLEAVED };
}

/* The raw fields: format and layout; FALSE for names we do not know. */
static gboolean
read_raw (const CrvStructure *s, CrvAudioInfo *info)
{
  /* A missing format is accepted and stays UNKNOWN; one that is present must be a string found in
     the table. A missing layout likewise stays interleaved. */
  if (crv_structure_has_field (s, "format")) {
    const gchar *format = crv_structure_get_string (s, "format");
    if (format == NULL || (info->format = crv_audio_format_from_string (format)) == CRV_AUDIO_FORMAT_UNKNOWN)
      return FALSE;
  }
  if (!crv_structure_has_field (s, "layout"))
    return TRUE;
  const gchar *layout = crv_structure_get_string (s, "layout");
  if (layout == NULL)
    return FALSE;
  for (guint i = 0; i < G_N_ELEMENTS (layouts); i++)
    if (strcmp (layouts[i], layout) == 0) {
      info->layout = (CrvAudioLayout) i;
      return TRUE;
    }
  return FALSE;
}

gboolean
crv_audio_info_from_caps (CrvAudioInfo *info, const CrvCaps *caps)
{
  g_return_val_if_fail (info != NULL && caps != NULL, FALSE);
  /* Fields of unfixed caps may be ranges or lists, from which no single rate or channel count
     could be read. */
  if (!crv_caps_is_fixed (caps))
    return FALSE;
  const CrvStructure *s = crv_caps_get_structure (caps, 0);
  const gchar *name = crv_structure_get_name (s);
  if (!g_str_has_prefix (name, "audio/"))
    return FALSE;
  /* Filled locally and copied out at the end, so a failure leaves the caller's info as it was. */
  CrvAudioInfo read;
  crv_audio_info_init (&read);
  if (strcmp (name, "audio/x-raw") == 0) {
    if (!read_raw (s, &read))
      return FALSE;
  } else {
    /* Other audio types skip read_raw: their format and layout fields are ignored, and the layout
       stays at its default. */
    read.format = CRV_AUDIO_FORMAT_ENCODED;
  }
  /* Encoded audio needs a rate and channels too. Zero and negative values are refused, so callers
     may divide by either after success. */
  if (!crv_structure_get_int (s, "rate", &read.rate) || !crv_structure_get_int (s, "channels", &read.channels)
      || read.rate <= 0 || read.channels <= 0 || read.channels > MAX_CHANNELS)
    return FALSE;
  /* Bytes of one sample across all channels: S16LE with 2 channels gives 16 / 8 * 2 = 4, S24LE
     gives 6. Encoded audio keeps 0. The test relies on the raw formats being numbered after
     ENCODED. */
  if (read.format > CRV_AUDIO_FORMAT_ENCODED)
    read.bpf = formats[read.format].width / 8 * read.channels;
  *info = read;
  return TRUE;
}
