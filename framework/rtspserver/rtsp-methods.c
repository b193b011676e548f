/* The requests of a connection: one handler per method. */
#include "rtsp-private.h"

#include <string.h>

/* Each request becomes a Call, and a table picks the handler that answers its method with one
   reply. DESCRIBE, and SETUP without a session id, first need a new media: the Call is then held
   on the connection and goes on in on_media_prepared. In the other cases it is freed as soon as
   the handler returns. A successful first SETUP puts a session in the pool, and later requests
   find it there through their Session header. */
#define PUBLIC_METHODS "OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN, GET_PARAMETER"

/* Owns a factory reference and two strings. All three are NULL when no mount matched, so a zeroed
   Target can be cleared like a filled one. */
typedef struct {
  CrvRTSPMediaFactory *factory;
  gchar *mount;
  gchar *rest;   /* after the mount path: "" or "stream=N" */
} Target;

typedef struct _Call Call;

/* Owns the request, the strings, the target and the media; the connection is only borrowed. */
struct _Call {
  CrvRtspServices services;
  CrvRtspConnection *connection;
  CrvRtspRequest *request;
  gchar *root;   /* "rtsp://host:port" as the client wrote it, or empty */
  gchar *path;
  Target target;
  /* A request that needs a new media is answered once it is prepared. */
  CrvRTSPMedia *media;
  /* The rest of the request's work, run by on_media_prepared only when preparing succeeded. */
  void (*with_media) (Call *call);
  /* Set once the connection holds the call; crv_rtsp_handle_request must then leave the freeing to
     others. */
  gboolean deferred;
};

static void
target_clear (Target *target)
{
  g_clear_object (&target->factory);
  g_clear_pointer (&target->mount, g_free);
  g_clear_pointer (&target->rest, g_free);
}

static void
call_free (Call *call)
{
  crv_rtsp_request_free (call->request);
  g_free (call->root);
  g_free (call->path);
  target_clear (&call->target);
  /* NULL when the request made no media, or when setup_with_media has passed it on to a session. */
  crv_rtsp_media_free (call->media);
  g_free (call);
}

/* Takes the response. The connection stays open afterwards, for error replies too. */
static void
reply (Call *call, CrvRtspResponse *response)
{
  crv_rtsp_connection_send (call->connection, crv_rtsp_response_to_bytes (response, call->request->cseq), FALSE);
  crv_rtsp_response_free (response);
}

static void
reply_status (Call *call, guint code)
{
  reply (call, crv_rtsp_response_new (code));
}

/* Splits an absolute "rtsp://host[:port]/path?query" or a bare path. */
static void
split_uri (const gchar *uri, gchar **root, gchar **path)
{
  const gchar *start = uri, *query;

  if (g_ascii_strncasecmp (uri, "rtsp://", 7) == 0) {
    const gchar *slash = strchr (uri + 7, '/');

    /* Without a slash, start is the end of the string: the whole URI becomes the root and the path
       becomes "/". */
    start = slash != NULL ? slash : uri + strlen (uri);
  }
  *root = g_strndup (uri, start - uri);
  query = strchr (start, '?');
  *path = *start == '\0' ? g_strdup ("/") : g_strndup (start, query != NULL ? (gsize) (query - start) : strlen (start));
}

/* Fills a target that must be zeroed beforehand, since without a match its mount and rest are left
   as they were. The caller clears it in either case. */
static gboolean
resolve (Call *call, Target *target)
{
  g_autofree gchar *path = g_strdup (call->path);
  gsize n = strlen (path);

  /* "/test/" names the mount "/test" itself. */
  if (n > 1 && path[n - 1] == '/')
    path[n - 1] = '\0';
  target->factory = crv_rtsp_mount_points_match (call->services.mounts, path, &target->mount, &target->rest);
  return target->factory != NULL;
}

