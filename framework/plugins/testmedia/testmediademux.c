/* testmediademux: splits a test-media file into its streams. It gathers the
 * whole file, then adds one sometimes pad per stream line and streams all
 * of them from a thread of its own, interleaved by time: each pad starts
 * with stream-start, caps, segment, tags and TOC, then gets buffers of
 * deterministic content, time stamps and durations, and ends with EOS. */
#include "testmedia.h"
#include "scripted-events.h"

#include <string.h>

typedef struct {
  CrvPad *pad;
  const CrvTestMediaStream *info;
  guint number;        /* its place among the stream lines */
  guint64 count;       /* buffers in the whole stream */
  gint64 next;         /* index of the next buffer; -1 or count: done */
  gboolean started;    /* segment, tags and TOC sent */
  gboolean need_segment;
  gboolean done;       /* ended, unlinked, or downstream wants no more */
  gboolean linked;     /* the last push found a peer */
} DemuxStream;

struct _CrvTestMediaDemux {
  CrvElement parent;
  CrvPad *sinkpad;
  GByteArray *data;     /* the file as it arrives */
  gchar *upstream_id;   /* stream id of the incoming stream */
  /* Set once the file is whole, cleared going back to READY, both under
   * the sink pad's stream lock and the object lock; the streaming thread
   * reads them freely. */
  CrvTestMedia *media;
  GPtrArray *streams;   /* DemuxStream* */
  GPtrArray *pads;      /* the streams' pads, for queries and seeks from other threads */
  CrvSegment segment;   /* the one every pad plays; under the stream lock, position also under the object lock */
  guint next_event;     /* first scripted event not yet posted */
  gboolean eos_sent;
  TestTimer *buffering; /* posts the buffering events on the wall clock */
  guint32 last_seek;    /* seqnum of the seek handled last: each sink sends it */
  gboolean instant_rate; /* rate changes in place are accepted (test switch) */
};

G_DEFINE_TYPE (CrvTestMediaDemux, crv_test_media_demux, CRV_TYPE_ELEMENT)

CRV_DEBUG_CATEGORY_STATIC (demux_debug);

/* The test switch that lets the demuxer take rate changes in place. */
#define INSTANT_RATE_SWITCH "CRV_TEST_MEDIA_INSTANT_RATE"

#define CONTAINER_CAPS CRV_TEST_MEDIA_CAPS "; video/quicktime; audio/x-m4a; application/ogg; video/x-matroska; " \
  "video/webm; video/x-msvideo; video/mpegts; audio/x-wav"

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS (CONTAINER_CAPS));

/* Pads are named after the kind of their stream, counted per kind. */
static const struct {
  const gchar *prefix;  /* of the caps' media type; NULL: any other */
  const gchar *kind;
} pad_kinds[] = {
  { "video/", "video" }, { "image/", "video" }, { "audio/", "audio" },
  { "text/", "subtitle" }, { "subtitle/", "subtitle" }, { "application/x-subtitle", "subtitle" },
  { NULL, "src" },
};

static CrvStaticPadTemplate src_templates[] = {
  CRV_STATIC_PAD_TEMPLATE ("video_%u", CRV_PAD_SRC, CRV_PAD_SOMETIMES, CRV_STATIC_CAPS_ANY),
  CRV_STATIC_PAD_TEMPLATE ("audio_%u", CRV_PAD_SRC, CRV_PAD_SOMETIMES, CRV_STATIC_CAPS_ANY),
  CRV_STATIC_PAD_TEMPLATE ("subtitle_%u", CRV_PAD_SRC, CRV_PAD_SOMETIMES, CRV_STATIC_CAPS_ANY),
  CRV_STATIC_PAD_TEMPLATE ("src_%u", CRV_PAD_SRC, CRV_PAD_SOMETIMES, CRV_STATIC_CAPS_ANY),
};

