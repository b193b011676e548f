/* testmediasrc: plays a test-media file in time: one buffer per buffer
 * duration up to the duration, its tags and TOC posted at the start, its
 * scripted events posted when the stream reaches their time. */
#include "testmedia.h"
#include "scripted-events.h"
#include "timer.h"


/* Loads a media description when the base source starts and then makes one small time-stamped
   buffer per create call, until the segment or the media ends. Start loads the media and resets
   the event index and the announce flag; create and seek work from these, and stop frees the
   media. How far play has got lives in the base class's segment position, which create reads and
   moves on. The two properties take effect at start, so a change made while playing waits for the
   next one. */
enum { PROP_0, PROP_LOCATION, PROP_IS_LIVE, N_PROPS };
static GParamSpec *properties[N_PROPS];

struct _CrvTestMediaSrc {
  CrvBaseSrc parent;
  gchar *location;      /* with the object lock */
  gboolean is_live;
  CrvTestMedia *media;  /* from start to stop */
  guint next_event;     /* index of the first event not yet posted */
  gboolean announced;   /* tags and TOC posted */
  TestTimer *buffering; /* posts the buffering events on the wall clock */
};

G_DEFINE_TYPE (CrvTestMediaSrc, crv_test_media_src, CRV_TYPE_BASE_SRC)

static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static gboolean
tms_start (CrvBaseSrc *base)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (base);
  /* Both properties are copied under the lock, so loading the file, which may take time, runs
     without it and a property write meanwhile cannot free the string in use. */
  CRV_OBJECT_LOCK (src);
  gchar *location = g_strdup (src->location);
  gboolean is_live = src->is_live;
  CRV_OBJECT_UNLOCK (src);
  if (location == NULL) {
    CRV_ELEMENT_ERROR (src, RESOURCE, NOT_FOUND, ("No file name specified for reading."), (NULL));
    return FALSE;
  }
  GError *error = NULL;
  src->media = crv_test_media_load (location, &error);
  if (src->media == NULL) {
    /* Only a file that does not exist is reported as a resource error; any other load failure,
       such as content that does not parse, comes out as a stream error of the wrong type. */
    gboolean missing = g_error_matches (error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (missing)
      CRV_ELEMENT_ERROR (src, RESOURCE, NOT_FOUND, ("Could not open file \"%s\" for reading.", location),
          ("%s", error->message));
    else
      CRV_ELEMENT_ERROR (src, STREAM, WRONG_TYPE, (NULL), ("%s", error->message));
    g_error_free (error);
    g_free (location);
    return FALSE;
  }
  g_free (location);
  crv_base_src_set_format (base, CRV_FORMAT_TIME);
  /* Either the property or the file can make the source live; neither can switch off what the
     other asks for. */
  crv_base_src_set_live (base, is_live || src->media->live);
  crv_base_src_set_latency (base, src->media->buffer_duration);
  /* Reset here because the same element can be started again after a stop. */
  src->next_event = 0;
  src->announced = FALSE;
  src->buffering = test_media_start_buffering (CRV_ELEMENT (src), src->media);
  return TRUE;
}

static gboolean
tms_stop (CrvBaseSrc *base)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (base);
  /* The timer was started with the media, so its thread is stopped and joined before the media is
     freed. Both pointers end up NULL, which lets tms_finalize repeat these two lines without harm. */
  g_clear_pointer (&src->buffering, test_timer_stop);
  g_clear_pointer (&src->media, crv_test_media_free);
  return TRUE;
}

static CrvCaps *
tms_get_caps (CrvBaseSrc *base, CrvCaps *filter)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (base);
  /* Before start there is no media, and a media may give no caps; both cases fall back to the
     parent's answer. */
  CrvCaps *caps = src->media ? crv_test_media_get_caps (src->media) : NULL;
  if (caps == NULL)
    return CRV_BASE_SRC_CLASS (crv_test_media_src_parent_class)->get_caps (base, filter);
  return crv_caps_within (caps, filter);
}