/* The stream a SETUP names: "stream=N", or none for a media of one stream. */
static gboolean
stream_index (const gchar *rest, CrvRTSPMedia *media, guint *index)
{
  guint64 value;

  /* The bare mount path is enough only while it cannot be ambiguous, so a media with two streams
     refuses it. */
  if (*rest == '\0') {
    *index = 0;
    return crv_rtsp_media_get_n_streams (media) == 1;
  }
  /* The upper bound is the last index: with three streams, "stream=2" is accepted and "stream=3"
     is refused. Trailing characters make the conversion fail as well. */
  if (!g_str_has_prefix (rest, "stream=") || !g_ascii_isdigit (rest[7])
      || !g_ascii_string_to_unsigned (rest + 7, 10, 0, crv_rtsp_media_get_n_streams (media) - 1, &value, NULL))
    return FALSE;
  *index = (guint) value;
  return TRUE;
}

/* Cuts off parameters, so "abc;timeout=60" gives "abc". The result is a new string for the caller
   to free, NULL without a Session header. */
static gchar *
session_id_of (CrvRtspRequest *request)
{
  const gchar *header = crv_rtsp_request_get_header (request, "Session");

  return header != NULL ? g_strstrip (g_strndup (header, strcspn (header, ";"))) : NULL;
}

/* The request's session, used now; replies 454 when there is none. */
static CrvRtspSession *
require_session (Call *call)
{
  /* A missing header and an unknown or expired id end alike. The 454 is already sent when this
     returns NULL, so callers must return without a second reply. */
  g_autofree gchar *id = session_id_of (call->request);
  CrvRtspSession *session = id != NULL ? crv_rtsp_session_pool_find (call->services.pool, id) : NULL;

  if (session == NULL)
    reply_status (call, 454);
  return session;
}

/* A request on a session must name its mount or one of its streams. */
static gboolean
names_session_mount (Call *call, CrvRtspSession *session)
{
  /* A local target leaves call->target alone. What follows the mount is not compared, so
     "/test/stream=1" is accepted for a session on "/test" and the request still acts on the whole
     session. */
  Target target = { 0 };
  /* The mount is NULL unless resolve succeeded, so the order of the two tests matters. */
  gboolean same = resolve (call, &target) && strcmp (target.mount, session->mount) == 0;

  target_clear (&target);
  return same || strcmp (call->request->uri, "*") == 0;
}

/* Only the reply to SETUP asks for the timeout, as in "abc;timeout=60"; the others repeat the bare
   id. */
static void
add_session_header (CrvRtspResponse *response, CrvRtspSession *session, gboolean with_timeout)
{
  if (with_timeout)
    crv_rtsp_response_add_header (response, "Session", "%s;timeout=%u", session->id, session->timeout);
  else
    crv_rtsp_response_add_header (response, "Session", "%s", session->id);
}

static void
on_media_prepared (CrvRTSPMedia *media, const GError *error, gpointer user_data)
{
  Call *call = user_data;

  if (error != NULL) {
    g_warning ("Cannot serve %s: %s", call->target.mount, error->message);
    reply_status (call, 503);
  } else {
    call->with_media (call);
  }
  /* The reply is queued before the release, so a following request cannot be answered first. The
     release also ends the connection's hold on the call, which must happen before the call is
     freed here. */
  crv_rtsp_connection_release (call->connection);
  call_free (call);
}

/* Makes a media for the request's mount and goes on with it once it is
 * prepared; the connection reads no further request meanwhile. */
static void
prepare_media_then (Call *call, void (*with_media) (Call *call))
{
  g_autoptr (GError) error = NULL;

  call->media = crv_rtsp_media_factory_create_media (call->target.factory, &error);
  if (call->media == NULL) {
    g_warning ("Cannot serve %s: %s", call->target.mount, error->message);
    reply_status (call, 503);
    /* The call is not deferred yet, so crv_rtsp_handle_request frees it. */
    return;
  }
  call->with_media = with_media;
  call->deferred = TRUE;
  /* Should the connection end while the media prepares, call_free is its way to drop the call, and
     the media with it. */
  crv_rtsp_connection_hold (call->connection, call, (GDestroyNotify) call_free);
  /* The callback never runs from inside this function, so crv_rtsp_handle_request can still read
     call->deferred after the handler returns. */
  crv_rtsp_media_prepare (call->media, call->services.context, on_media_prepared, call);
}