static const gchar *
stream_kind (const CrvCaps *caps)
{
  const gchar *media_type = crv_caps_get_size (caps) > 0
      ? crv_structure_get_name (crv_caps_get_structure (caps, 0)) : "";
  for (guint i = 0; i < G_N_ELEMENTS (pad_kinds); i++)
    if (pad_kinds[i].prefix == NULL || g_str_has_prefix (media_type, pad_kinds[i].prefix))
      return pad_kinds[i].kind;
  g_assert_not_reached ();
}

static CrvStaticPadTemplate *
template_of_kind (const gchar *kind)
{
  for (guint i = 0; i < G_N_ELEMENTS (src_templates); i++)
    if (g_str_has_prefix (src_templates[i].name_template, kind)
        && src_templates[i].name_template[strlen (kind)] == '_')
      return &src_templates[i];
  g_assert_not_reached ();
}

/* ---- buffers of a stream ------------------------------------------------ */

static CrvClockTime
media_duration (CrvTestMediaDemux *demux)
{
  return demux->media->duration;
}

/* Without a duration a stream holds one buffer. */
static guint64
buffer_count (CrvTestMediaDemux *demux, const CrvTestMediaStream *info)
{
  CrvClockTime duration = media_duration (demux);
  if (!CRV_CLOCK_TIME_IS_VALID (duration))
    return 1;
  return (duration + info->buffer_duration - 1) / info->buffer_duration;
}

static CrvClockTime
buffer_pts (const DemuxStream *stream, gint64 index)
{
  return (CrvClockTime) index * stream->info->buffer_duration;
}

static CrvBuffer *
make_buffer (CrvTestMediaDemux *demux, const DemuxStream *stream)
{
  guint size = stream->info->buffer_size;
  guint8 *data = g_malloc (size);
  crv_test_media_fill_buffer (data, size, stream->number, (guint64) stream->next);
  CrvBuffer *buffer = crv_buffer_new_wrapped_bytes (g_bytes_new_take (data, size));
  CrvClockTime pts = buffer_pts (stream, stream->next);
  CrvClockTime duration = stream->info->buffer_duration, end = media_duration (demux);
  if (CRV_CLOCK_TIME_IS_VALID (end) && pts + duration > end)
    duration = end - pts;
  buffer->pts = pts;
  buffer->dts = pts;
  buffer->duration = duration;
  buffer->offset = (guint64) stream->next;
  buffer->offset_end = (guint64) stream->next + 1;
  return buffer;
}

/* Where each stream begins in the segment: the buffer that holds its start
 * going forward, the one before its end going backward. */
static void
position_stream (CrvTestMediaDemux *demux, DemuxStream *stream)
{
  const CrvSegment *segment = &demux->segment;
  CrvClockTime step = stream->info->buffer_duration;
  stream->need_segment = TRUE;
  stream->done = FALSE;
  stream->linked = TRUE;
  if (segment->rate >= 0) {
    stream->next = (gint64) (segment->start / step);
    return;
  }
  CrvClockTime end = segment->stop != (guint64) -1 ? segment->stop : media_duration (demux);
  if (!CRV_CLOCK_TIME_IS_VALID (end))
    end = stream->count * step;
  stream->next = end == 0 ? -1 : (gint64) MIN ((end - 1) / step, stream->count - 1);
}

static gboolean
stream_has_more (CrvTestMediaDemux *demux, const DemuxStream *stream)
{
  if (stream->done || stream->next < 0 || (guint64) stream->next >= stream->count)
    return FALSE;
  CrvClockTime pts = buffer_pts (stream, stream->next);
  const CrvSegment *segment = &demux->segment;
  if (segment->rate >= 0)
    return segment->stop == (guint64) -1 || pts < segment->stop;
  return pts + stream->info->buffer_duration > segment->start;
}

