/* Writing a media description: the medium is played to its end, under the
 * monitors, through its source, type finding and the demuxer for its type
 * (when one takes it); a fakesink after each stream records its caps, tags
 * and, for a full analysis, every frame. */
#include "validate-media-descriptor-private.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <string.h>
#include <unistd.h>

/* Builds a description by playing a medium once and recording what passes. The discovering
   constructor links a source to typefind and blocks in play_through until the end, an error or the
   timeout. Meanwhile have_type adds a demuxer, or a sink directly when none fits, and
   record_stream gives each new pad a fakesink whose probe fills in the stream. These callbacks
   share a Discovery on the constructor's stack, so the pipeline must be stopped before that
   function returns. The result is then turned into XML and saved on request. */
struct _CrvValidateMediaDescriptorWriter {
  CrvValidateMediaDescriptor parent;
};

G_DEFINE_TYPE (CrvValidateMediaDescriptorWriter, crv_validate_media_descriptor_writer,
    CRV_TYPE_VALIDATE_MEDIA_DESCRIPTOR)

static void
crv_validate_media_descriptor_writer_class_init (CrvValidateMediaDescriptorWriterClass *klass)
{
  (void) klass;
}

static void
crv_validate_media_descriptor_writer_init (CrvValidateMediaDescriptorWriter *writer)
{
  (void) writer;
}

/* How long one medium may take to play through before it counts as stuck. */
#define DISCOVER_TIMEOUT (60 * CRV_SECOND)

typedef struct {
  CrvValidateMediaInfo *info;
  CrvElement *pipeline;
  GMutex lock;           /* guards info while streams play */
  gboolean full;
} Discovery;

/* What one sink's probe needs. The probe frees this struct with g_free when it is removed, but not
   the stream, which belongs to info->streams. */
typedef struct {
  Discovery *discovery;
  CrvValidateMediaStream *stream;
} StreamProbe;

/* An empty list gives NULL just like a missing one, so it leaves no tags element in the XML. */
static gchar *
tags_text (const CrvTagList *tags)
{
  return tags && !crv_tag_list_is_empty (tags) ? crv_tag_list_to_string (tags) : NULL;
}

static CrvPadProbeReturn
stream_probe (CrvPad *pad, CrvPadProbeInfo *probe, gpointer user_data)
{
  (void) pad;
  StreamProbe *sp = user_data;
  Discovery *d = sp->discovery;
  /* Streams can play on separate threads and share d->info->tags, so the whole record is made
     under the lock. */
  g_mutex_lock (&d->lock);
  if (probe->type & CRV_PAD_PROBE_TYPE_BUFFER) {
    CrvBuffer *buffer = CRV_PAD_PROBE_INFO_BUFFER (probe);
    if (d->full) {
      gsize size = crv_buffer_get_size (buffer);
      /* g_malloc (0) returns NULL; asking for one byte gives an empty buffer a real pointer. The
         size stays 0, so the checksum is taken over no bytes. */
      guint8 *data = g_malloc (size ? size : 1);
      crv_buffer_extract (buffer, 0, data, size);
      /* The values are positional and must keep the field order of CrvValidateMediaFrame, where
         keyframe comes before size. A keyframe is a buffer without the delta flag. The checksum
         string is handed to the array with the frame. */
      CrvValidateMediaFrame frame = {
        CRV_BUFFER_PTS (buffer), CRV_BUFFER_DTS (buffer), CRV_BUFFER_DURATION (buffer), CRV_BUFFER_OFFSET (buffer),
        (CRV_MINI_OBJECT_FLAGS (buffer) & CRV_BUFFER_FLAG_DELTA_UNIT) == 0, size,
        g_compute_checksum_for_data (G_CHECKSUM_MD5, data, size),
      };
      g_free (data);
      g_array_append_val (sp->stream->frames, frame);
    }
  } else {
    CrvEvent *event = CRV_PAD_PROBE_INFO_EVENT (probe);
    if (CRV_EVENT_TYPE (event) == CRV_EVENT_CAPS) {
      CrvCaps *caps;
      crv_event_parse_caps (event, &caps);
      /* Later caps replace earlier ones, so the description ends up with the last caps of the
         stream. */
      g_free (sp->stream->caps);
      sp->stream->caps = crv_caps_to_string (caps);
    } else if (CRV_EVENT_TYPE (event) == CRV_EVENT_TAG) {
      CrvTagList *tags;
      crv_event_parse_tag (event, &tags);
      /* Tags of global scope describe the whole file, the others this stream. A new tag event
         replaces the earlier text and is not merged with it. */
      gchar **into = crv_tag_list_get_scope (tags) == CRV_TAG_SCOPE_GLOBAL ? &d->info->tags : &sp->stream->tags;
      g_free (*into);
      *into = tags_text (tags);
    }
  }
  g_mutex_unlock (&d->lock);
  return CRV_PAD_PROBE_OK;
}