static void
handle_options (Call *call)
{
  CrvRtspResponse *response = crv_rtsp_response_new (200);
  g_autofree gchar *id = session_id_of (call->request);

  /* Called only to mark the session as used. An unknown id makes no difference to the reply. */
  if (id != NULL)
    crv_rtsp_session_pool_find (call->services.pool, id);
  crv_rtsp_response_add_header (response, "Public", PUBLIC_METHODS);
  reply (call, response);
}

static void
describe_with_media (Call *call)
{
  g_autofree gchar *address = g_inet_address_to_string (crv_rtsp_connection_get_local (call->connection));
  gchar *sdp = crv_rtsp_sdp_from_media (call->media, address);
  CrvRtspResponse *response = crv_rtsp_response_new (200);

  /* The slash at the end matters: a relative "stream=0" then resolves below the mount instead of
     replacing its last part. */
  crv_rtsp_response_add_header (response, "Content-Base", "%s%s/", call->root, call->target.mount);
  /* The bytes take over the sdp string, so it is not freed here. The media served only for this
     description and goes with the call. */
  crv_rtsp_response_set_body (response, "application/sdp", g_bytes_new_take (sdp, strlen (sdp)));
  reply (call, response);
}

static void
handle_describe (Call *call)
{
  /* Only a whole mount can be described; "/test/stream=0" gets 404. */
  if (!resolve (call, &call->target) || *call->target.rest != '\0') {
    reply_status (call, 404);
    return;
  }
  prepare_media_then (call, describe_with_media);
}

/* RTP goes to the control connection's peer only: a test server must not
 * be made to send its streams anywhere else. */
static gboolean
transport_acceptable (Call *call, CrvRtspTransport *transport)
{
  g_autoptr (GInetAddress) destination = NULL;

  /* An interleaved stream goes over the control connection itself, so a destination has no effect
     on it. */
  if (transport->destination == NULL || transport->lower == CRV_RTSP_LOWER_TCP)
    return TRUE;
  destination = g_inet_address_new_from_string (transport->destination);
  /* A host name is not parsed as an address and is therefore refused, even if it would resolve to
     the peer. */
  return destination != NULL && g_inet_address_equal (destination, crv_rtsp_connection_get_peer (call->connection));
}

/* Sets up the stream the request names on the session; a new session
 * joins the pool only once its first stream is set up. */
static void
setup_stream (Call *call, CrvRtspSession *session, gboolean is_new)
{
  /* Zeroed because the cleanup at done also runs when the transport was never parsed. */
  CrvRtspTransport transport = { 0 };
  g_autoptr (GError) error = NULL;
  g_autofree gchar *transport_reply = NULL;
  CrvRtspStream *stream = NULL;
  CrvRtspResponse *response;
  guint index;

  if (!stream_index (call->target.rest, session->media, &index)) {
    reply_status (call, 404);
    goto done;
  }
  if (!crv_rtsp_transport_parse (crv_rtsp_request_get_header (call->request, "Transport"), &transport)
      || !transport_acceptable (call, &transport)) {
    reply_status (call, 461);
    goto done;
  }
  stream = crv_rtsp_stream_new (index, crv_rtsp_media_get_stream_caps (session->media, index), &transport,
      call->connection, &error);
  if (stream == NULL) {
    g_warning ("Cannot set up stream %u of %s: %s", index, call->target.mount, error->message);
    reply_status (call, 503);
    goto done;
  }
  /* The session owns the stream from here on. The local pointer is still used for the reply, and
     at done as the sign of success. */
  crv_rtsp_session_set_stream (session, index, stream);
  /* The pool gives the session its id, so this must come before the Session header is written. */
  if (is_new)
    crv_rtsp_session_pool_add (call->services.pool, session);
  transport_reply = crv_rtsp_stream_get_transport_reply (stream);
  response = crv_rtsp_response_new (200);
  crv_rtsp_response_add_header (response, "Transport", "%s", transport_reply);
  add_session_header (response, session, TRUE);
  reply (call, response);

done:
  /* No stream means that a new session never reached the pool and has no other owner. A session
     that existed before is kept, with the streams it already has. */
  if (is_new && stream == NULL)
    crv_rtsp_session_free (session);
  crv_rtsp_transport_clear (&transport);
}