/* Called from the first create after a start. A seek does not reset the flag, so tags and TOC are
   not repeated then. Tags of the whole media are posted with the element as origin, tags of one
   stream with the source pad as origin. */
static void
announce (CrvTestMediaSrc *src)
{
  CrvTestMedia *media = src->media;
  src->announced = TRUE;
  if (media->tags)
    crv_element_post_message (CRV_ELEMENT (src), crv_message_new_tag (CRV_OBJECT (src), crv_tag_list_copy (media->tags)));
  for (guint i = 0; i < media->streams->len; i++) {
    CrvTestMediaStream *stream = g_ptr_array_index (media->streams, i);
    if (stream->tags)
      crv_element_post_message (CRV_ELEMENT (src),
          crv_message_new_tag (CRV_OBJECT (CRV_BASE_SRC (src)->srcpad), crv_tag_list_copy (stream->tags)));
  }
  if (media->toc)
    crv_element_post_message (CRV_ELEMENT (src), crv_message_new_toc (CRV_OBJECT (src), media->toc, FALSE));
}

/* Forward example with 100 ms buffers and a 250 ms duration: buffers at 0, 100 and 200 ms, the
   last one 50 ms long, then EOS. In reverse from 250 ms: buffers at 150, 50 and 0 ms, the last
   again 50 ms long. */
static CrvFlowReturn
tms_create (CrvBaseSrc *base, guint64 offset, CrvBuffer **buffer)
{
  (void) offset;
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (base);
  CrvSegment *segment = &base->segment;
  CrvTestMedia *media = src->media;
  if (!src->announced)
    announce (src);
  CrvClockTime end = media->duration;
  /* The end is the earlier of media duration and segment stop. If neither is known it stays
     invalid, and forward play has no EOS of its own. */
  if (segment->stop != (guint64) -1 && (!CRV_CLOCK_TIME_IS_VALID (end) || segment->stop < end))
    end = segment->stop;
  CrvClockTime step = media->buffer_duration, pts;
  if (segment->rate < 0) {
    /* tms_do_seek leaves the position at -1 when a reverse seek has no stop and the duration is
       unknown. Without a known end the position becomes 0, which is at or before the segment
       start, so EOS follows at once. */
    if (segment->position == (guint64) -1)
      segment->position = CRV_CLOCK_TIME_IS_VALID (end) ? end : 0;
    if (segment->position <= segment->start)
      return CRV_FLOW_EOS;
    /* In reverse the position is the end of the next buffer. The comparison is made by addition
       because position minus step would wrap below zero near the start; the last buffer is
       shortened to begin exactly at the segment start. */
    pts = segment->position > segment->start + step ? segment->position - step : segment->start;
    step = segment->position - pts;
  } else {
    pts = segment->position;
    if (CRV_CLOCK_TIME_IS_VALID (end) && pts >= end)
      return CRV_FLOW_EOS;
    if (CRV_CLOCK_TIME_IS_VALID (end) && pts + step > end)
      step = end - pts;
  }
  /* Events due within this buffer's time go out before it. */
  while (src->next_event < media->events->len) {
    CrvTestMediaEvent *event = g_ptr_array_index (media->events, src->next_event);
    /* The end of the buffer is exclusive: with a buffer from 0 to 100 ms an event at 99 ms goes
       out now, one at 100 ms waits for the next buffer. Stopping at the first later event relies
       on the events being in time order. */
    if (event->time >= pts + step)
      break;
    /* Moved on before posting, so an event that returns something other than OK is not posted a
       second time by the next call. */
    src->next_event++;
    CrvFlowReturn ret = test_media_post_event (CRV_ELEMENT (src), event);
    if (ret != CRV_FLOW_OK)
      return ret;
  }
  *buffer = crv_buffer_new_allocate (16);
  (*buffer)->pts = pts;
  (*buffer)->duration = step;
  /* Forward the next buffer begins where this one ends; in reverse it ends where this one begins. */
  segment->position = segment->rate < 0 ? pts : pts + step;
  return CRV_FLOW_OK;
}