/* A recording fakesink for the pad, added and started. */
static void
record_stream (Discovery *d, CrvPad *pad, const gchar *id)
{
  CrvElement *sink = crv_element_factory_make ("fakesink", NULL);
  if (sink == NULL)
    return;
  /* Without waiting for the clock the medium runs as fast as it can be read, which matters against
     DISCOVER_TIMEOUT. */
  g_object_set (sink, "sync", FALSE, NULL);
  StreamProbe *sp = g_new0 (StreamProbe, 1);
  sp->discovery = d;
  sp->stream = _crv_validate_media_stream_new (id);
  /* The demuxer may add this pad while probes of earlier streams are already writing to info. */
  g_mutex_lock (&d->lock);
  g_ptr_array_add (d->info->streams, sp->stream);
  g_mutex_unlock (&d->lock);
  CrvPad *sinkpad = crv_element_get_static_pad (sink, "sink");
  /* Installed before the pad is linked, so that the caps event and the first buffer pass through
     the probe. */
  crv_pad_add_probe (sinkpad, CRV_PAD_PROBE_TYPE_DATA_DOWNSTREAM, stream_probe, sp, g_free);
  crv_bin_add (CRV_BIN (d->pipeline), sink);
  /* An element added to a running pipeline does not take over its state by itself, and a sink that
     is not started would refuse data. */
  crv_element_sync_state_with_parent (sink);
  crv_pad_link (pad, sinkpad);
  crv_object_unref (sinkpad);
}

static void
demuxer_pad_added (CrvElement *demuxer, CrvPad *pad, Discovery *d)
{
  (void) demuxer;
  record_stream (d, pad, CRV_PAD_NAME (pad));
}

/* The demuxer of the type: the highest ranked one that takes it. */
static CrvElement *
demuxer_for (const CrvCaps *caps)
{
  GList *all = crv_element_factory_list_get_elements (CRV_ELEMENT_FACTORY_TYPE_DEMUXER, CRV_RANK_MARGINAL);
  GList *fitting = crv_element_factory_list_filter (all, caps, CRV_PAD_SINK, FALSE);
  /* The list comes in order of falling rank, so its first entry is the best. With no entry the
     result is NULL, and have_type records the undivided stream. */
  CrvElement *demuxer = fitting ? crv_element_factory_create (fitting->data, NULL) : NULL;
  crv_plugin_feature_list_free (fitting);
  crv_plugin_feature_list_free (all);
  return demuxer;
}

static void
have_type (CrvElement *typefind, guint probability, CrvCaps *caps, Discovery *d)
{
  (void) probability;
  CrvPad *src = crv_element_get_static_pad (typefind, "src");
  CrvElement *demuxer = demuxer_for (caps);
  if (demuxer) {
    g_mutex_lock (&d->lock);
    d->info->container_caps = crv_caps_to_string (caps);
    g_mutex_unlock (&d->lock);
    /* Connected before the demuxer is started and linked, so no pad can appear unnoticed. */
    g_signal_connect (demuxer, "pad-added", G_CALLBACK (demuxer_pad_added), d);
    crv_bin_add (CRV_BIN (d->pipeline), demuxer);
    crv_element_sync_state_with_parent (demuxer);
    CrvPad *sinkpad = crv_element_get_static_pad (demuxer, "sink");
    crv_pad_link (src, sinkpad);
    crv_object_unref (sinkpad);
  } else {
    record_stream (d, src, "stream");
  }
  crv_object_unref (src);
}

