/* The media of one description or session: the streams of a test-media URI,
 * handed out buffer by buffer at the media's own pace. */
#include "rtsp-private.h"

#include <string.h>

#define BUFFER_SIZE 16

struct _CrvRTSPMedia {
  CrvTestMedia *description;
  GMainContext *context;
  CrvRtspMediaBufferFunc func;
  gpointer user_data;
  GSource *pacer;
  CrvClockTime position;     /* time stamp of the next buffers */
  CrvClockTime paced_from;   /* position when playing began ... */
  gint64 paced_since;        /* ... at this monotonic time */
};

CrvRTSPMedia *
crv_rtsp_media_new_for_uri (const gchar *uri, GError **error)
{
  g_autofree gchar *path = NULL;
  CrvTestMedia *description;
  CrvRTSPMedia *media;

  if (!crv_uri_has_protocol (uri, "file") || (path = g_filename_from_uri (uri, NULL, error)) == NULL) {
    if (error != NULL && *error == NULL)
      g_set_error (error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Cannot stream \"%s\": not a file URI", uri);
    return NULL;
  }
  description = crv_test_media_load (path, error);
  if (description == NULL)
    return NULL;
  if (description->streams->len == 0) {
    g_set_error (error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "\"%s\" has no streams", uri);
    crv_test_media_free (description);
    return NULL;
  }
  media = g_new0 (CrvRTSPMedia, 1);
  media->description = description;
  media->position = 0;
  return media;
}

guint
crv_rtsp_media_get_n_streams (CrvRTSPMedia *media)
{
  return media->description->streams->len;
}

CrvCaps *
crv_rtsp_media_get_stream_caps (CrvRTSPMedia *media, guint stream)
{
  CrvTestMediaStream *s = g_ptr_array_index (media->description->streams, stream);

  return s->caps;
}

CrvClockTime
crv_rtsp_media_get_duration (CrvRTSPMedia *media)
{
  return media->description->duration;
}

gboolean
crv_rtsp_media_is_seekable (CrvRTSPMedia *media)
{
  return media->description->seekable && !media->description->live;
}

void
crv_rtsp_media_set_buffer_func (CrvRTSPMedia *media, GMainContext *context, CrvRtspMediaBufferFunc func,
    gpointer user_data)
{
  media->context = context;
  media->func = func;
  media->user_data = user_data;
}

static gboolean
at_end (CrvRTSPMedia *media)
{
  return CRV_CLOCK_TIME_IS_VALID (media->description->duration) && media->position >= media->description->duration;
}

static gint64
due_time (CrvRTSPMedia *media)
{
  return media->paced_since + (gint64) ((media->position - media->paced_from) / CRV_USECOND);
}

static void
emit_buffers (CrvRTSPMedia *media)
{
  CrvClockTime duration = media->description->buffer_duration;

  for (guint i = 0; i < crv_rtsp_media_get_n_streams (media); i++) {
    guint8 data[BUFFER_SIZE] = { 0 };
    guint64 number = media->position / MAX (duration, 1);
    g_autoptr (CrvBuffer) buffer = NULL;

    data[0] = (guint8) i;
    memcpy (data + 8, &number, sizeof number);
    buffer = crv_buffer_new_memdup (data, sizeof data);
    buffer->pts = buffer->dts = media->position;
    buffer->duration = duration;
    if (media->func != NULL)
      media->func (i, buffer, media->user_data);
  }
  media->position += MAX (duration, 1);
}

static gboolean
pace (gpointer user_data)
{
  CrvRTSPMedia *media = user_data;
  gint64 now = g_get_monotonic_time ();

  while (!at_end (media) && due_time (media) <= now)
    emit_buffers (media);
  if (at_end (media)) {
    media->pacer = NULL;
    return G_SOURCE_REMOVE;
  }
  g_source_set_ready_time (media->pacer, due_time (media));
  return G_SOURCE_CONTINUE;
}

static gboolean
dispatch_pacer (GSource *source, GSourceFunc callback, gpointer user_data)
{
  return callback (user_data);
}

static GSourceFuncs pacer_funcs = { NULL, NULL, dispatch_pacer, NULL, NULL, NULL };

gboolean
crv_rtsp_media_play (CrvRTSPMedia *media, CrvClockTime start, GError **error)
{
  crv_rtsp_media_pause (media);
  if (CRV_CLOCK_TIME_IS_VALID (start)) {
    if (start != media->position && !crv_rtsp_media_is_seekable (media)) {
      g_set_error (error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "The media cannot seek");
      return FALSE;
    }
    media->position = start;
  }
  media->paced_from = media->position;
  media->paced_since = g_get_monotonic_time ();
  if (at_end (media))
    return TRUE;
  media->pacer = g_source_new (&pacer_funcs, sizeof (GSource));
  g_source_set_callback (media->pacer, pace, media, NULL);
  g_source_set_ready_time (media->pacer, 0);
  g_source_attach (media->pacer, media->context);
  g_source_unref (media->pacer);
  return TRUE;
}

void
crv_rtsp_media_pause (CrvRTSPMedia *media)
{
  if (media->pacer != NULL) {
    g_source_destroy (media->pacer);
    media->pacer = NULL;
  }
}

CrvClockTime
crv_rtsp_media_get_position (CrvRTSPMedia *media)
{
  return media->position;
}

void
crv_rtsp_media_free (CrvRTSPMedia *media)
{
  if (media == NULL)
    return;
  crv_rtsp_media_pause (media);
  crv_test_media_free (media->description);
  g_free (media);
}
