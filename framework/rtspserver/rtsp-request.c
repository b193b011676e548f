/* Reading RTSP requests from a connection's input, within fixed bounds. */
#include "rtsp-private.h"

#include <string.h>

/* Turns the bytes at the front of a connection's input into one request, or tells the caller to
   wait, to skip some bytes or to refuse. crv_rtsp_request_parse finds the end of the head,
   parse_head cuts it into lines, and these fill a CrvRtspRequest whose names and values arrays run
   in parallel. Nothing is kept between calls, so the caller must hold on to its input until
   consumed says how much to drop. A request handed out with a refusal has to be freed as well. */
void
crv_rtsp_request_free (CrvRtspRequest *request)
{
  if (request == NULL)
    return;
  g_free (request->method);
  g_free (request->uri);
  g_free (request->version);
  g_ptr_array_unref (request->names);
  g_ptr_array_unref (request->values);
  g_clear_pointer (&request->body, g_bytes_unref);
  g_free (request->cseq);
  g_free (request);
}

/* Matches names without regard to case and returns the first hit, so later values of a repeated
   header are not seen here. The string belongs to the request and dies with it. */
const gchar *
crv_rtsp_request_get_header (const CrvRtspRequest *request, const gchar *name)
{
  for (guint i = 0; i < request->names->len; i++)
    if (g_ascii_strcasecmp (g_ptr_array_index (request->names, i), name) == 0)
      return g_ptr_array_index (request->values, i);
  return NULL;
}

static gboolean
is_token (const gchar *text)
{
  if (*text == '\0')
    return FALSE;
  for (; *text; text++)
    if (!g_ascii_isgraph (*text) || strchr ("()<>@,;:\\\"/[]?={}", *text) != NULL)
      return FALSE;
  return TRUE;
}

static gboolean
is_decimal (const gchar *text, gsize max_digits)
{
  gsize n = strlen (text);

  /* The digit limit keeps a later conversion in range: nine digits give at most 999999999. */
  if (n == 0 || n > max_digits)
    return FALSE;
  for (; *text; text++)
    if (!g_ascii_isdigit (*text))
      return FALSE;
  return TRUE;
}

/* Control characters (but tabs) have no place in a head; a carriage return
 * kept in a URL would even end up in the headers of the answer. */
static gboolean
has_control_characters (const gchar *line)
{
  for (; *line; line++)
    if (g_ascii_iscntrl (*line) && *line != '\t')
      return TRUE;
  return FALSE;
}

/* The end of the head (after its empty line), 0 while not all there. */
static gsize
find_head_end (const guint8 *data, gsize size)
{
  for (gsize i = 0; i < size; i++) {
    if (data[i] != '\n')
      continue;
    /* Bare and CRLF line ends may mix. In "A\r\n\r\n" the line feed at 2 is followed by CR and LF
       at 3 and 4, so the head is 5 bytes long. */
    if (i + 1 < size && data[i + 1] == '\n')
      return i + 2;
    if (i + 2 < size && data[i + 1] == '\r' && data[i + 2] == '\n')
      return i + 3;
  }
  return 0;
}

static gboolean
parse_request_line (CrvRtspRequest *request, const gchar *line)
{
  gchar **words = g_strsplit (line, " ", -1);
  /* A doubled space yields an extra empty word and so fails the count of three. */
  gboolean ok = g_strv_length (words) == 3 && is_token (words[0]) && *words[1] != '\0'
      && g_str_has_prefix (words[2], "RTSP/");

  if (ok) {
    request->method = g_strdup (words[0]);
    request->uri = g_strdup (words[1]);
    request->version = g_strdup (words[2]);
  }
  g_strfreev (words);
  return ok;
}

static gboolean
parse_header_line (CrvRtspRequest *request, const gchar *line)
{
  const gchar *colon;
  gchar *name;

  /* A folded line goes on with the value before it. */
  if ((line[0] == ' ' || line[0] == '\t') && request->values->len > 0) {
    gchar **last = (gchar **) &g_ptr_array_index (request->values, request->values->len - 1);
    /* g_strstrip works in place and returns the same pointer, so the stored string can still be
       freed. */
    gchar *joined = g_strconcat (*last, " ", line, NULL);

    g_free (*last);
    *last = g_strstrip (joined);
    return TRUE;
  }
  colon = strchr (line, ':');
  if (colon == NULL)
    return FALSE;
  name = g_strndup (line, colon - line);
  if (!is_token (name)) {
    g_free (name);
    return FALSE;
  }
  /* Names and values are added together, which keeps one index valid for both arrays. */
  g_ptr_array_add (request->names, name);
  g_ptr_array_add (request->values, g_strstrip (g_strdup (colon + 1)));
  return TRUE;
}