/* The stream whose next buffer comes first in playing order. */
static DemuxStream *
next_stream (CrvTestMediaDemux *demux)
{
  DemuxStream *best = NULL;
  gboolean forward = demux->segment.rate >= 0;
  for (guint i = 0; i < demux->streams->len; i++) {
    DemuxStream *stream = g_ptr_array_index (demux->streams, i);
    if (!stream_has_more (demux, stream))
      continue;
    if (best == NULL)
      best = stream;
    else if (forward ? buffer_pts (stream, stream->next) < buffer_pts (best, best->next)
                     : buffer_pts (stream, stream->next) > buffer_pts (best, best->next))
      best = stream;
  }
  return best;
}

/* ---- events of a stream ------------------------------------------------- */

static gchar *
stream_id (CrvTestMediaDemux *demux, const DemuxStream *stream)
{
  if (demux->upstream_id)
    return g_strdup_printf ("%s/%s", demux->upstream_id, stream->info->id);
  return g_strdup (stream->info->id);
}

/* The rest of the start of a stream, before its first buffer (stream-start
 * and caps went with the pad). */
static void
start_stream (CrvTestMediaDemux *demux, DemuxStream *stream)
{
  CrvTestMedia *media = demux->media;
  crv_pad_push_event (stream->pad, crv_event_new_segment (&demux->segment));
  stream->need_segment = FALSE;
  if (stream->info->tags) {
    CrvTagList *tags = crv_tag_list_copy (stream->info->tags);
    crv_tag_list_set_scope (tags, CRV_TAG_SCOPE_STREAM);
    crv_pad_push_event (stream->pad, crv_event_new_tag (tags));
  }
  if (media->tags)
    crv_pad_push_event (stream->pad, crv_event_new_tag (crv_tag_list_copy (media->tags)));
  if (media->toc)
    crv_pad_push_event (stream->pad, crv_event_new_toc (media->toc, FALSE));
  if (stream->info->misc)
    crv_pad_push_event (stream->pad, crv_event_new_custom (CRV_EVENT_CUSTOM_DOWNSTREAM,
        crv_structure_new (CRV_TEST_MEDIA_MISC_EVENT, "misc", CRV_TYPE_STRUCTURE, stream->info->misc, NULL)));
  stream->started = TRUE;
}

static void
push_eos_everywhere (CrvTestMediaDemux *demux)
{
  demux->eos_sent = TRUE;
  for (guint i = 0; i < demux->streams->len; i++) {
    DemuxStream *stream = g_ptr_array_index (demux->streams, i);
    if (!stream->started)
      start_stream (demux, stream);
    crv_pad_push_event (stream->pad, crv_event_new_eos ());
  }
}

/* Scripted events due before until are posted first (going forward only). */
static CrvFlowReturn
post_due_events (CrvTestMediaDemux *demux, CrvClockTime until)
{
  GPtrArray *events = demux->media->events;
  while (demux->next_event < events->len) {
    CrvTestMediaEvent *event = g_ptr_array_index (events, demux->next_event);
    if (event->time >= until)
      break;
    demux->next_event++;
    CrvFlowReturn ret = test_media_post_event (CRV_ELEMENT (demux), event);
    if (ret != CRV_FLOW_OK)
      return ret;
  }
  return CRV_FLOW_OK;
}

static void
skip_events_before (CrvTestMediaDemux *demux, CrvClockTime time)
{
  GPtrArray *events = demux->media->events;
  demux->next_event = 0;
  while (demux->next_event < events->len
      && ((CrvTestMediaEvent *) g_ptr_array_index (events, demux->next_event))->time < time)
    demux->next_event++;
}

static gboolean
every_stream_unlinked (CrvTestMediaDemux *demux)
{
  for (guint i = 0; i < demux->streams->len; i++)
    if (((DemuxStream *) g_ptr_array_index (demux->streams, i))->linked)
      return FALSE;
  return TRUE;
}

/* ---- the streaming thread ------------------------------------------------ */

static void
stop_streaming (CrvTestMediaDemux *demux, CrvFlowReturn ret)
{
  crv_pad_pause_task (demux->sinkpad);
  if (ret == CRV_FLOW_FLUSHING || ret == CRV_FLOW_OK)
    return;
  if (ret == CRV_FLOW_NOT_LINKED || ret < CRV_FLOW_EOS)
    CRV_ELEMENT_FLOW_ERROR (demux, ret);
  if (!demux->eos_sent)
    push_eos_everywhere (demux);
}

