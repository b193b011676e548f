/* The media of one description or session: a pipeline of the URI's source
 * and the test-media demuxer, each stream through a queue (the demuxer
 * feeds all of them from one thread) to a sink that hands its buffers, at
 * their time on the clock, to the main context. */
#include "rtsp-private.h"

#define PREPARE_TIMEOUT_SECONDS 10

/* A buffer on its way from a streaming thread to the main context, holding its own reference. */
typedef struct {
  guint stream;
  CrvBuffer *buffer;
} Handed;

struct _CrvRTSPMedia {
  gchar *uri;
  CrvElement *pipeline;
  GMutex lock;
  /* under the lock, while preparing */
  GPtrArray *caps;          /* CrvCaps* by stream */
  /* Appended together with caps, so one index serves both. */
  GPtrArray *pads;          /* the demuxer's pads, by stream */
  guint prerolled;
  gboolean no_more_pads;
  gchar *error;             /* the first error of the pipeline */
  GMainContext *context;
  GSource *prepared_source; /* reports the end of preparing on the context */
  gboolean reported;        /* ... once */
  GSource *prepare_timer;
  CrvRtspMediaPreparedFunc prepared;
  gpointer prepared_data;

  CrvClockTime duration;
  CrvClockTime position;    /* the end of the last buffer handed out */
  GAsyncQueue *handed;      /* Handed*, from the streaming threads */
  GSource *delivery;        /* on the main context, woken by the sinks */
  CrvRtspMediaBufferFunc func;
  gpointer user_data;
};

/* Also the free function of the queue, so entries never delivered go with it. */
static void
handed_free (gpointer data)
{
  Handed *handed = data;

  crv_buffer_unref (handed->buffer);
  g_free (handed);
}

static gboolean report_prepared (gpointer user_data);

/* Once every stream has prerolled, or on the first error, the end of
 * preparing is told on the main context. Called with the lock held. */
static void
check_prepared_locked (CrvRTSPMedia *media)
{
  /* Both parts are needed, since pads and prerolls arrive in any order. With two streams and one
     prerolled, 1 >= 2 fails and the wait goes on. With no streams, 0 >= 0 ends it, and
     report_prepared turns that into an error. */
  gboolean done = media->error != NULL || (media->no_more_pads && media->prerolled >= media->pads->len);

  /* Before prepare has set the callback nothing is told; afterwards, later errors stop at
     reported. */
  if (!done || media->prepared == NULL || media->reported)
    return;
  media->reported = TRUE;
  /* The callers hold the lock and may be on a streaming thread, while report_prepared takes the
     lock itself and belongs on the context, so it is not called directly. */
  media->prepared_source = g_idle_source_new ();
  g_source_set_callback (media->prepared_source, report_prepared, media, NULL);
  g_source_attach (media->prepared_source, media->context);
}

static void
on_prerolled (guint stream, gpointer user_data)
{
  CrvRTSPMedia *media = user_data;

  g_mutex_lock (&media->lock);
  media->prerolled++;
  check_prepared_locked (media);
  g_mutex_unlock (&media->lock);
}

static void
on_render (guint stream, CrvBuffer *buffer, gpointer user_data)
{
  CrvRTSPMedia *media = user_data;
  Handed *handed = g_new (Handed, 1);

  handed->stream = stream;
  /* The queue outlives this call, so it needs its own reference. */
  handed->buffer = crv_buffer_ref (buffer);
  /* Pushed before the wake-up, so that deliver finds it. */
  g_async_queue_push (media->handed, handed);
  g_mutex_lock (&media->lock);
  /* A ready time of 0 is already past and wakes the context. Under the lock, since set_buffer_func
     fills in the field from another thread. */
  if (media->delivery != NULL)
    g_source_set_ready_time (media->delivery, 0);
  g_mutex_unlock (&media->lock);
}

static const CrvRtspMediaSinkFuncs sink_funcs = { on_prerolled, on_render };

