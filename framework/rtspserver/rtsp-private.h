/* What the parts of the RTSP server library share among themselves. */
#pragma once

#include <corvane/corvane.h>
#include <corvane/rtsp-server/rtsp-server.h>
#include <gio/gio.h>

G_BEGIN_DECLS

#define CRV_RTSP_HEAD_MAX 8192
#define CRV_RTSP_BODY_MAX 65536
/* Queued RTP beyond this is dropped for a client that does not read. */
#define CRV_RTSP_RTP_BACKLOG_MAX (256 * 1024)
/* A client with this many reply bytes unread is not read from until it catches up. */
#define CRV_RTSP_REPLY_BACKLOG_MAX (64 * 1024)
#define CRV_RTSP_DEFAULT_SESSION_TIMEOUT 60
#define CRV_RTSP_SESSION_TIMEOUT_ENV "CRV_RTSP_SESSION_TIMEOUT"

/* ---- requests and responses (rtsp-request.c, rtsp-response.c) --------------- */

typedef struct {
  gchar *method;
  gchar *uri;
  gchar *version;
  GPtrArray *names;  /* header names, as sent */
  GPtrArray *values; /* their values, trimmed */
  GBytes *body;
  gchar *cseq;       /* NULL when absent or not a decimal number */
} CrvRtspRequest;

typedef enum {
  CRV_RTSP_PARSE_NEED_MORE,
  CRV_RTSP_PARSE_REQUEST,     /* *request set */
  CRV_RTSP_PARSE_SKIP,        /* a client's "$" frame or an empty line */
  CRV_RTSP_PARSE_BAD,
  CRV_RTSP_PARSE_TOO_LARGE
} CrvRtspParseResult;

/* Reads one unit from the start of data; *consumed is its length. */
CrvRtspParseResult crv_rtsp_request_parse (const guint8 *data, gsize size, CrvRtspRequest **request,
    gsize *consumed);
/* The value of the first header of that name (any case), NULL when none. */
const gchar *crv_rtsp_request_get_header (const CrvRtspRequest *request, const gchar *name);
void crv_rtsp_request_free (CrvRtspRequest *request);
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvRtspRequest, crv_rtsp_request_free)

typedef struct {
  guint code;
  GString *headers;
  GBytes *body;
  const gchar *content_type;
} CrvRtspResponse;

CrvRtspResponse *crv_rtsp_response_new (guint code);
void crv_rtsp_response_add_header (CrvRtspResponse *response, const gchar *name, const gchar *format, ...)
    G_GNUC_PRINTF (3, 4);
/* Takes the body. */
void crv_rtsp_response_set_body (CrvRtspResponse *response, const gchar *content_type, GBytes *body);
/* The whole response on the wire, CSeq first when given. */
GBytes *crv_rtsp_response_to_bytes (const CrvRtspResponse *response, const gchar *cseq);
void crv_rtsp_response_free (CrvRtspResponse *response);
const gchar *crv_rtsp_status_reason (guint code);

/* ---- transports and ranges (rtsp-transport.c, rtsp-range.c) ------------------ */

typedef enum {
  CRV_RTSP_LOWER_UDP,
  CRV_RTSP_LOWER_TCP
} CrvRtspLowerTransport;

typedef struct {
  CrvRtspLowerTransport lower;
  gint channels[2];     /* interleaved; -1 when not given */
  guint client_ports[2];
  gchar *destination;   /* NULL when not given */
} CrvRtspTransport;

/* The first usable one of a Transport header's choices; FALSE when none
 * is (multicast, another profile, recording). */
gboolean crv_rtsp_transport_parse (const gchar *header, CrvRtspTransport *transport);
void crv_rtsp_transport_clear (CrvRtspTransport *transport);

/* "npt=start-[stop]"; times in nanoseconds, stop NONE when open. */
gboolean crv_rtsp_range_parse (const gchar *header, CrvClockTime *start, CrvClockTime *stop);
/* "npt=start-stop", an open end when stop is NONE. */
gchar *crv_rtsp_range_to_string (CrvClockTime start, CrvClockTime stop);

/* ---- media (rtsp-media.c) ---------------------------------------------------- */

