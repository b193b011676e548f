/* MOXComposition ("nlecomposition"): a track's stream over the whole
 * timeline. Each buffer at time t comes from the clip of the top layer
 * covering t; where no clip lies, the buffer is blank. The scripted events
 * of a clip's media are posted when the stream reaches them. Its tags are
 * dropped unless "drop-tags" is off: then each clip's tags go downstream
 * before its first buffer on top. A clip whose stream has the untouched
 * caps (smart rendering) streams its media's own buffers in those caps,
 * and the stream's caps change wherever it starts or stops doing so.
 *
 * Seeks set the rate (below zero the stream runs backwards) and the trick
 * mode: with key units a video stream gives only its key frames, one each
 * KEY_FRAME_INTERVAL of the timeline, each lasting to the next; without
 * audio an audio stream is silent. */
#include "mox-private.h"

#include <string.h>

#define KEY_FRAME_INTERVAL CRV_SECOND

struct _MOXComposition {
  CrvBaseSrc parent;
  CrvCaps *caps;
  CrvClockTime buffer_duration;
  gboolean posts_events;
  gboolean drop_tags; /* with the object lock */
  CrvCaps *pending_untouched; /* with the object lock; taken at start */
  CrvSeekFlags seek_flags; /* with the object lock: of the seek being made */
  /* with the object lock; taken by the streaming thread at start, and at
   * its next buffer after a commit while it streams */
  GPtrArray *pending_entries;
  CrvClockTime pending_duration;
  gboolean committed;
  /* the streaming thread's own */
  GPtrArray *entries;
  CrvClockTime duration;
  CrvClockTime events_from; /* events before this time are done */
  const MOXCompositionEntry *tagged; /* the last entry whose tags went */
  CrvCaps *untouched;  /* NULL: every clip decoded */
  CrvCaps *negotiated; /* the decoded stream's caps */
  CrvCaps *sent;       /* the caps the stream has now */
  gboolean video;
  CrvSeekFlags trick_flags; /* of the segment being played */
};

enum { PROP_0, PROP_DROP_TAGS };

G_DEFINE_TYPE (MOXComposition, mox_composition, CRV_TYPE_BASE_SRC)

static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

/* With the object lock. */
static void
take_pending_entries (MOXComposition *comp)
{
  g_clear_pointer (&comp->entries, g_ptr_array_unref);
  comp->entries = comp->pending_entries ? g_ptr_array_ref (comp->pending_entries) : g_ptr_array_new ();
  comp->duration = comp->pending_duration;
  comp->committed = FALSE;
  comp->tagged = NULL; /* the entries it names are gone */
}

static gboolean
comp_start (CrvBaseSrc *base)
{
  MOXComposition *comp = MOX_COMPOSITION (base);
  CRV_OBJECT_LOCK (comp);
  take_pending_entries (comp);
  crv_caps_replace (&comp->untouched, comp->pending_untouched);
  CrvStructure *kind = crv_caps_get_structure (comp->caps, 0);
  comp->video = kind && g_str_has_prefix (crv_structure_get_name (kind), "video/");
  CRV_OBJECT_UNLOCK (comp);
  comp->events_from = 0;
  comp->trick_flags = 0;
  crv_base_src_set_format (base, CRV_FORMAT_TIME);
  return TRUE;
}

static gboolean
comp_stop (CrvBaseSrc *base)
{
  MOXComposition *comp = MOX_COMPOSITION (base);
  g_clear_pointer (&comp->entries, g_ptr_array_unref);
  g_clear_pointer (&comp->negotiated, crv_caps_unref);
  g_clear_pointer (&comp->sent, crv_caps_unref);
  return TRUE;
}

static gboolean
comp_set_caps (CrvBaseSrc *base, CrvCaps *caps)
{
  MOXComposition *comp = MOX_COMPOSITION (base);
  crv_caps_replace (&comp->negotiated, caps);
  crv_caps_replace (&comp->sent, caps);
  return TRUE;
}

static CrvCaps *
comp_get_caps (CrvBaseSrc *base, CrvCaps *filter)
{
  MOXComposition *comp = MOX_COMPOSITION (base);
  CRV_OBJECT_LOCK (comp);
  CrvCaps *caps = crv_caps_ref (comp->caps);
  CRV_OBJECT_UNLOCK (comp);
  return crv_caps_within (caps, filter);
}