/* Plays the pipeline to its end; FALSE with the error it posted. */
static gboolean
play_through (Discovery *d, GError **error)
{
  CrvBus *bus = crv_element_get_bus (d->pipeline);
  /* A failure is remembered rather than returned at once, because the bus may hold an error
     message that names the real cause. The general state change error is set when no such message
     came. */
  gboolean ok = crv_element_set_state (d->pipeline, CRV_STATE_PLAYING) != CRV_STATE_CHANGE_FAILURE;
  CrvMessage *end = crv_bus_timed_pop_filtered (bus, DISCOVER_TIMEOUT, CRV_MESSAGE_EOS | CRV_MESSAGE_ERROR);
  if (end == NULL) {
    g_set_error (error, CRV_CORE_ERROR, CRV_CORE_ERROR_FAILED, "%s did not play to its end within %u s",
        d->info->uri, (guint) (DISCOVER_TIMEOUT / CRV_SECOND));
    ok = FALSE;
  } else if (CRV_MESSAGE_TYPE (end) == CRV_MESSAGE_ERROR) {
    crv_message_parse_error (end, error, NULL);
    ok = FALSE;
  } else if (!ok) {
    g_set_error (error, CRV_CORE_ERROR, CRV_CORE_ERROR_STATE_CHANGE, "%s could not be played", d->info->uri);
  }
  if (ok) {
    /* A failed query or a negative answer is stored as CRV_CLOCK_TIME_NONE, so an unknown length
       is not mistaken for a length of 0. */
    gint64 duration = -1;
    d->info->duration = crv_element_query_duration (d->pipeline, CRV_FORMAT_TIME, &duration) && duration >= 0
                            ? (CrvClockTime) duration : CRV_CLOCK_TIME_NONE;
    CrvQuery *query = crv_query_new_seeking (CRV_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (crv_element_query (d->pipeline, query))
      crv_query_parse_seeking (query, NULL, &seekable, NULL, NULL);
    d->info->seekable = seekable;
    crv_query_unref (query);
  }
  if (end)
    crv_message_unref (end);
  /* Stops the streaming threads, after which no probe or signal uses the Discovery on the caller's
     stack. It has to follow the queries, which a stopped pipeline could not answer. */
  crv_element_set_state (d->pipeline, CRV_STATE_NULL);
  crv_object_unref (bus);
  return ok;
}

CrvValidateMediaDescriptorWriter *
crv_validate_media_descriptor_writer_new_discover (CrvValidateRunner *runner, const gchar *uri,
    CrvValidateMediaDescriptorWriterFlags flags, GError **error)
{
  g_return_val_if_fail (uri != NULL, NULL);
  CrvValidateMediaDescriptorWriter *writer = g_object_new (CRV_TYPE_VALIDATE_MEDIA_DESCRIPTOR_WRITER, NULL);
  CrvValidateMediaInfo *info = _crv_validate_media_descriptor_info (CRV_VALIDATE_MEDIA_DESCRIPTOR (writer));
  info->uri = g_strdup (uri);
  info->frame_detection = (flags & CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_FULL) != 0;
  crv_validate_reporter_set_name (CRV_VALIDATE_REPORTER (writer), uri);
  if (runner)
    crv_validate_reporter_set_runner (CRV_VALIDATE_REPORTER (writer), runner);

  CrvElement *source = crv_element_make_from_uri (CRV_URI_SRC, uri, NULL, error);
  CrvElement *typefind = source ? crv_element_factory_make ("typefind", NULL) : NULL;
  if (source && typefind == NULL)
    g_set_error (error, CRV_CORE_ERROR, CRV_CORE_ERROR_MISSING_PLUGIN, "No typefind element");
  if (typefind == NULL) {
    /* The new source has a floating reference and no bin has taken it; sinking it first makes the
       unref release it properly. */
    if (source)
      crv_object_unref (crv_object_ref_sink (source));
    g_object_unref (writer);
    return NULL;
  }
  Discovery d = { info, crv_object_ref_sink (crv_pipeline_new ("media-descriptor-writer")), { 0 },
                  info->frame_detection };
  g_mutex_init (&d.lock);
  crv_bin_add_many (CRV_BIN (d.pipeline), source, typefind, NULL);
  crv_element_link (source, typefind);
  g_signal_connect (typefind, "have-type", G_CALLBACK (have_type), &d);
  /* Created before playback starts, so the monitor is in place when the demuxer and sinks are
     added. */
  CrvValidateMonitor *monitor = runner ? crv_validate_monitor_factory_create (CRV_OBJECT (d.pipeline), runner, NULL)
                                       : NULL;
  if (monitor && (flags & CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_HANDLE_GLOGS))
    crv_validate_reporter_set_handle_g_logs (CRV_VALIDATE_REPORTER (monitor));
  gboolean ok = play_through (&d, error);
  if (monitor) {
    crv_validate_reporter_purge_reports (CRV_VALIDATE_REPORTER (monitor));
    g_object_unref (monitor);
  }
  crv_object_unref (d.pipeline);
  g_mutex_clear (&d.lock);
  if (!ok) {
    g_object_unref (writer);
    return NULL;
  }
  return writer;
}

gchar *
crv_validate_media_descriptor_writer_serialize (CrvValidateMediaDescriptorWriter *writer)
{
  return crv_validate_media_descriptor_serialize (CRV_VALIDATE_MEDIA_DESCRIPTOR (writer));
}

/* FALSE tells that the file could not be written, but not why, since the GError is not asked for. */
gboolean
crv_validate_media_descriptor_writer_write (CrvValidateMediaDescriptorWriter *writer, const gchar *path)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_MEDIA_DESCRIPTOR_WRITER (writer) && path != NULL, FALSE);
  gchar *text = crv_validate_media_descriptor_writer_serialize (writer);
  /* Written to a temporary file beside it and renamed into place. */
  gboolean ok = g_file_set_contents (path, text, -1, NULL);
  g_free (text);
  return ok;
}