static void
demux_loop (gpointer data)
{
  CrvTestMediaDemux *demux = data;
  if (demux->media->stall) {
    /* holds preroll back for ever; the task comes back here until stopped */
    g_usleep (10 * G_TIME_SPAN_MILLISECOND);
    return;
  }
  DemuxStream *stream = next_stream (demux);
  if (stream == NULL) {
    stop_streaming (demux, CRV_FLOW_EOS);
    return;
  }
  if (!stream->started)
    start_stream (demux, stream);
  else if (stream->need_segment) {
    crv_pad_push_event (stream->pad, crv_event_new_segment (&demux->segment));
    stream->need_segment = FALSE;
  }
  CrvBuffer *buffer = make_buffer (demux, stream);
  CrvFlowReturn ret = demux->segment.rate >= 0 ? post_due_events (demux, buffer->pts + buffer->duration)
                                                : CRV_FLOW_OK;
  if (ret != CRV_FLOW_OK) {
    crv_buffer_unref (buffer);
    stop_streaming (demux, ret);
    return;
  }
  CRV_OBJECT_LOCK (demux);
  demux->segment.position = buffer->pts;
  CRV_OBJECT_UNLOCK (demux);
  stream->next += demux->segment.rate >= 0 ? 1 : -1;
  ret = crv_pad_push (stream->pad, buffer);
  stream->linked = ret != CRV_FLOW_NOT_LINKED;
  switch (ret) {
    case CRV_FLOW_OK:
      break;
    case CRV_FLOW_NOT_LINKED:
      /* a stream nobody takes is skipped, as long as another one is taken */
      stream->done = TRUE;
      if (every_stream_unlinked (demux))
        stop_streaming (demux, ret);
      break;
    case CRV_FLOW_EOS:
      stream->done = TRUE;
      break;
    default:
      stop_streaming (demux, ret);
  }
}

/* ---- the whole file ------------------------------------------------------ */

static gboolean demux_src_event (CrvPad *pad, CrvObject *parent, CrvEvent *event);
static gboolean demux_src_query (CrvPad *pad, CrvObject *parent, CrvQuery *query);

static void
clear_streams (CrvTestMediaDemux *demux)
{
  CRV_PAD_STREAM_LOCK (demux->sinkpad);
  CRV_OBJECT_LOCK (demux);
  GPtrArray *streams = g_steal_pointer (&demux->streams);
  GPtrArray *pads = g_steal_pointer (&demux->pads);
  CrvTestMedia *media = g_steal_pointer (&demux->media);
  demux->streams = g_ptr_array_new_with_free_func (g_free);
  demux->pads = g_ptr_array_new_with_free_func (g_object_unref);
  CRV_OBJECT_UNLOCK (demux);
  CRV_PAD_STREAM_UNLOCK (demux->sinkpad);
  for (guint i = 0; i < pads->len; i++) {
    CrvPad *pad = g_ptr_array_index (pads, i);
    CrvPad *peer = crv_pad_get_peer (pad);
    crv_pad_set_active (pad, FALSE);
    /* what was linked to the stream is free for the next run's pads */
    if (peer) {
      crv_pad_unlink (pad, peer);
      g_object_unref (peer);
    }
    crv_element_remove_pad (CRV_ELEMENT (demux), pad);
  }
  g_ptr_array_unref (pads);
  g_ptr_array_unref (streams);
  crv_test_media_free (media);
}