static const MOXCompositionEntry *
top_entry_at (MOXComposition *comp, CrvClockTime time)
{
  const MOXCompositionEntry *top = NULL;
  for (guint i = 0; i < comp->entries->len; i++) {
    const MOXCompositionEntry *entry = g_ptr_array_index (comp->entries, i);
    if (time < entry->start || time >= entry->start + entry->duration)
      continue;
    if (top == NULL || entry->priority < top->priority)
      top = entry;
  }
  return top;
}

static void
post_event (MOXComposition *comp, const CrvTestMediaEvent *event)
{
  const gchar *message = crv_structure_get_string (event->fields, "message");
  const gchar *debug = crv_structure_get_string (event->fields, "debug");
  if (strcmp (event->kind, "error") == 0)
    CRV_ELEMENT_ERROR (comp, STREAM, FAILED, ("%s", message ? message : ""), ("%s", debug ? debug : ""));
  else if (strcmp (event->kind, "warning") == 0)
    CRV_ELEMENT_WARNING (comp, STREAM, FAILED, ("%s", message ? message : ""), ("%s", debug ? debug : ""));
  else if (strcmp (event->kind, "info") == 0)
    CRV_ELEMENT_INFO (comp, STREAM, FAILED, ("%s", message ? message : ""), ("%s", debug ? debug : ""));
}

/* Posts the events that fall in [from, to) of the timeline, in the clips
 * that are on top there; FALSE after an error. */
static gboolean
post_events_between (MOXComposition *comp, CrvClockTime from, CrvClockTime to)
{
  for (guint i = 0; i < comp->entries->len; i++) {
    const MOXCompositionEntry *entry = g_ptr_array_index (comp->entries, i);
    if (entry->events == NULL)
      continue;
    for (guint j = 0; j < entry->events->len; j++) {
      const CrvTestMediaEvent *event = g_ptr_array_index (entry->events, j);
      if (event->time < entry->inpoint || event->time - entry->inpoint >= entry->duration)
        continue;
      CrvClockTime at = entry->start + (event->time - entry->inpoint);
      if (at < from || at >= to || top_entry_at (comp, at) != entry)
        continue;
      post_event (comp, event);
      if (strcmp (event->kind, "error") == 0)
        return FALSE;
    }
  }
  return TRUE;
}

static void
push_tags (MOXComposition *comp, const CrvTagList *tags, CrvTagScope scope)
{
  if (tags == NULL || crv_tag_list_is_empty (tags))
    return;
  CrvTagList *event_tags = crv_tag_list_copy (tags);
  crv_tag_list_set_scope (event_tags, scope);
  crv_pad_push_event (CRV_BASE_SRC (comp)->srcpad, crv_event_new_tag (event_tags));
}

/* A clip coming on top brings its tags, unless they are dropped. */
static void
forward_tags_of (MOXComposition *comp, const MOXCompositionEntry *top)
{
  CRV_OBJECT_LOCK (comp);
  gboolean drop = comp->drop_tags;
  CRV_OBJECT_UNLOCK (comp);
  if (drop || top == NULL || top == comp->tagged)
    return;
  comp->tagged = top;
  push_tags (comp, top->global_tags, CRV_TAG_SCOPE_GLOBAL);
  push_tags (comp, top->stream_tags, CRV_TAG_SCOPE_STREAM);
}

/* The top clip's stream when it passes untouched. */
static const CrvTestMediaStream *
untouched_stream (MOXComposition *comp, const MOXCompositionEntry *top)
{
  if (comp->untouched == NULL || top == NULL || top->coded == NULL)
    return NULL;
  return crv_caps_is_equal (top->coded->caps, comp->untouched) ? top->coded : NULL;
}

/* The rest of the media's buffer at pts, within the clip and the end. */
static CrvClockTime
untouched_step (const MOXCompositionEntry *top, const CrvTestMediaStream *coded, CrvClockTime pts,
    CrvClockTime end)
{
  CrvClockTime media_time = pts - top->start + top->inpoint;
  CrvClockTime step = coded->buffer_duration - media_time % coded->buffer_duration;
  step = MIN (step, top->start + top->duration - pts);
  return MIN (step, end - pts);
}

/* The media's own bytes of the buffer at pts, as its demuxer gives them. */
static CrvBuffer *
untouched_buffer (const MOXCompositionEntry *top, const CrvTestMediaStream *coded, CrvClockTime pts)
{
  guint8 *data = g_malloc (coded->buffer_size);
  crv_test_media_fill_buffer (data, coded->buffer_size, top->coded_number,
      (pts - top->start + top->inpoint) / coded->buffer_duration);
  return crv_buffer_new_wrapped_bytes (g_bytes_new_take (data, coded->buffer_size));
}

