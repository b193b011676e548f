/* The Transport header of a SETUP: the client's choices, the first one this
 * server can serve. Only unicast RTP over UDP or interleaved over TCP. */
#include "rtsp-private.h"

#include <string.h>

/* Picks from a client's Transport header the first choice the server can serve and fills a
   CrvRtspTransport with it. crv_rtsp_transport_parse tries the comma-separated choices in order;
   parse_choice resets the struct, reads the parameters and returns FALSE to refuse a choice. After
   a success the caller owns the destination string and frees it with crv_rtsp_transport_clear,
   which may be called more than once. */
void
crv_rtsp_transport_clear (CrvRtspTransport *transport)
{
  g_clear_pointer (&transport->destination, g_free);
}

/* "a-b" or "a" into two numbers within max; b is a + 1 when missing. */
static gboolean
parse_pair (const gchar *text, guint max, gint pair[2])
{
  gchar *end;
  guint64 first, second;

  /* g_ascii_strtoull would also accept leading spaces and signs, so a digit is required first. */
  if (!g_ascii_isdigit (*text))
    return FALSE;
  first = g_ascii_strtoull (text, &end, 10);
  if (*end == '-') {
    if (!g_ascii_isdigit (end[1]))
      return FALSE;
    second = g_ascii_strtoull (end + 1, &end, 10);
  } else {
    second = first + 1;
  }
  /* Too many digits saturate far above max and fail here. With max 255, "255" alone fails as well,
     because its missing partner would be 256. */
  if (*end != '\0' || first > max || second > max)
    return FALSE;
  pair[0] = (gint) first;
  pair[1] = (gint) second;
  return TRUE;
}

static gboolean
parse_choice (const gchar *choice, CrvRtspTransport *transport)
{
  gchar **params = g_strsplit (choice, ";", -1);
  gboolean ok = TRUE;
  gint ports[2] = { -1, -1 };

  memset (transport, 0, sizeof *transport);
  /* -1 marks channels the client did not name, as 0 is a valid channel. */
  transport->channels[0] = transport->channels[1] = -1;
  g_strstrip (params[0]);
  if (g_ascii_strcasecmp (params[0], "RTP/AVP") == 0 || g_ascii_strcasecmp (params[0], "RTP/AVP/UDP") == 0)
    transport->lower = CRV_RTSP_LOWER_UDP;
  else if (g_ascii_strcasecmp (params[0], "RTP/AVP/TCP") == 0)
    transport->lower = CRV_RTSP_LOWER_TCP;
  else
    ok = FALSE;

  for (guint i = 1; ok && params[i] != NULL; i++) {
    gchar *param = g_strstrip (params[i]);
    gchar *value = strchr (param, '=');

    /* Cuts the parameter at "=" so that param is the bare name; value stays NULL for flags such as
       unicast. */
    if (value != NULL)
      *value++ = '\0';
    if (g_ascii_strcasecmp (param, "multicast") == 0)
      ok = FALSE;
    else if (g_ascii_strcasecmp (param, "interleaved") == 0)
      ok = value != NULL && parse_pair (value, 255, transport->channels);
    else if (g_ascii_strcasecmp (param, "client_port") == 0)
      ok = value != NULL && parse_pair (value, 65535, ports) && ports[0] > 0 && ports[1] > 0;
    else if (g_ascii_strcasecmp (param, "destination") == 0) {
      g_free (transport->destination);
      transport->destination = g_strdup (value != NULL ? value : "");
    } else if (g_ascii_strcasecmp (param, "mode") == 0)
      ok = value != NULL && (g_ascii_strcasecmp (value, "PLAY") == 0 || g_ascii_strcasecmp (value, "\"PLAY\"") == 0);
    /* unicast, ttl, ssrc and the like need nothing of us */
  }
  g_strfreev (params);
  if (ok && transport->lower == CRV_RTSP_LOWER_UDP) {
    /* UDP needs the client's ports, while an interleaved choice can do without channels. */
    ok = ports[0] > 0;
    transport->client_ports[0] = ports[0];
    transport->client_ports[1] = ports[1];
  }
  if (!ok)
    crv_rtsp_transport_clear (transport);
  return ok;
}

gboolean
crv_rtsp_transport_parse (const gchar *header, CrvRtspTransport *transport)
{
  gchar **choices;
  gboolean found = FALSE;

  if (header == NULL)
    return FALSE;
  choices = g_strsplit (header, ",", -1);
  for (guint i = 0; !found && choices[i] != NULL; i++)
    found = parse_choice (choices[i], transport);
  g_strfreev (choices);
  return found;
}
