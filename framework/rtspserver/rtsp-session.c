/* A session: the media one client plays and the streams it set up. */
#include "rtsp-private.h"

#include <stdlib.h>

/* The time-out in seconds; a test switch may shorten it, never lengthen it. */
static guint
session_timeout (void)
{
  const gchar *text = g_getenv (CRV_RTSP_SESSION_TIMEOUT_ENV);
  guint64 value;

  if (text != NULL && g_ascii_string_to_unsigned (text, 10, 1, CRV_RTSP_DEFAULT_SESSION_TIMEOUT, &value, NULL))
    return (guint) value;
  return CRV_RTSP_DEFAULT_SESSION_TIMEOUT;
}

static void
on_media_buffer (guint index, CrvBuffer *buffer, gpointer user_data)
{
  CrvRtspSession *session = user_data;
  /* Buffers of streams the client has not set up are dropped: their slot is NULL. */
  CrvRtspStream *stream = index < session->streams->len ? g_ptr_array_index (session->streams, index) : NULL;

  if (stream != NULL)
    crv_rtsp_stream_send (stream, buffer);
}

/* Takes over media, which crv_rtsp_session_free releases. The id stays NULL until the pool gives
   one. */
CrvRtspSession *
crv_rtsp_session_new (const gchar *mount, CrvRTSPMedia *media, GMainContext *context)
{
  CrvRtspSession *session = g_new0 (CrvRtspSession, 1);

  session->mount = g_strdup (mount);
  session->timeout = session_timeout ();
  session->media = media;
  session->streams = g_ptr_array_new_with_free_func ((GDestroyNotify) crv_rtsp_stream_free);
  /* One NULL slot per media stream, so an index serves for both. The free function also runs on
     empty slots and must accept NULL. */
  g_ptr_array_set_size (session->streams, crv_rtsp_media_get_n_streams (media));
  crv_rtsp_media_set_buffer_func (media, context, on_media_buffer, session);
  crv_rtsp_session_touch (session);
  return session;
}

void
crv_rtsp_session_touch (CrvRtspSession *session)
{
  session->last_used = g_get_monotonic_time ();
}

gboolean
crv_rtsp_session_expired (CrvRtspSession *session, gint64 now)
{
  /* The cast makes the product 64-bit. With a time-out of 60 and a last use at 5000000, the
     session expires once now reaches 65000000. */
  return now - session->last_used >= (gint64) session->timeout * G_USEC_PER_SEC;
}

void
crv_rtsp_session_set_stream (CrvRtspSession *session, guint index, CrvRtspStream *stream)
{
  /* Frees an earlier stream in the slot, so a repeated set-up replaces it. The index must be below
     the number of media streams. */
  crv_rtsp_stream_free (g_ptr_array_index (session->streams, index));
  g_ptr_array_index (session->streams, index) = stream;
}

gboolean
crv_rtsp_session_has_streams (CrvRtspSession *session)
{
  for (guint i = 0; i < session->streams->len; i++)
    if (g_ptr_array_index (session->streams, i) != NULL)
      return TRUE;
  return FALSE;
}

gboolean
crv_rtsp_session_uses_connection (CrvRtspSession *session, CrvRtspConnection *connection)
{
  for (guint i = 0; i < session->streams->len; i++) {
    CrvRtspStream *stream = g_ptr_array_index (session->streams, i);

    /* UDP streams report NULL here and do not match a live connection, which lets their session
       outlast it. */
    if (stream != NULL && crv_rtsp_stream_get_connection (stream) == connection)
      return TRUE;
  }
  return FALSE;
}

void
crv_rtsp_session_free (CrvRtspSession *session)
{
  if (session == NULL)
    return;
  /* The media goes first, as its buffer function holds the session pointer and reads the streams. */
  crv_rtsp_media_free (session->media);
  g_ptr_array_unref (session->streams);
  g_free (session->mount);
  g_free (session->id);
  g_free (session);
}
