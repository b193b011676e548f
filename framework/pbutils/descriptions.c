/* Codec names by media type; a few types tell versions apart by a field. */
#include <corvane/pbutils/descriptions.h>

#include <string.h>

/* Turns caps, element names and URI protocols into texts to show to people. The codec lookup walks
   a fixed table against the first structure of the caps, and the decoder text is built on its
   answer. The functions share no changing state, and the text they return is newly allocated, so
   the caller frees it with g_free. */
typedef struct {
  const gchar *media_type;
  const gchar *field;   /* NULL: any caps of the type */
  gint value;
  const gchar *description;
} CodecName;

/* Order matters, since the first matching row wins: a row that tests a field must stand before the
   plain row of the same type. With layer = 3, audio/mpeg stops at the MP3 row; with no matching
   field it falls through to "MPEG Audio". */
static const CodecName codec_names[] = {
  { "audio/mpeg", "mpegversion", 4, "MPEG-4 AAC" },
  { "audio/mpeg", "layer", 3, "MPEG-1 Layer 3 (MP3)" },
  { "audio/mpeg", "layer", 2, "MPEG-1 Layer 2 (MP2)" },
  { "audio/mpeg", NULL, 0, "MPEG Audio" },
  { "audio/x-flac", NULL, 0, "Free Lossless Audio Codec (FLAC)" },
  { "audio/x-vorbis", NULL, 0, "Vorbis" },
  { "audio/x-opus", NULL, 0, "Opus" },
  { "audio/x-wav", NULL, 0, "WAV" },
  { "audio/x-raw", NULL, 0, "Raw audio" },
  { "audio/x-crv-test", NULL, 0, "Corvane test audio" },
  { "video/x-h264", NULL, 0, "H.264 (High Profile)" },
  { "video/x-h265", NULL, 0, "H.265" },
  { "video/x-vp8", NULL, 0, "On2 VP8" },
  { "video/x-vp9", NULL, 0, "VP9" },
  { "video/x-theora", NULL, 0, "Theora" },
  { "video/x-raw", NULL, 0, "Raw video" },
  { "video/x-crv-test", NULL, 0, "Corvane test video" },
  { "video/quicktime", NULL, 0, "Quicktime" },
  { "video/x-matroska", NULL, 0, "Matroska" },
  { "video/webm", NULL, 0, "WebM" },
  { "application/ogg", NULL, 0, "Ogg" },
  { "image/png", NULL, 0, "PNG image" },
  { "image/jpeg", NULL, 0, "JPEG image" },
  { "text/x-raw", NULL, 0, "Raw text" },
  { "application/x-subtitle", NULL, 0, "Subtitle" },
  { "text/x-crv-test", NULL, 0, "Corvane test subtitles" },
};

gchar *
crv_pb_utils_get_codec_description (const CrvCaps *caps)
{
  g_return_val_if_fail (caps != NULL, NULL);
  if (crv_caps_get_size (caps) == 0)
    return g_strdup ("unknown");
  const CrvStructure *s = crv_caps_get_structure (caps, 0);
  const gchar *media_type = crv_structure_get_name (s);
  for (guint i = 0; i < G_N_ELEMENTS (codec_names); i++) {
    const CodecName *entry = &codec_names[i];
    gint value;
    if (strcmp (entry->media_type, media_type) != 0)
      continue;
    /* The read comes before the comparison, so value is not looked at when the field is missing or
       not an int. */
    if (entry->field == NULL || (crv_structure_get_int (s, entry->field, &value) && value == entry->value))
      return g_strdup (entry->description);
  }
  /* A type that the table lacks is described by its own media type. */
  return g_strdup (media_type);
}

gchar *
crv_pb_utils_get_decoder_description (const CrvCaps *caps)
{
  g_return_val_if_fail (caps != NULL, NULL);
  gchar *codec = crv_pb_utils_get_codec_description (caps);
  gchar *text = g_strdup_printf ("%s decoder", codec);
  g_free (codec);
  return text;
}

gchar *
crv_pb_utils_get_element_description (const gchar *factory_name)
{
  g_return_val_if_fail (factory_name != NULL, NULL);
  return g_strdup_printf ("Corvane element %s", factory_name);
}

gchar *
crv_pb_utils_get_source_description (const gchar *protocol)
{
  g_return_val_if_fail (protocol != NULL, NULL);
  /* "rtsp" becomes "RTSP protocol source"; the upper-case copy is needed only until the text is
     formatted. */
  gchar *upper = g_ascii_strup (protocol, -1);
  gchar *text = g_strdup_printf ("%s protocol source", upper);
  g_free (upper);
  return text;
}