/* What the file offers, announced before its pads come. */
static void
post_collection (CrvTestMediaDemux *demux)
{
  CrvStreamCollection *collection = crv_stream_collection_new (demux->upstream_id);
  for (guint i = 0; i < demux->streams->len; i++) {
    DemuxStream *entry = g_ptr_array_index (demux->streams, i);
    gchar *id = stream_id (demux, entry);
    CrvStream *stream = crv_stream_new (id, entry->info->caps, crv_stream_type_from_caps (entry->info->caps),
        CRV_STREAM_FLAG_NONE);
    g_free (id);
    if (entry->info->tags)
      crv_stream_set_tags (stream, entry->info->tags);
    crv_stream_collection_add_stream (collection, stream);
  }
  crv_element_post_message (CRV_ELEMENT (demux), crv_message_new_stream_collection (CRV_OBJECT (demux), collection));
  crv_object_unref (collection);
}

static void
add_stream_pads (CrvTestMediaDemux *demux)
{
  GHashTable *counts = g_hash_table_new (g_str_hash, g_str_equal);
  for (guint i = 0; i < demux->media->streams->len; i++) {
    const CrvTestMediaStream *info = g_ptr_array_index (demux->media->streams, i);
    const gchar *kind = stream_kind (info->caps);
    guint n = GPOINTER_TO_UINT (g_hash_table_lookup (counts, kind));
    g_hash_table_insert (counts, (gpointer) kind, GUINT_TO_POINTER (n + 1));
    gchar *name = g_strdup_printf ("%s_%u", kind, n);
    DemuxStream *stream = g_new0 (DemuxStream, 1);
    stream->pad = crv_pad_new_from_static_template (template_of_kind (kind), name);
    g_free (name);
    stream->info = info;
    stream->number = i;
    stream->count = buffer_count (demux, info);
    crv_pad_set_event_function (stream->pad, demux_src_event);
    crv_pad_set_query_function (stream->pad, demux_src_query);
    position_stream (demux, stream);
    CRV_OBJECT_LOCK (demux);
    g_ptr_array_add (demux->streams, stream);
    g_ptr_array_add (demux->pads, g_object_ref (stream->pad));
    CRV_OBJECT_UNLOCK (demux);
  }
  g_hash_table_unref (counts);
  post_collection (demux);
  /* Stream-start and caps stay on a pad before it is added, so a "pad-added"
   * handler can choose what to link by them and the link hands them on. */
  for (guint i = 0; i < demux->streams->len; i++) {
    DemuxStream *stream = g_ptr_array_index (demux->streams, i);
    crv_pad_set_active (stream->pad, TRUE);
    gchar *id = stream_id (demux, stream);
    crv_pad_push_event (stream->pad, crv_event_new_stream_start (id));
    g_free (id);
    crv_pad_set_caps (stream->pad, stream->info->caps);
    crv_element_add_pad (CRV_ELEMENT (demux), stream->pad);
  }
  crv_element_no_more_pads (CRV_ELEMENT (demux));
}

/* Called once the file is whole, in the upstream thread. */
static void
start_demuxing (CrvTestMediaDemux *demux)
{
  GError *error = NULL;
  CrvTestMedia *media = crv_test_media_parse ((const gchar *) demux->data->data, demux->data->len, &error);
  g_byte_array_set_size (demux->data, 0);
  if (media == NULL) {
    CRV_ELEMENT_ERROR (demux, STREAM, DEMUX, ("This file is invalid and cannot be played."),
        ("%s", error->message));
    g_error_free (error);
    return;
  }
  if (media->streams->len == 0) {
    CRV_ELEMENT_ERROR (demux, STREAM, DEMUX, ("This file contains no playable streams."), (NULL));
    crv_test_media_free (media);
    return;
  }
  CRV_OBJECT_LOCK (demux);
  demux->media = media;
  crv_segment_init (&demux->segment, CRV_FORMAT_TIME);
  demux->segment.duration = media->duration;
  CRV_OBJECT_UNLOCK (demux);
  demux->next_event = 0;
  demux->eos_sent = FALSE;
  demux->instant_rate = g_strcmp0 (g_getenv (INSTANT_RATE_SWITCH), "1") == 0;
  demux->buffering = test_media_start_buffering (CRV_ELEMENT (demux), demux->media);
  add_stream_pads (demux);
  crv_pad_start_task (demux->sinkpad, demux_loop, demux, NULL);
}

