/* The session description of a media: one media line per stream, each with
 * its own control, and the range from the duration. */
#include "rtsp-private.h"

#include <string.h>

/* Video, audio and text streams by their kind; the rest as application data. */
static const gchar *
media_kind (const gchar *caps_name)
{
  static const gchar *const kinds[] = { "video", "audio", "text" };

  for (guint i = 0; i < G_N_ELEMENTS (kinds); i++)
    if (g_str_has_prefix (caps_name, kinds[i]) && caps_name[strlen (kinds[i])] == '/')
      return kinds[i];
  return "application";
}

/* The encoding name: the media subtype, upper case, as it stands. */
static gchar *
encoding_name (const gchar *caps_name)
{
  const gchar *slash = strchr (caps_name, '/');

  return g_ascii_strup (slash != NULL ? slash + 1 : caps_name, -1);
}

gchar *
crv_rtsp_sdp_from_media (CrvRTSPMedia *media, const gchar *server_address)
{
  GString *sdp = g_string_new (NULL);
  gboolean ipv6 = strchr (server_address, ':') != NULL;
  g_autofree gchar *range = crv_rtsp_range_to_string (0, crv_rtsp_media_get_duration (media));

  g_string_append_printf (sdp,
      "v=0\r\n"
      "o=- %" G_GUINT64_FORMAT " 1 IN %s %s\r\n"
      "s=Session streamed by crvrtspserver\r\n"
      "c=IN %s %s\r\n"
      "t=0 0\r\n"
      "a=tool:crvrtspserver\r\n"
      "a=type:broadcast\r\n"
      "a=control:*\r\n"
      "a=range:%s\r\n",
      (guint64) g_get_real_time (), ipv6 ? "IP6" : "IP4", server_address,
      ipv6 ? "IP6" : "IP4", ipv6 ? "::" : "0.0.0.0", range);
  for (guint i = 0; i < crv_rtsp_media_get_n_streams (media); i++) {
    CrvCaps *caps = crv_rtsp_media_get_stream_caps (media, i);
    CrvStructure *s = crv_caps_get_structure (caps, 0);
    const gchar *name = s != NULL ? crv_structure_get_name (s) : "application/octet-stream";
    g_autofree gchar *encoding = encoding_name (name);
    guint payload_type = crv_rtsp_stream_payload_type (i);

    g_string_append_printf (sdp,
        "m=%s 0 RTP/AVP %u\r\n"
        "a=rtpmap:%u %s/%u\r\n"
        "a=control:stream=%u\r\n",
        media_kind (name), payload_type, payload_type, encoding, crv_rtsp_stream_clock_rate (caps), i);
  }
  return g_string_free (sdp, FALSE);
}
