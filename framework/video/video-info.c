/* Video information from caps. */
#include <corvane/video/video-info.h>

#include <string.h>

/* Translates between format names and values and fills video information from fixed caps. The
   table is indexed by the format value, so values without a name leave NULL gaps that both lookups
   have to allow for. Caps are read into a local copy that starts from the defaults, and the
   caller's information changes only when every field was accepted. */
static const gchar *const format_names[] = {
  [CRV_VIDEO_FORMAT_I420] = "I420",
  [CRV_VIDEO_FORMAT_YV12] = "YV12",
  [CRV_VIDEO_FORMAT_NV12] = "NV12",
  [CRV_VIDEO_FORMAT_NV21] = "NV21",
  [CRV_VIDEO_FORMAT_YUY2] = "YUY2",
  [CRV_VIDEO_FORMAT_UYVY] = "UYVY",
  [CRV_VIDEO_FORMAT_AYUV] = "AYUV",
  [CRV_VIDEO_FORMAT_RGB] = "RGB",
  [CRV_VIDEO_FORMAT_BGR] = "BGR",
  [CRV_VIDEO_FORMAT_RGBx] = "RGBx",
  [CRV_VIDEO_FORMAT_BGRx] = "BGRx",
  [CRV_VIDEO_FORMAT_RGBA] = "RGBA",
  [CRV_VIDEO_FORMAT_BGRA] = "BGRA",
  [CRV_VIDEO_FORMAT_GRAY8] = "GRAY8",
};

CrvVideoFormat
crv_video_format_from_string (const gchar *format)
{
  g_return_val_if_fail (format != NULL, CRV_VIDEO_FORMAT_UNKNOWN);
  for (guint i = 0; i < G_N_ELEMENTS (format_names); i++)
    if (format_names[i] && strcmp (format_names[i], format) == 0)
      return (CrvVideoFormat) i;
  return CRV_VIDEO_FORMAT_UNKNOWN;
}

const gchar *
crv_video_format_to_string (CrvVideoFormat format)
{
  /* The cast turns a negative value into a large one, so one comparison covers both ends of the
     table. */
  return (guint) format < G_N_ELEMENTS (format_names) ? format_names[format] : NULL;
}

void
crv_video_info_init (CrvVideoInfo *info)
{
  g_return_if_fail (info != NULL);
  *info = (CrvVideoInfo) { .format = CRV_VIDEO_FORMAT_UNKNOWN, .fps_d = 1, .par_n = 1, .par_d = 1 };
}

/* A fraction field: absent keeps the default, present must be n/d with
 * n >= min_n. */
static gboolean
read_fraction (const CrvStructure *s, const gchar *field, gint min_n, gint *n, gint *d)
{
  /* On TRUE for an absent field n and d keep what crv_video_info_init gave them, so that has to
     run first. */
  if (!crv_structure_has_field (s, field))
    return TRUE;
  return crv_structure_get_fraction (s, field, n, d) && *n >= min_n && *d > 0;
}

gboolean
crv_video_info_from_caps (CrvVideoInfo *info, const CrvCaps *caps)
{
  g_return_val_if_fail (info != NULL && caps != NULL, FALSE);
  /* Fixed caps have exactly one structure and no ranges, so taking structure 0 below needs no
     further check. */
  if (!crv_caps_is_fixed (caps))
    return FALSE;
  const CrvStructure *s = crv_caps_get_structure (caps, 0);
  const gchar *name = crv_structure_get_name (s);
  if (!g_str_has_prefix (name, "video/") && !g_str_has_prefix (name, "image/"))
    return FALSE;
  CrvVideoInfo read;
  crv_video_info_init (&read);
  if (strcmp (name, "video/x-raw") == 0) {
    /* Raw caps without a format are accepted and stay unknown, but a format that is no string or
       has no entry in the table is refused. */
    if (crv_structure_has_field (s, "format")) {
      const gchar *format = crv_structure_get_string (s, "format");
      if (format == NULL || (read.format = crv_video_format_from_string (format)) == CRV_VIDEO_FORMAT_UNKNOWN)
        return FALSE;
    }
  } else {
    read.format = CRV_VIDEO_FORMAT_ENCODED;
  }
  if (!crv_structure_get_int (s, "width", &read.width) || !crv_structure_get_int (s, "height", &read.height)
      || read.width <= 0 || read.height <= 0)
    return FALSE;
  /* A framerate may be 0/1, while an aspect ratio needs a numerator of at least 1. */
  if (!read_fraction (s, "framerate", 0, &read.fps_n, &read.fps_d)
      || !read_fraction (s, "pixel-aspect-ratio", 1, &read.par_n, &read.par_d))
    return FALSE;
  *info = read;
  return TRUE;
}