static void
switch_caps (MOXComposition *comp, CrvCaps *caps)
{
  if (caps == NULL || (comp->sent && crv_caps_is_equal (comp->sent, caps)))
    return;
  crv_caps_replace (&comp->sent, caps);
  crv_pad_push_event (CRV_BASE_SRC (comp)->srcpad, crv_event_new_caps (caps));
}

static CrvFlowReturn
comp_create (CrvBaseSrc *base, guint64 offset, CrvBuffer **buffer)
{
  (void) offset;
  MOXComposition *comp = MOX_COMPOSITION (base);
  CRV_OBJECT_LOCK (comp);
  if (comp->committed)
    take_pending_entries (comp);
  CRV_OBJECT_UNLOCK (comp);
  CrvSegment *segment = &base->segment;
  CrvClockTime end = comp->duration;
  if (segment->stop != (guint64) -1 && segment->stop < end)
    end = segment->stop;
  gboolean key_units = comp->video && (comp->trick_flags & CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS);
  CrvClockTime unit = key_units ? KEY_FRAME_INTERVAL : comp->buffer_duration;
  CrvClockTime step, pts;
  if (segment->rate < 0) {
    if (segment->position == (guint64) -1 || segment->position > end)
      segment->position = end;
    if (segment->position <= segment->start)
      return CRV_FLOW_EOS;
    CrvClockTime back = key_units && segment->position % unit ? segment->position % unit : unit;
    pts = segment->position > segment->start + back ? segment->position - back : segment->start;
    step = segment->position - pts;
  } else {
    pts = segment->position;
    if (pts >= end)
      return CRV_FLOW_EOS;
    step = MIN (key_units ? unit - pts % unit : unit, end - pts);
  }
  const MOXCompositionEntry *top = top_entry_at (comp, pts);
  const CrvTestMediaStream *coded = segment->rate > 0 ? untouched_stream (comp, top) : NULL;
  if (coded)
    step = untouched_step (top, coded, pts, end);
  if (comp->posts_events && segment->rate > 0) {
    CrvClockTime from = MAX (comp->events_from, pts);
    comp->events_from = pts + step;
    if (!post_events_between (comp, from, pts + step))
      return CRV_FLOW_ERROR;
  }
  forward_tags_of (comp, top);
  switch_caps (comp, coded ? coded->caps : comp->negotiated);
  gboolean silent = !comp->video && (comp->trick_flags & CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO);
  guint8 data[CRV_TEST_MEDIA_DEFAULT_BUFFER_SIZE] = { 0 };
  if (top && !coded && !silent)
    crv_test_media_fill_buffer (data, sizeof data, top->seed,
        (pts - top->start + top->inpoint) / comp->buffer_duration);
  *buffer = coded ? untouched_buffer (top, coded, pts) : crv_buffer_new_memdup (data, sizeof data);
  (*buffer)->pts = pts;
  (*buffer)->duration = step;
  segment->position = segment->rate < 0 ? pts : pts + step;
  return CRV_FLOW_OK;
}

static gboolean
comp_is_seekable (CrvBaseSrc *base)
{
  return TRUE;
}

static gboolean
comp_do_seek (CrvBaseSrc *base, CrvSegment *segment)
{
  MOXComposition *comp = MOX_COMPOSITION (base);
  CRV_OBJECT_LOCK (comp);
  comp->trick_flags = comp->seek_flags;
  CRV_OBJECT_UNLOCK (comp);
  comp->events_from = segment->start;
  comp->tagged = NULL; /* the flush dropped what went */
  segment->position = segment->rate < 0 ? (guint64) -1 : segment->start;
  return TRUE;
}

/* The segment carries no flags: the trick mode reaches do_seek this way. */
static gboolean
comp_event (CrvBaseSrc *base, CrvEvent *event)
{
  MOXComposition *comp = MOX_COMPOSITION (base);
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_SEEK) {
    CrvSeekFlags flags = 0;
    crv_event_parse_seek (event, NULL, NULL, &flags, NULL, NULL, NULL, NULL);
    CRV_OBJECT_LOCK (comp);
    comp->seek_flags = flags & (CRV_SEEK_FLAG_TRICKMODE | CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS
        | CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO);
    CRV_OBJECT_UNLOCK (comp);
  }
  return CRV_BASE_SRC_CLASS (mox_composition_parent_class)->event (base, event);
}