static gboolean
tms_is_seekable (CrvBaseSrc *base)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (base);
  return src->media && src->media->seekable && !crv_base_src_is_live (base);
}

/* Needs the media loaded by tms_start. A reverse seek starts from the stop position, with the
   media's duration standing in for an open stop. */
static gboolean
tms_do_seek (CrvBaseSrc *base, CrvSegment *segment)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (base);
  if (segment->rate < 0) {
    if (segment->stop == (guint64) -1)
      segment->stop = src->media->duration;
    segment->position = segment->stop;
  }
  /* Events from the new position on happen again. */
  guint64 from = segment->rate < 0 ? segment->start : segment->position;
  /* The index is searched from zero because a seek can go back past events already posted. With
     events at 1, 3 and 5 s, a forward seek to 3 s gives index 1, so the event at exactly 3 s is
     posted again. */
  src->next_event = 0;
  while (src->next_event < src->media->events->len
      && ((CrvTestMediaEvent *) g_ptr_array_index (src->media->events, src->next_event))->time < from)
    src->next_event++;
  return TRUE;
}

static CrvClockTime
tms_get_duration (CrvBaseSrc *base)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (base);
  return src->media ? src->media->duration : CRV_CLOCK_TIME_NONE;
}

static void
tms_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (object);
  switch (prop_id) {
    case PROP_LOCATION:
      CRV_OBJECT_LOCK (src);
      g_free (src->location);
      /* The value is duplicated, so the caller keeps its own string. Setting NULL is accepted here
         and makes the next tms_start fail with its no-file-name error. */
      src->location = g_value_dup_string (value);
      CRV_OBJECT_UNLOCK (src);
      break;
    case PROP_IS_LIVE:
      CRV_OBJECT_LOCK (src);
      src->is_live = g_value_get_boolean (value);
      CRV_OBJECT_UNLOCK (src);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
tms_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (object);
  CRV_OBJECT_LOCK (src);
  switch (prop_id) {
    case PROP_LOCATION:
      g_value_set_string (value, src->location);
      break;
    case PROP_IS_LIVE:
      g_value_set_boolean (value, src->is_live);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (src);
}

static void
tms_finalize (GObject *object)
{
  CrvTestMediaSrc *src = CRV_TEST_MEDIA_SRC (object);
  g_free (src->location);
  g_clear_pointer (&src->buffering, test_timer_stop);
  g_clear_pointer (&src->media, crv_test_media_free);
  G_OBJECT_CLASS (crv_test_media_src_parent_class)->finalize (object);
}

/* Nothing to set up: GObject hands out zeroed instances, so the pointers begin as NULL and the
   flags as FALSE. */
static void
crv_test_media_src_init (CrvTestMediaSrc *src)
{
  (void) src;
}

static void
crv_test_media_src_class_init (CrvTestMediaSrcClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  object_class->set_property = tms_set_property;
  object_class->get_property = tms_get_property;
  object_class->finalize = tms_finalize;
  properties[PROP_LOCATION] = g_param_spec_string ("location", "File Location",
      "Location of the test-media file to play", NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_IS_LIVE] = g_param_spec_boolean ("is-live", "Is Live",
      "Play as a live source even when the file says otherwise", FALSE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (object_class, N_PROPS, properties);
  crv_element_class_add_static_pad_template (element_class, &src_template);
  crv_element_class_set_static_metadata (element_class, "Test media source", "Source/File",
      "Plays a file of the framework's test-media format in time", "Corvane developers");
  CrvBaseSrcClass *src_class = CRV_BASE_SRC_CLASS (klass);
  src_class->start = tms_start;
  src_class->stop = tms_stop;
  src_class->get_caps = tms_get_caps;
  src_class->create = tms_create;
  src_class->is_seekable = tms_is_seekable;
  src_class->do_seek = tms_do_seek;
  src_class->get_duration = tms_get_duration;
}