static CrvFlowReturn
demux_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvTestMediaDemux *demux = CRV_TEST_MEDIA_DEMUX (parent);
  gsize size = 0;
  const guint8 *data = crv_buffer_get_data (buffer, &size);
  g_byte_array_append (demux->data, data, (guint) size);
  crv_buffer_unref (buffer);
  return demux->media ? CRV_FLOW_EOS : CRV_FLOW_OK;
}

static gboolean
demux_sink_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) pad;
  CrvTestMediaDemux *demux = CRV_TEST_MEDIA_DEMUX (parent);
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_STREAM_START: {
      const gchar *id = NULL;
      crv_event_parse_stream_start (event, &id);
      g_free (demux->upstream_id);
      demux->upstream_id = g_strdup (id);
      break;
    }
    case CRV_EVENT_EOS:
      if (demux->media == NULL)
        start_demuxing (demux);
      break;
    case CRV_EVENT_FLUSH_STOP:
      g_byte_array_set_size (demux->data, 0);
      break;
    default:
      break;
  }
  /* The streams downstream get events of their own. */
  crv_event_unref (event);
  return TRUE;
}

/* ---- seeks and queries from downstream ----------------------------------- */

static void
push_to_every_pad (GPtrArray *pads, CrvEvent *event)
{
  for (guint i = 0; i < pads->len; i++)
    crv_pad_push_event (g_ptr_array_index (pads, i), crv_event_ref (event));
  crv_event_unref (event);
}

/* A new reference to the pads of this run, or NULL before the file is whole. */
static GPtrArray *
ref_pads (CrvTestMediaDemux *demux)
{
  CRV_OBJECT_LOCK (demux);
  GPtrArray *pads = demux->media ? g_ptr_array_ref (demux->pads) : NULL;
  CRV_OBJECT_UNLOCK (demux);
  return pads;
}

/* A rate change in place, without a flush: taken only with the test switch
 * on and in the direction the streams play. The streams go on as they are;
 * the request message asks the outputs downstream to play them at the new
 * rate from their next buffer on. Each sink sends the seek: it is handled
 * once, by its seqnum. */
static gboolean
demux_instant_rate (CrvTestMediaDemux *demux, gdouble rate, guint32 seqnum)
{
  CRV_OBJECT_LOCK (demux);
  gboolean again = seqnum == demux->last_seek;
  gboolean accepted = !again && demux->media != NULL && demux->instant_rate && rate * demux->segment.rate > 0;
  if (accepted)
    demux->last_seek = seqnum;
  CRV_OBJECT_UNLOCK (demux);
  if (again)
    return TRUE;
  if (!accepted) {
    CRV_CAT_INFO_OBJECT (demux_debug, demux, "instant rate change to %.2f refused", rate);
    return FALSE;
  }
  CRV_CAT_INFO_OBJECT (demux_debug, demux, "instant rate change to %.2f", rate);
  crv_element_post_message (CRV_ELEMENT (demux), crv_message_new_custom (CRV_MESSAGE_INSTANT_RATE_REQUEST,
      CRV_OBJECT (demux), crv_structure_new ("CrvMessageInstantRateRequest", "rate", G_TYPE_DOUBLE, rate, NULL)));
  return TRUE;
}