static CrvClockTime
comp_get_duration (CrvBaseSrc *base)
{
  MOXComposition *comp = MOX_COMPOSITION (base);
  CRV_OBJECT_LOCK (comp);
  CrvClockTime duration = comp->entries ? comp->duration : comp->pending_duration;
  CRV_OBJECT_UNLOCK (comp);
  return duration;
}

static void
comp_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  MOXComposition *comp = MOX_COMPOSITION (object);
  if (id != PROP_DROP_TAGS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
    return;
  }
  CRV_OBJECT_LOCK (comp);
  comp->drop_tags = g_value_get_boolean (value);
  CRV_OBJECT_UNLOCK (comp);
}

static void
comp_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  MOXComposition *comp = MOX_COMPOSITION (object);
  if (id != PROP_DROP_TAGS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
    return;
  }
  CRV_OBJECT_LOCK (comp);
  g_value_set_boolean (value, comp->drop_tags);
  CRV_OBJECT_UNLOCK (comp);
}

static void
mox_composition_finalize (GObject *object)
{
  MOXComposition *comp = MOX_COMPOSITION (object);
  g_clear_pointer (&comp->caps, crv_caps_unref);
  g_clear_pointer (&comp->pending_untouched, crv_caps_unref);
  g_clear_pointer (&comp->untouched, crv_caps_unref);
  g_clear_pointer (&comp->negotiated, crv_caps_unref);
  g_clear_pointer (&comp->sent, crv_caps_unref);
  g_clear_pointer (&comp->entries, g_ptr_array_unref);
  g_clear_pointer (&comp->pending_entries, g_ptr_array_unref);
  G_OBJECT_CLASS (mox_composition_parent_class)->finalize (object);
}

static void
mox_composition_class_init (MOXCompositionClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = comp_set_property;
  object_class->get_property = comp_get_property;
  object_class->finalize = mox_composition_finalize;
  g_object_class_install_property (object_class, PROP_DROP_TAGS, g_param_spec_boolean ("drop-tags", "Drop tags",
      "Whether the clips' tags stay out of the stream", TRUE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  crv_element_class_add_static_pad_template (element_class, &src_template);
  crv_element_class_set_static_metadata (element_class, "Composition", "Generic/Composition",
      "Streams a track of an editing timeline", "Corvane");
  CrvBaseSrcClass *src_class = CRV_BASE_SRC_CLASS (klass);
  src_class->start = comp_start;
  src_class->stop = comp_stop;
  src_class->get_caps = comp_get_caps;
  src_class->set_caps = comp_set_caps;
  src_class->create = comp_create;
  src_class->is_seekable = comp_is_seekable;
  src_class->do_seek = comp_do_seek;
  src_class->event = comp_event;
  src_class->get_duration = comp_get_duration;
}

static void
mox_composition_init (MOXComposition *comp)
{
  comp->drop_tags = TRUE;
}

CrvElement *
mox_composition_new (CrvCaps *caps, CrvClockTime buffer_duration)
{
  MOXComposition *comp = g_object_new (MOX_TYPE_COMPOSITION, NULL);
  comp->caps = crv_caps_ref (caps);
  comp->buffer_duration = buffer_duration;
  return CRV_ELEMENT (comp);
}

void
mox_composition_set_entries (MOXComposition *comp, GPtrArray *entries, CrvClockTime duration)
{
  CRV_OBJECT_LOCK (comp);
  g_clear_pointer (&comp->pending_entries, g_ptr_array_unref);
  comp->pending_entries = entries;
  comp->pending_duration = duration;
  comp->committed = TRUE;
  CRV_OBJECT_UNLOCK (comp);
}

void
mox_composition_set_caps (MOXComposition *comp, CrvCaps *caps)
{
  CRV_OBJECT_LOCK (comp);
  crv_caps_unref (comp->caps);
  comp->caps = crv_caps_ref (caps);
  CRV_OBJECT_UNLOCK (comp);
}

void
mox_composition_set_untouched_caps (MOXComposition *comp, const CrvCaps *caps)
{
  CrvCaps *copy = caps ? crv_caps_copy (caps) : NULL;
  CRV_OBJECT_LOCK (comp);
  crv_caps_take (&comp->pending_untouched, copy);
  CRV_OBJECT_UNLOCK (comp);
}

void
mox_composition_set_posts_events (MOXComposition *comp, gboolean posts)
{
  comp->posts_events = posts;
}