static CrvRtspRequest *
request_new (void)
{
  CrvRtspRequest *request = g_new0 (CrvRtspRequest, 1);

  request->names = g_ptr_array_new_with_free_func (g_free);
  request->values = g_ptr_array_new_with_free_func (g_free);
  return request;
}

static CrvRtspParseResult
parse_head (CrvRtspRequest *request, const gchar *head)
{
  gchar **lines = g_strsplit (head, "\n", -1);
  CrvRtspParseResult result = CRV_RTSP_PARSE_REQUEST;
  const gchar *cseq;

  for (guint i = 0; lines[i] != NULL && result == CRV_RTSP_PARSE_REQUEST; i++) {
    gchar *line = lines[i];
    gsize n = strlen (line);

    if (n > 0 && line[n - 1] == '\r')
      line[n - 1] = '\0';
    if (*line == '\0')
      continue;
    if (has_control_characters (line))
      result = CRV_RTSP_PARSE_BAD;
    else if (i == 0 ? !parse_request_line (request, line) : !parse_header_line (request, line))
      result = CRV_RTSP_PARSE_BAD;
  }
  g_strfreev (lines);
  /* Looked up even after a bad line, so a refusal can carry the CSeq if that header came before
     it. */
  cseq = crv_rtsp_request_get_header (request, "CSeq");
  if (cseq != NULL && is_decimal (cseq, 10))
    request->cseq = g_strdup (cseq);
  if (result == CRV_RTSP_PARSE_REQUEST && (request->method == NULL || request->cseq == NULL))
    result = CRV_RTSP_PARSE_BAD;
  return result;
}

CrvRtspParseResult
crv_rtsp_request_parse (const guint8 *data, gsize size, CrvRtspRequest **request, gsize *consumed)
{
  g_autoptr (CrvRtspRequest) parsed = NULL;
  const gchar *length_text;
  gsize head_end, body_length = 0;
  gchar *head;
  CrvRtspParseResult result;

  *request = NULL;
  *consumed = 0;
  if (size == 0)
    return CRV_RTSP_PARSE_NEED_MORE;
  if (data[0] == '$') {
    gsize frame;

    if (size < 4)
      return CRV_RTSP_PARSE_NEED_MORE;
    /* The two length bytes are big-endian and leave out the 4-byte prefix: 0x01 0x02 gives 258, so
       262 bytes are skipped. */
    frame = 4 + ((gsize) data[2] << 8 | data[3]);
    if (size < frame)
      return CRV_RTSP_PARSE_NEED_MORE;
    *consumed = frame;
    return CRV_RTSP_PARSE_SKIP;
  }
  /* Empty lines between requests are allowed. */
  if (data[0] == '\r' || data[0] == '\n') {
    *consumed = 1;
    return CRV_RTSP_PARSE_SKIP;
  }

  head_end = find_head_end (data, MIN (size, (gsize) CRV_RTSP_HEAD_MAX));
  /* With no head end inside the limit, waiting longer cannot help. *request stays NULL here, so
     there is no CSeq to echo. */
  if (head_end == 0)
    return size >= CRV_RTSP_HEAD_MAX ? CRV_RTSP_PARSE_TOO_LARGE : CRV_RTSP_PARSE_NEED_MORE;

  parsed = request_new ();
  head = g_strndup ((const gchar *) data, head_end);
  /* An embedded NUL would end the C string early and hide the rest of the head from parsing; the
     shorter length shows it. */
  result = strlen (head) == head_end ? parse_head (parsed, head) : CRV_RTSP_PARSE_BAD;
  g_free (head);
  if (result != CRV_RTSP_PARSE_REQUEST) {
    /* Kept so that the answer can echo the CSeq. */
    *request = g_steal_pointer (&parsed);
    return result;
  }

  length_text = crv_rtsp_request_get_header (parsed, "Content-Length");
  if (length_text != NULL) {
    if (!is_decimal (length_text, 9)) {
      *request = g_steal_pointer (&parsed);
      return CRV_RTSP_PARSE_BAD;
    }
    body_length = g_ascii_strtoull (length_text, NULL, 10);
    if (body_length > CRV_RTSP_BODY_MAX) {
      *request = g_steal_pointer (&parsed);
      return CRV_RTSP_PARSE_TOO_LARGE;
    }
  }
  /* The parsed head is dropped by g_autoptr and parsed again when more input has come. */
  if (size < head_end + body_length)
    return CRV_RTSP_PARSE_NEED_MORE;
  parsed->body = g_bytes_new (data + head_end, body_length);
  *consumed = head_end + body_length;
  *request = g_steal_pointer (&parsed);
  return CRV_RTSP_PARSE_REQUEST;
}
