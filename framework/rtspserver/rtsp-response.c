/* Writing RTSP responses. */
#include "rtsp-private.h"

#include <stdarg.h>

/* Builds an RTSP answer in memory and turns it into bytes. A response starts with a status code,
   gathers header lines as ready text and may get one body. crv_rtsp_response_to_bytes then writes
   the status line, CSeq, common headers, gathered headers and body in that order; it leaves the
   response unchanged, so the caller still has to free it. */
static const struct {
  guint code;
  const gchar *reason;
} reasons[] = {
  { 200, "OK" },
  { 400, "Bad Request" },
  { 404, "Not Found" },
  { 451, "Parameter Not Understood" },
  { 454, "Session Not Found" },
  { 455, "Method Not Valid in This State" },
  { 457, "Invalid Range" },
  { 459, "Aggregate Operation Not Allowed" },
  { 461, "Unsupported Transport" },
  { 500, "Internal Server Error" },
  { 501, "Not Implemented" },
  { 503, "Service Unavailable" },
  { 505, "RTSP Version Not Supported" },
};

const gchar *
crv_rtsp_status_reason (guint code)
{
  for (guint i = 0; i < G_N_ELEMENTS (reasons); i++)
    if (reasons[i].code == code)
      return reasons[i].reason;
  /* A code missing from the table still gives a complete status line. */
  return "Unknown";
}

CrvRtspResponse *
crv_rtsp_response_new (guint code)
{
  CrvRtspResponse *response = g_new0 (CrvRtspResponse, 1);

  response->code = code;
  response->headers = g_string_new (NULL);
  return response;
}

/* The line goes straight into the header text with its CRLF, so headers come out in the order of
   the calls and a repeated name gives a second line. */
void
crv_rtsp_response_add_header (CrvRtspResponse *response, const gchar *name, const gchar *format, ...)
{
  va_list args;

  g_string_append_printf (response->headers, "%s: ", name);
  va_start (args, format);
  g_string_append_vprintf (response->headers, format, args);
  va_end (args);
  g_string_append (response->headers, "\r\n");
}

/* Takes over the caller's reference to body and releases an earlier one. content_type is kept as a
   bare pointer, so it must live as long as the response. */
void
crv_rtsp_response_set_body (CrvRtspResponse *response, const gchar *content_type, GBytes *body)
{
  g_clear_pointer (&response->body, g_bytes_unref);
  response->body = body;
  response->content_type = content_type;
}

GBytes *
crv_rtsp_response_to_bytes (const CrvRtspResponse *response, const gchar *cseq)
{
  GString *text = g_string_new (NULL);
  g_autoptr (GDateTime) now = g_date_time_new_now_utc ();
  g_autofree gchar *date = g_date_time_format (now, "%a, %d %b %Y %H:%M:%S GMT");

  g_string_append_printf (text, "RTSP/1.0 %u %s\r\n", response->code, crv_rtsp_status_reason (response->code));
  if (cseq != NULL)
    g_string_append_printf (text, "CSeq: %s\r\n", cseq);
  g_string_append_printf (text, "Date: %s\r\nServer: crvrtspserver/1.0\r\n", date);
  g_string_append_len (text, response->headers->str, response->headers->len);
  if (response->body != NULL) {
    /* The reader has only this count to find where the body ends and the next message starts. */
    g_string_append_printf (text, "Content-Type: %s\r\nContent-Length: %" G_GSIZE_FORMAT "\r\n\r\n",
        response->content_type, g_bytes_get_size (response->body));
    g_string_append_len (text, g_bytes_get_data (response->body, NULL), g_bytes_get_size (response->body));
  } else {
    g_string_append (text, "\r\n");
  }
  return g_string_free_to_bytes (text);
}

void
crv_rtsp_response_free (CrvRtspResponse *response)
{
  if (response == NULL)
    return;
  g_string_free (response->headers, TRUE);
  g_clear_pointer (&response->body, g_bytes_unref);
  g_free (response);
}