/* From the demuxer's thread: each stream gets its queue and sink. */
static void
on_pad_added (CrvElement *demux, CrvPad *pad, gpointer user_data)
{
  CrvRTSPMedia *media = user_data;
  CrvElement *queue = crv_element_factory_make ("queue", NULL);
  CrvElement *sink;
  CrvPad *queue_pad;
  guint stream;

  g_mutex_lock (&media->lock);
  /* The length before adding is the new index: the third pad becomes stream 2. */
  stream = media->pads->len;
  g_ptr_array_add (media->pads, crv_object_ref (pad));
  g_ptr_array_add (media->caps, crv_pad_get_current_caps (pad));
  g_mutex_unlock (&media->lock);
  /* Without a queue the stream will never preroll, so it is counted here to keep preparing from
     waiting for it. */
  if (queue == NULL) {
    on_prerolled (stream, media);
    return;
  }
  sink = crv_rtsp_media_sink_new (stream, &sink_funcs, media);
  crv_bin_add_many (CRV_BIN (media->pipeline), queue, sink, NULL);
  crv_element_link (queue, sink);
  /* The sink follows the pipeline's state before the queue that feeds it, and the demuxer's pad is
     linked last, so data meets elements that are already started. */
  crv_element_sync_state_with_parent (sink);
  crv_element_sync_state_with_parent (queue);
  queue_pad = crv_element_get_static_pad (queue, "sink");
  crv_pad_link (pad, queue_pad);
  crv_object_unref (queue_pad);
}

static void
on_no_more_pads (CrvElement *demux, gpointer user_data)
{
  CrvRTSPMedia *media = user_data;

  g_mutex_lock (&media->lock);
  media->no_more_pads = TRUE;
  /* All streams may have prerolled before this signal, and then no later preroll would trigger the
     check. */
  check_prepared_locked (media);
  g_mutex_unlock (&media->lock);
}

/* Nobody reads the bus: errors are kept (and told) and the rest dropped. */
static CrvBusSyncReply
on_message (CrvBus *bus, CrvMessage *message, gpointer user_data)
{
  CrvRTSPMedia *media = user_data;

  /* May run on any thread that posts a message, hence the lock. Only the first error is kept, as
     later ones are often its consequences. */
  if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_ERROR) {
    GError *error = NULL;

    crv_message_parse_error (message, &error, NULL);
    g_mutex_lock (&media->lock);
    if (media->error == NULL)
      media->error = g_strdup (error != NULL ? error->message : "unknown error");
    check_prepared_locked (media);
    g_mutex_unlock (&media->lock);
    g_clear_error (&error);
  }
  return CRV_BUS_DROP;
}

static gboolean
deliver (gpointer user_data)
{
  CrvRTSPMedia *media = user_data;
  Handed *handed;

  /* Empties the queue, because several pushes can merge into one wake-up. */
  while ((handed = g_async_queue_try_pop (media->handed)) != NULL) {
    CrvBuffer *buffer = handed->buffer;

    if (CRV_CLOCK_TIME_IS_VALID (buffer->pts)) {
      /* A buffer at 2 s lasting 40 ms ends at 2.04 s; one without a duration ends where it starts.
         The maximum keeps the position from stepping back when another stream's buffer ends
         earlier. */
      CrvClockTime end = buffer->pts + (CRV_CLOCK_TIME_IS_VALID (buffer->duration) ? buffer->duration : 0);

      media->position = MAX (media->position, end);
    }
    if (media->func != NULL)
      media->func (handed->stream, buffer, media->user_data);
    handed_free (handed);
  }
  return G_SOURCE_CONTINUE;
}

static gboolean
dispatch_delivery (GSource *source, GSourceFunc callback, gpointer user_data)
{
  /* Put to sleep before the callback runs: a push during delivery then sets the time again,
     whereas resetting it afterwards would lose that wake-up. */
  g_source_set_ready_time (source, -1);
  return callback (user_data);
}

/* With no prepare or check function, the source fires by its ready time alone. */
static GSourceFuncs delivery_funcs = { NULL, NULL, dispatch_delivery, NULL, NULL, NULL };

/* On failure it returns FALSE with error set and may leave a pipeline behind, which
   crv_rtsp_media_free releases. */