static gboolean
demux_seek (CrvTestMediaDemux *demux, CrvEvent *event)
{
  gdouble rate;
  CrvFormat format;
  CrvSeekFlags flags;
  CrvSeekType start_type, stop_type;
  gint64 start, stop;
  crv_event_parse_seek (event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if ((flags & CRV_SEEK_FLAG_INSTANT_RATE_CHANGE) && format == CRV_FORMAT_TIME && rate != 0.0)
    return demux_instant_rate (demux, rate, crv_event_get_seqnum (event));
  GPtrArray *pads = format == CRV_FORMAT_TIME && rate != 0.0 ? ref_pads (demux) : NULL;
  if (pads == NULL)
    return FALSE;
  guint32 seqnum = crv_event_get_seqnum (event);
  CRV_OBJECT_LOCK (demux);
  gboolean seekable = demux->media && demux->media->seekable;
  gboolean again = seekable && seqnum == demux->last_seek;
  if (seekable)
    demux->last_seek = seqnum;
  CRV_OBJECT_UNLOCK (demux);
  if (!seekable || again) {
    g_ptr_array_unref (pads);
    return again;
  }
  gboolean flush = (flags & CRV_SEEK_FLAG_FLUSH) != 0;
  if (flush)
    push_to_every_pad (pads, crv_event_new_flush_start ());
  crv_pad_pause_task (demux->sinkpad);
  CRV_PAD_STREAM_LOCK (demux->sinkpad);
  /* the run may have ended meanwhile */
  gboolean same_run = demux->pads == pads;
  if (same_run && flush)
    push_to_every_pad (pads, crv_event_new_flush_stop (TRUE));
  if (same_run) {
    CRV_OBJECT_LOCK (demux);
    CrvSegment *segment = &demux->segment;
    segment->rate = rate;
    if (start_type == CRV_SEEK_TYPE_SET)
      segment->start = (guint64) MAX (start, 0);
    if (stop_type == CRV_SEEK_TYPE_SET)
      segment->stop = stop < 0 ? (guint64) -1 : (guint64) stop;
    if (CRV_CLOCK_TIME_IS_VALID (segment->duration) && segment->start > segment->duration)
      segment->start = segment->duration;
    segment->time = segment->start;
    segment->position = rate >= 0 ? segment->start : segment->stop;
    CRV_OBJECT_UNLOCK (demux);
    for (guint i = 0; i < demux->streams->len; i++)
      position_stream (demux, g_ptr_array_index (demux->streams, i));
    skip_events_before (demux, segment->start);
    demux->eos_sent = FALSE;
    crv_pad_start_task (demux->sinkpad, demux_loop, demux, NULL);
  }
  CRV_PAD_STREAM_UNLOCK (demux->sinkpad);
  g_ptr_array_unref (pads);
  return same_run;
}

static gboolean
demux_src_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  if (CRV_EVENT_TYPE (event) != CRV_EVENT_SEEK)
    return crv_pad_event_default (pad, parent, event);
  gboolean handled = demux_seek (CRV_TEST_MEDIA_DEMUX (parent), event);
  crv_event_unref (event);
  return handled;
}

/* Queries come from any thread: they read only what the object lock
 * guards, and the caps a pad holds. */
static gboolean
demux_src_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  CrvTestMediaDemux *demux = CRV_TEST_MEDIA_DEMUX (parent);
  CrvFormat format = CRV_FORMAT_UNDEFINED;
  switch (CRV_QUERY_TYPE (query)) {
    case CRV_QUERY_CAPS: {
      /* a stream has the caps of its line and no other */
      CrvCaps *own = crv_pad_get_current_caps (pad);
      if (own == NULL)
        return FALSE;
      CrvCaps *filter = NULL;
      crv_query_parse_caps (query, &filter);
      CrvCaps *caps = crv_caps_within (own, filter);
      crv_query_set_caps_result (query, caps);
      crv_caps_unref (caps);
      return TRUE;
    }
    case CRV_QUERY_DURATION:
    case CRV_QUERY_POSITION:
    case CRV_QUERY_SEEKING:
      break;
    default:
      return crv_pad_query_default (pad, parent, query);
  }
  CRV_OBJECT_LOCK (demux);
  gboolean ready = demux->media != NULL;
  CrvClockTime duration = ready ? demux->media->duration : CRV_CLOCK_TIME_NONE;
  gboolean seekable = ready && demux->media->seekable;
  gint64 position = (gint64) demux->segment.position;
  CRV_OBJECT_UNLOCK (demux);
  if (CRV_QUERY_TYPE (query) == CRV_QUERY_DURATION) {
    crv_query_parse_duration (query, &format, NULL);
    if (format != CRV_FORMAT_TIME || !CRV_CLOCK_TIME_IS_VALID (duration))
      return FALSE;
    crv_query_set_duration (query, format, (gint64) duration);
  } else if (CRV_QUERY_TYPE (query) == CRV_QUERY_POSITION) {
    crv_query_parse_position (query, &format, NULL);
    if (format != CRV_FORMAT_TIME || !ready)
      return FALSE;
    crv_query_set_position (query, format, position);
  } else {
    crv_query_parse_seeking (query, &format, NULL, NULL, NULL);
    if (format != CRV_FORMAT_TIME || !ready)
      return FALSE;
    crv_query_set_seeking (query, format, seekable, 0, CRV_CLOCK_TIME_IS_VALID (duration) ? (gint64) duration : -1);
  }
  return TRUE;
}