static void
setup_with_media (Call *call)
{
  /* Stealing leaves call->media NULL; otherwise call_free would free the media that the session
     now owns. */
  CrvRtspSession *session = crv_rtsp_session_new (call->target.mount, g_steal_pointer (&call->media),
      call->services.context);

  setup_stream (call, session, TRUE);
}

static void
handle_setup (Call *call)
{
  g_autofree gchar *id = session_id_of (call->request);
  CrvRtspSession *session;

  if (!resolve (call, &call->target)) {
    reply_status (call, 404);
    return;
  }
  /* No session yet: a media is made first, and the session follows in setup_with_media. */
  if (id == NULL) {
    prepare_media_then (call, setup_with_media);
    return;
  }
  if ((session = crv_rtsp_session_pool_find (call->services.pool, id)) == NULL) {
    reply_status (call, 454);
    return;
  }
  /* A session stays on one mount, and its streams can only be set up while it is not playing. */
  if (strcmp (session->mount, call->target.mount) != 0 || session->playing) {
    reply_status (call, 455);
    return;
  }
  /* The session's media was prepared by its first SETUP, so a further stream is set up at once. */
  setup_stream (call, session, FALSE);
}

/* Where playing starts: from the Range, else on from where it is. */
static gboolean
play_start (Call *call, CrvRTSPMedia *media, CrvClockTime *start)
{
  const gchar *range = crv_rtsp_request_get_header (call->request, "Range");
  CrvClockTime duration = crv_rtsp_media_get_duration (media), stop;

  *start = CRV_CLOCK_TIME_NONE;
  if (range == NULL)
    return TRUE;
  if (!crv_rtsp_range_parse (range, start, &stop))
    return FALSE;
  /* "now" and an unknown duration cannot be compared and pass. With a duration of 10 s, "npt=10-"
     is accepted and "npt=10.5-" is not. */
  return !CRV_CLOCK_TIME_IS_VALID (*start) || !CRV_CLOCK_TIME_IS_VALID (duration) || *start <= duration;
}

static void
add_rtp_info (Call *call, CrvRtspResponse *response, CrvRtspSession *session)
{
  GString *info = g_string_new (NULL);
  /* One position serves all entries, so their RTP times describe the same moment. */
  CrvClockTime position = crv_rtsp_media_get_position (session->media);

  for (guint i = 0; i < session->streams->len; i++) {
    CrvRtspStream *stream = g_ptr_array_index (session->streams, i);

    /* Streams that were not set up keep an empty slot, so i remains the stream's own number. */
    if (stream == NULL)
      continue;
    g_string_append_printf (info, "%surl=%s%s/stream=%u;seq=%u;rtptime=%u", info->len > 0 ? "," : "",
        call->root, session->mount, i, crv_rtsp_stream_get_next_seq (stream),
        crv_rtsp_stream_get_rtptime (stream, position));
  }
  crv_rtsp_response_add_header (response, "RTP-Info", "%s", info->str);
  g_string_free (info, TRUE);
}

/* PLAY gives the end, as in "npt=2.500-10.000"; PAUSE leaves it open, as in "npt=2.500-". An
   unknown duration is written open too. */
static void
add_range (CrvRtspResponse *response, CrvRTSPMedia *media, gboolean to_end)
{
  g_autofree gchar *range = crv_rtsp_range_to_string (crv_rtsp_media_get_position (media),
      to_end ? crv_rtsp_media_get_duration (media) : CRV_CLOCK_TIME_NONE);

  crv_rtsp_response_add_header (response, "Range", "%s", range);
}