static gboolean
build_pipeline (CrvRTSPMedia *media, const gchar *uri, GError **error)
{
  CrvElement *source = crv_element_make_from_uri (CRV_URI_SRC, uri, NULL, error);
  CrvElement *demux;
  CrvBus *bus;

  if (source == NULL)
    return FALSE;
  demux = crv_element_factory_make ("testmediademux", NULL);
  if (demux == NULL) {
    /* The source is still floating and in no bin, so it is sunk and released to free it. */
    crv_object_unref (crv_object_ref_sink (source));
    g_set_error (error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No test-media demuxer (plugin testmedia) is installed");
    return FALSE;
  }
  media->pipeline = crv_object_ref_sink (crv_pipeline_new (NULL));
  crv_bin_add_many (CRV_BIN (media->pipeline), source, demux, NULL);
  bus = crv_pipeline_get_bus (CRV_PIPELINE (media->pipeline));
  /* A sync handler is called directly by the posting thread, so errors arrive without a main loop
     reading the bus. */
  crv_bus_set_sync_handler (bus, on_message, media, NULL);
  crv_object_unref (bus);
  g_signal_connect (demux, "pad-added", G_CALLBACK (on_pad_added), media);
  g_signal_connect (demux, "no-more-pads", G_CALLBACK (on_no_more_pads), media);
  if (!crv_element_link (source, demux)) {
    g_set_error (error, G_IO_ERROR, G_IO_ERROR_FAILED, "Cannot link the source of \"%s\" to the demuxer", uri);
    return FALSE;
  }
  return TRUE;
}

static void
stop_source (GSource **source)
{
  if (*source != NULL) {
    g_source_destroy (*source);
    g_source_unref (*source);
    *source = NULL;
  }
}

/* Copies what it needs under the lock and releases it before the callback, which may call
   functions that take the lock or free the media. */
static gboolean
report_prepared (gpointer user_data)
{
  CrvRTSPMedia *media = user_data;
  g_autoptr (GError) error = NULL;
  g_autofree gchar *failure = NULL;
  guint n_streams;
  /* The duration is asked of stream 0 alone; a failed query or a negative answer leaves it
     unknown. */
  gint64 duration;

  g_mutex_lock (&media->lock);
  stop_source (&media->prepared_source);
  failure = g_strdup (media->error);
  n_streams = media->pads->len;
  g_mutex_unlock (&media->lock);
  /* Stopped in success and failure alike, so no timeout follows the report. */
  stop_source (&media->prepare_timer);
  if (failure != NULL)
    g_set_error (&error, G_IO_ERROR, G_IO_ERROR_FAILED, "Cannot prepare \"%s\": %s", media->uri, failure);
  else if (n_streams == 0)
    g_set_error (&error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "\"%s\" has no streams", media->uri);
  else
    media->duration = crv_pad_query_duration (g_ptr_array_index (media->pads, 0), CRV_FORMAT_TIME, &duration)
        && duration >= 0 ? (CrvClockTime) duration : CRV_CLOCK_TIME_NONE;
  /* The last use of the media here: the callback may free it. */
  media->prepared (media, error, media->prepared_data);
  return G_SOURCE_REMOVE;
}

/* A timeout is treated as a pipeline error, so it ends in the same report. The timer is left to
   report_prepared to stop. */
static gboolean
prepare_timed_out (gpointer user_data)
{
  CrvRTSPMedia *media = user_data;

  g_mutex_lock (&media->lock);
  if (media->error == NULL)
    media->error = g_strdup ("it did not preroll in time");
  check_prepared_locked (media);
  g_mutex_unlock (&media->lock);
  return G_SOURCE_CONTINUE;
}

/* The outcome always comes through func on the context, even when pausing fails at once. The
   context is kept without a reference, so the caller must keep it alive. */
void
crv_rtsp_media_prepare (CrvRTSPMedia *media, GMainContext *context, CrvRtspMediaPreparedFunc func,
    gpointer user_data)
{
  CrvStateChangeResult result;

  media->context = context;
  media->prepared = func;
  media->prepared_data = user_data;
  media->prepare_timer = g_timeout_source_new_seconds (PREPARE_TIMEOUT_SECONDS);
  g_source_set_callback (media->prepare_timer, prepare_timed_out, media, NULL);
  g_source_attach (media->prepare_timer, context);
  /* Streaming threads may preroll as soon as this is called, so the callback fields are set before
     it. */
  result = crv_element_set_state (media->pipeline, CRV_STATE_PAUSED);
  g_mutex_lock (&media->lock);
  if (result == CRV_STATE_CHANGE_FAILURE && media->error == NULL)
    media->error = g_strdup ("the pipeline cannot pause");
  check_prepared_locked (media);
  g_mutex_unlock (&media->lock);
}

CrvRTSPMedia *
crv_rtsp_media_new_for_uri (const gchar *uri, GError **error)
{
  CrvRTSPMedia *media = g_new0 (CrvRTSPMedia, 1);

  g_mutex_init (&media->lock);
  media->uri = g_strdup (uri);
  media->caps = g_ptr_array_new_with_free_func ((GDestroyNotify) crv_caps_unref);
  media->pads = g_ptr_array_new_with_free_func (crv_object_unref);
  media->handed = g_async_queue_new_full (handed_free);
  media->duration = CRV_CLOCK_TIME_NONE;
  /* Everything else is set up by now, so a failed build can go through the ordinary free. */
  if (!build_pipeline (media, uri, error)) {
    crv_rtsp_media_free (media);
    return NULL;
  }
  return media;
}

/* Reads without the lock, so call it after preparing has succeeded; until then the demuxer's
   thread may still add streams. */
guint
crv_rtsp_media_get_n_streams (CrvRTSPMedia *media)
{
  return media->caps->len;
}

/* The caps stay owned by the media, and stream must be below the number of streams. */
CrvCaps *
crv_rtsp_media_get_stream_caps (CrvRTSPMedia *media, guint stream)
{
  return g_ptr_array_index (media->caps, stream);
}

/* CRV_CLOCK_TIME_NONE until preparing succeeds, and also afterwards if the length is unknown. */
CrvClockTime
crv_rtsp_media_get_duration (CrvRTSPMedia *media)
{
  return media->duration;
}

void
crv_rtsp_media_set_buffer_func (CrvRTSPMedia *media, GMainContext *context, CrvRtspMediaBufferFunc func,
    gpointer user_data)
{
  GSource *delivery = g_source_new (&delivery_funcs, sizeof (GSource));

  /* Set before the source is attached, so that deliver sees them from its first run. */
  media->func = func;
  media->user_data = user_data;
  g_source_set_callback (delivery, deliver, media, NULL);
  g_source_attach (delivery, context);
  g_mutex_lock (&media->lock);
  media->delivery = delivery;
  g_mutex_unlock (&media->lock);
}

/* What was handed out before a seek is not played any more. */
static void
drop_handed (CrvRTSPMedia *media)
{
  Handed *handed;

  while ((handed = g_async_queue_try_pop (media->handed)) != NULL)
    handed_free (handed);
}

/* An invalid start resumes from where the pipeline stands, without a seek. */
gboolean
crv_rtsp_media_play (CrvRTSPMedia *media, CrvClockTime start, GError **error)
{
  if (CRV_CLOCK_TIME_IS_VALID (start)) {
    if (!crv_element_seek_simple (media->pipeline, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH | CRV_SEEK_FLAG_ACCURATE,
            (gint64) start)) {
      g_set_error (error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "The media cannot seek");
      return FALSE;
    }
    /* The flush does not reach buffers the sinks have already put in this queue. */
    drop_handed (media);
    /* Assigned directly, since deliver only raises it: after a seek from 30 s to 10 s it would
       otherwise stay at 30 s. */
    media->position = start;
  }
  if (crv_element_set_state (media->pipeline, CRV_STATE_PLAYING) == CRV_STATE_CHANGE_FAILURE) {
    g_set_error (error, G_IO_ERROR, G_IO_ERROR_FAILED, "The media cannot play");
    return FALSE;
  }
  return TRUE;
}

/* Buffers already in the queue are still delivered after this. */
void
crv_rtsp_media_pause (CrvRTSPMedia *media)
{
  crv_element_set_state (media->pipeline, CRV_STATE_PAUSED);
}

CrvClockTime
crv_rtsp_media_get_position (CrvRTSPMedia *media)
{
  return media->position;
}

/* Also frees a media whose build failed, with the pipeline and sources still NULL. */
void
crv_rtsp_media_free (CrvRTSPMedia *media)
{
  if (media == NULL)
    return;
  /* Joins the streaming threads: nothing is handed out after this. */
  if (media->pipeline != NULL) {
    crv_element_set_state (media->pipeline, CRV_STATE_NULL);
    crv_object_unref (media->pipeline);
  }
  stop_source (&media->delivery);
  /* A report still waiting on the context is cancelled here, so the callback does not run for
     freed media. */
  stop_source (&media->prepared_source);
  stop_source (&media->prepare_timer);
  g_async_queue_unref (media->handed);
  g_ptr_array_unref (media->pads);
  g_ptr_array_unref (media->caps);
  g_free (media->error);
  g_free (media->uri);
  g_mutex_clear (&media->lock);
  g_free (media);
}