/* ---- element --------------------------------------------------------------- */

static CrvStateChangeResult
demux_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvTestMediaDemux *demux = CRV_TEST_MEDIA_DEMUX (element);
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY) {
    for (guint i = 0; i < demux->streams->len; i++)
      crv_pad_set_flushing (((DemuxStream *) g_ptr_array_index (demux->streams, i))->pad, TRUE);
    crv_pad_set_flushing (demux->sinkpad, TRUE);
    /* A chain call under way may be starting the task with the file's last
     * data: once it has left, no other can come in, and its task is stopped
     * with the rest before the streams go. */
    CRV_PAD_STREAM_LOCK (demux->sinkpad);
    CRV_PAD_STREAM_UNLOCK (demux->sinkpad);
    crv_pad_stop_task (demux->sinkpad);
  }
  CrvStateChangeResult ret = CRV_ELEMENT_CLASS (crv_test_media_demux_parent_class)->change_state (element, transition);
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY) {
    g_clear_pointer (&demux->buffering, test_timer_stop);
    clear_streams (demux);
    g_byte_array_set_size (demux->data, 0);
    g_clear_pointer (&demux->upstream_id, g_free);
    demux->last_seek = 0;
  }
  return ret;
}

static void
demux_finalize (GObject *object)
{
  CrvTestMediaDemux *demux = CRV_TEST_MEDIA_DEMUX (object);
  g_clear_pointer (&demux->buffering, test_timer_stop);
  g_ptr_array_unref (demux->streams);
  g_ptr_array_unref (demux->pads);
  g_clear_pointer (&demux->media, crv_test_media_free);
  g_byte_array_unref (demux->data);
  g_free (demux->upstream_id);
  G_OBJECT_CLASS (crv_test_media_demux_parent_class)->finalize (object);
}

static void
crv_test_media_demux_init (CrvTestMediaDemux *demux)
{
  demux->data = g_byte_array_new ();
  demux->streams = g_ptr_array_new_with_free_func (g_free);
  demux->pads = g_ptr_array_new_with_free_func (g_object_unref);
  demux->sinkpad = crv_pad_new_from_static_template (&sink_template, "sink");
  crv_pad_set_chain_function (demux->sinkpad, demux_chain);
  crv_pad_set_event_function (demux->sinkpad, demux_sink_event);
  crv_element_add_pad (CRV_ELEMENT (demux), demux->sinkpad);
}

static void
crv_test_media_demux_class_init (CrvTestMediaDemuxClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  object_class->finalize = demux_finalize;
  element_class->change_state = demux_change_state;
  crv_element_class_add_static_pad_template (element_class, &sink_template);
  for (guint i = 0; i < G_N_ELEMENTS (src_templates); i++)
    crv_element_class_add_static_pad_template (element_class, &src_templates[i]);
  CRV_DEBUG_CATEGORY_INIT (demux_debug, "testmediademux", 0, "test-media demuxer");
  crv_element_class_set_static_metadata (element_class, "Test media demuxer", "Codec/Demuxer",
      "Splits a file of the framework's test-media format into its streams", "Corvane developers");
}