static void
handle_play (Call *call)
{
  CrvRtspSession *session = require_session (call);
  CrvRtspResponse *response;
  CrvClockTime start;

  if (session == NULL)
    return;
  if (!names_session_mount (call, session) || !crv_rtsp_session_has_streams (session)) {
    reply_status (call, 455);
    return;
  }
  /* The range is checked first, so a bad one leaves the media as it was. A failed seek gets the
     same 457. */
  if (!play_start (call, session->media, &start) || !crv_rtsp_media_play (session->media, start, NULL)) {
    reply_status (call, 457);
    return;
  }
  /* From now on handle_setup refuses further streams, until a PAUSE. */
  session->playing = TRUE;
  response = crv_rtsp_response_new (200);
  /* Both headers read the media's position, so they come after the call that may have moved it. */
  add_range (response, session->media, TRUE);
  add_rtp_info (call, response, session);
  add_session_header (response, session, FALSE);
  reply (call, response);
}

static void
handle_pause (Call *call)
{
  CrvRtspSession *session = require_session (call);
  CrvRtspResponse *response;

  if (session == NULL)
    return;
  if (!names_session_mount (call, session)) {
    reply_status (call, 455);
    return;
  }
  /* Paused before add_range reads the position, which the reply reports as the place to go on
     from. */
  crv_rtsp_media_pause (session->media);
  session->playing = FALSE;
  response = crv_rtsp_response_new (200);
  add_range (response, session->media, FALSE);
  add_session_header (response, session, FALSE);
  reply (call, response);
}

static void
handle_teardown (Call *call)
{
  CrvRtspSession *session = require_session (call);
  CrvRtspResponse *response;

  if (session == NULL)
    return;
  response = crv_rtsp_response_new (200);
  /* Reads the session's id, so it is built before the pool lets go of the session. */
  add_session_header (response, session, FALSE);
  crv_rtsp_session_pool_remove (call->services.pool, session);
  reply (call, response);
}

/* Asked with no parameters, it only keeps a session alive. */
static void
handle_get_parameter (Call *call)
{
  g_autofree gchar *id = session_id_of (call->request);
  CrvRtspSession *session = NULL;
  CrvRtspResponse *response;

  /* Without an id the request is answered too, with no Session header. With one, require_session
     has already replied when it fails. */
  if (id != NULL && (session = require_session (call)) == NULL)
    return;
  /* Any body counts as asking for parameters, and none are known. The session was marked as used
     all the same. */
  if (g_bytes_get_size (call->request->body) > 0) {
    reply_status (call, 451);
    return;
  }
  response = crv_rtsp_response_new (200);
  if (session != NULL)
    add_session_header (response, session, FALSE);
  reply (call, response);
}

/* Names are compared with their case. A new method needs a row here and a place in PUBLIC_METHODS. */
static const struct {
  const gchar *method;
  void (*handle) (Call *call);
} handlers[] = {
  { "OPTIONS", handle_options },
  { "DESCRIBE", handle_describe },
  { "SETUP", handle_setup },
  { "PLAY", handle_play },
  { "PAUSE", handle_pause },
  { "TEARDOWN", handle_teardown },
  { "GET_PARAMETER", handle_get_parameter },
};

void
crv_rtsp_handle_request (const CrvRtspServices *services, CrvRtspConnection *connection, CrvRtspRequest *request)
{
  Call *call = g_new0 (Call, 1);

  /* Copied, so that a deferred call does not depend on the caller's struct. */
  call->services = *services;
  call->connection = connection;
  call->request = request;
  split_uri (request->uri, &call->root, &call->path);
  if (strcmp (request->version, "RTSP/1.0") != 0) {
    reply_status (call, 505);
  } else {
    guint i;

    for (i = 0; i < G_N_ELEMENTS (handlers) && strcmp (request->method, handlers[i].method) != 0; i++)
      ;
    /* The loop stops at the match; reaching the end of the table means the method is unknown. */
    if (i < G_N_ELEMENTS (handlers))
      handlers[i].handle (call);
    else
      reply_status (call, 501);
  }
  /* A deferred call belongs to on_media_prepared, or to the connection's cancel function if that
     comes first. */
  if (!call->deferred)
    call_free (call);
}