/* One buffer of a stream, handed out at the media's pace on the main context.
 * A media is a pipeline of the URI's source and the test-media demuxer with
 * a queue and a sink per stream. */
typedef void (*CrvRtspMediaBufferFunc) (guint stream, CrvBuffer *buffer, gpointer user_data);
/* The end of preparing: error NULL once every stream has prerolled. */
typedef void (*CrvRtspMediaPreparedFunc) (CrvRTSPMedia *media, const GError *error, gpointer user_data);

/* Builds the pipeline; FALSE when the URI has no source or nothing demuxes. */
CrvRTSPMedia *crv_rtsp_media_new_for_uri (const gchar *uri, GError **error);
/* Pauses the pipeline until every stream has its first buffer (at most 10 s);
 * func is called once, from context, never from inside this call. The
 * streams and the duration are known from then on. */
void crv_rtsp_media_prepare (CrvRTSPMedia *media, GMainContext *context, CrvRtspMediaPreparedFunc func,
    gpointer user_data);
guint crv_rtsp_media_get_n_streams (CrvRTSPMedia *media);
/* Borrowed. */
CrvCaps *crv_rtsp_media_get_stream_caps (CrvRTSPMedia *media, guint stream);
CrvClockTime crv_rtsp_media_get_duration (CrvRTSPMedia *media);
/* Buffers go to func on context from the next play on. */
void crv_rtsp_media_set_buffer_func (CrvRTSPMedia *media, GMainContext *context, CrvRtspMediaBufferFunc func,
    gpointer user_data);
/* Plays on from start (NONE: from where it is); FALSE when it cannot seek there. */
gboolean crv_rtsp_media_play (CrvRTSPMedia *media, CrvClockTime start, GError **error);
void crv_rtsp_media_pause (CrvRTSPMedia *media);
CrvClockTime crv_rtsp_media_get_position (CrvRTSPMedia *media);
void crv_rtsp_media_free (CrvRTSPMedia *media);

/* The sink of each stream of a media's pipeline (rtsp-media-sink.c); both
 * called from the streaming thread. */
typedef struct {
  void (*prerolled) (guint stream, gpointer user_data);
  void (*render) (guint stream, CrvBuffer *buffer, gpointer user_data);
} CrvRtspMediaSinkFuncs;

#define CRV_TYPE_RTSP_MEDIA_SINK (crv_rtsp_media_sink_get_type ())
G_DECLARE_FINAL_TYPE (CrvRtspMediaSink, crv_rtsp_media_sink, CRV, RTSP_MEDIA_SINK, CrvBaseSink)
CrvElement *crv_rtsp_media_sink_new (guint stream, const CrvRtspMediaSinkFuncs *funcs, gpointer user_data);

gchar *crv_rtsp_sdp_from_media (CrvRTSPMedia *media, const gchar *server_address);

/* ---- mount points and factories --------------------------------------------- */

/* The factory of the longest mount path that is the URL path or ends
 * before a "/" of it (a new reference, NULL when none); *rest is what
 * follows, without the "/". */
CrvRTSPMediaFactory *crv_rtsp_mount_points_match (CrvRTSPMountPoints *mounts, const gchar *path,
    gchar **mount, gchar **rest);

/* ---- connections (rtsp-connection.c) ------------------------------------------ */

typedef struct _CrvRtspConnection CrvRtspConnection;

/* Takes the request. */
typedef void (*CrvRtspRequestFunc) (CrvRtspConnection *connection, CrvRtspRequest *request, gpointer user_data);
typedef void (*CrvRtspClosedFunc) (CrvRtspConnection *connection, gpointer user_data);

CrvRtspConnection *crv_rtsp_connection_new (GSocket *socket, GMainContext *context,
    CrvRtspRequestFunc on_request, CrvRtspClosedFunc on_closed, gpointer user_data);
GInetAddress *crv_rtsp_connection_get_peer (CrvRtspConnection *connection);
GInetAddress *crv_rtsp_connection_get_local (CrvRtspConnection *connection);
/* A reply is never dropped; close_after ends the connection once it is written. */
void crv_rtsp_connection_send (CrvRtspConnection *connection, GBytes *bytes, gboolean close_after);
/* Interleaved data; dropped while the client's RTP backlog is full. */
void crv_rtsp_connection_send_interleaved (CrvRtspConnection *connection, guint8 channel,
    const guint8 *data, gsize size);
/* While a request is pending its answer, no further request is read, so
 * that answers go out in order; cancel frees it should the connection end
 * first. */
void crv_rtsp_connection_hold (CrvRtspConnection *connection, gpointer pending, GDestroyNotify cancel);
void crv_rtsp_connection_release (CrvRtspConnection *connection);
void crv_rtsp_connection_free (CrvRtspConnection *connection);

/* ---- sessions and their streams (rtsp-session.c, rtsp-stream.c) --------------- */

typedef struct _CrvRtspStream CrvRtspStream;

/* Dynamic payload types from 96 on; the clock rate of an audio stream is
 * its sample rate, of any other 90 kHz. */
guint crv_rtsp_stream_payload_type (guint index);
guint crv_rtsp_stream_clock_rate (CrvCaps *caps);

/* Sends to the control connection (TCP) or to the peer's ports over UDP. */
CrvRtspStream *crv_rtsp_stream_new (guint index, CrvCaps *caps, CrvRtspTransport *transport,
    CrvRtspConnection *connection, GError **error);
/* The Transport header of the reply. */
gchar *crv_rtsp_stream_get_transport_reply (CrvRtspStream *stream);
guint16 crv_rtsp_stream_get_next_seq (CrvRtspStream *stream);
guint32 crv_rtsp_stream_get_rtptime (CrvRtspStream *stream, CrvClockTime pts);
void crv_rtsp_stream_send (CrvRtspStream *stream, CrvBuffer *buffer);
/* The connection an interleaved stream goes over; NULL over UDP. */
CrvRtspConnection *crv_rtsp_stream_get_connection (CrvRtspStream *stream);
void crv_rtsp_stream_free (CrvRtspStream *stream);

typedef struct {
  gchar *id;
  gchar *mount;
  guint timeout;        /* seconds */
  gint64 last_used;     /* monotonic microseconds */
  CrvRTSPMedia *media;
  GPtrArray *streams;   /* CrvRtspStream* by index, NULL where not set up */
  gboolean playing;
} CrvRtspSession;

/* Takes the media, whose buffers go to the set-up streams on context. */
CrvRtspSession *crv_rtsp_session_new (const gchar *mount, CrvRTSPMedia *media, GMainContext *context);
void crv_rtsp_session_touch (CrvRtspSession *session);
gboolean crv_rtsp_session_expired (CrvRtspSession *session, gint64 now);
/* Takes the stream, replacing one set up before. */
void crv_rtsp_session_set_stream (CrvRtspSession *session, guint index, CrvRtspStream *stream);
gboolean crv_rtsp_session_has_streams (CrvRtspSession *session);
gboolean crv_rtsp_session_uses_connection (CrvRtspSession *session, CrvRtspConnection *connection);
void crv_rtsp_session_free (CrvRtspSession *session);

/* Gives the session an unguessable id and takes it. */
CrvRtspSession *crv_rtsp_session_pool_add (CrvRTSPSessionPool *pool, CrvRtspSession *session);
/* Marks it used; NULL when unknown or timed out. */
CrvRtspSession *crv_rtsp_session_pool_find (CrvRTSPSessionPool *pool, const gchar *id);
void crv_rtsp_session_pool_remove (CrvRTSPSessionPool *pool, CrvRtspSession *session);
/* Ends the sessions that stream interleaved on a connection that went away. */
void crv_rtsp_session_pool_drop_connection (CrvRTSPSessionPool *pool, CrvRtspConnection *connection);

/* ---- requests of one connection (rtsp-methods.c) ------------------------------ */

typedef struct {
  CrvRTSPMountPoints *mounts;
  CrvRTSPSessionPool *pool;
  GMainContext *context;
} CrvRtspServices;

/* Takes the request; its answer may come later (see crv_rtsp_connection_hold). */
void crv_rtsp_handle_request (const CrvRtspServices *services, CrvRtspConnection *connection,
    CrvRtspRequest *request);

G_END_DECLS
