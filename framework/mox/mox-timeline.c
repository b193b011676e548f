/* MOXTimeline: a bin of tracks with layers of clips. Committing hands the
 * clips, as the layers place them, to every track's composition. */
#include "mox-private.h"

/* Keeps an ordered list of layers and a list of tracks, and turns the clips in the layers into
   composition entries for the tracks. Edits to layers and clips do not build entries by
   themselves; mox_timeline_commit does, making a fresh set for each track. A clip's media streams
   are matched to tracks by kind and position, the second audio track taking the second audio
   stream. Tracks are also children of the bin, and each has a ghost pad through which its stream
   leaves. */
enum {
  SIGNAL_TRACK_ADDED, SIGNAL_TRACK_REMOVED, SIGNAL_LAYER_ADDED, SIGNAL_LAYER_REMOVED, SIGNAL_COMMITED, N_SIGNALS
};
static guint signals[N_SIGNALS];

/* The interface needs no overrides here; implementing it lets a timeline carry an asset, which
   mox_timeline_get_project reads back. */
static void mox_timeline_extractable_init (MOXExtractableInterface *iface) { }

G_DEFINE_TYPE_WITH_CODE (MOXTimeline, mox_timeline, CRV_TYPE_BIN,
    G_IMPLEMENT_INTERFACE (MOX_TYPE_EXTRACTABLE, mox_timeline_extractable_init))

static void
mox_timeline_dispose (GObject *object)
{
  MOXTimeline *timeline = MOX_TIMELINE (object);
  /* Someone else may still hold a layer, so its link to the dying timeline is cut first; its
     priority is left as it was. */
  for (GList *l = timeline->layers; l; l = l->next)
    _mox_layer_set_timeline (l->data, NULL, mox_layer_get_priority (l->data));
  /* GObject may run dispose more than once. Stealing the pointers leaves empty lists, so a second
     run releases nothing twice. */
  g_list_free_full (g_steal_pointer (&timeline->layers), g_object_unref);
  g_list_free_full (g_steal_pointer (&timeline->tracks), crv_object_unref);
  G_OBJECT_CLASS (mox_timeline_parent_class)->dispose (object);
}

static void
mox_timeline_class_init (MOXTimelineClass *klass)
{
  G_OBJECT_CLASS (klass)->dispose = mox_timeline_dispose;
  signals[SIGNAL_TRACK_ADDED] = g_signal_new ("track-added", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, MOX_TYPE_TRACK);
  signals[SIGNAL_TRACK_REMOVED] = g_signal_new ("track-removed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, MOX_TYPE_TRACK);
  signals[SIGNAL_LAYER_ADDED] = g_signal_new ("layer-added", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, MOX_TYPE_LAYER);
  signals[SIGNAL_LAYER_REMOVED] = g_signal_new ("layer-removed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, MOX_TYPE_LAYER);
  signals[SIGNAL_COMMITED] = g_signal_new ("commited", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 0);
}

static void
mox_timeline_init (MOXTimeline *timeline)
{
}

MOXTimeline *
mox_timeline_new (void)
{
  return g_object_new (MOX_TYPE_TIMELINE, NULL);
}

MOXTimeline *
mox_timeline_new_audio_video (void)
{
  MOXTimeline *timeline = mox_timeline_new ();
  mox_timeline_add_track (timeline, MOX_TRACK (mox_audio_track_new ()));
  mox_timeline_add_track (timeline, MOX_TRACK (mox_video_track_new ()));
  return timeline;
}

/* The timeline owns the layer through the sunk reference; the returned pointer is borrowed. */
MOXLayer *
mox_timeline_append_layer (MOXTimeline *timeline)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline), NULL);
  MOXLayer *layer = g_object_ref_sink (g_object_new (MOX_TYPE_LAYER, NULL));
  /* The length before appending is the new layer's place: 0 for the first, 1 for the second. It is
     set before layer-added goes out, so handlers see a layer that knows its timeline and priority. */
  _mox_layer_set_timeline (layer, timeline, g_list_length (timeline->layers));
  timeline->layers = g_list_append (timeline->layers, layer);
  g_signal_emit (timeline, signals[SIGNAL_LAYER_ADDED], 0, layer);
  return layer;
}

gboolean
mox_timeline_remove_layer (MOXTimeline *timeline, MOXLayer *layer)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline) && MOX_IS_LAYER (layer), FALSE);
  GList *link = g_list_find (timeline->layers, layer);
  if (link == NULL)
    return FALSE;
  /* A layer's priority is its place: the layers below move up. */
  for (GList *l = link->next; l; l = l->next)
    _mox_layer_set_timeline (l->data, timeline, mox_layer_get_priority (l->data) - 1);
  timeline->layers = g_list_delete_link (timeline->layers, link);
  _mox_layer_set_timeline (layer, NULL, 0);
  g_signal_emit (timeline, signals[SIGNAL_LAYER_REMOVED], 0, layer);
  /* The list's reference is dropped only now, so the layer is still alive for the handlers of
     layer-removed. */
  g_object_unref (layer);
  return TRUE;
}

MOXLayer *
mox_timeline_get_layer (MOXTimeline *timeline, guint priority)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline), NULL);
  /* Asking for a layer can change the timeline: priority 2 on an empty one appends three layers,
     with a layer-added for each. The result is borrowed. */
  while (g_list_length (timeline->layers) <= priority)
    mox_timeline_append_layer (timeline);
  return g_list_nth_data (timeline->layers, priority);
}

gboolean
mox_timeline_add_track (MOXTimeline *timeline, MOXTrack *track)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline) && MOX_IS_TRACK (track), FALSE);
  if (g_list_find (timeline->tracks, track))
    return FALSE;
  /* The track joins the bin before it is listed, so a refusal by the bin leaves the list and the
     pads untouched. */
  if (!crv_bin_add (CRV_BIN (timeline), CRV_ELEMENT (track)))
    return FALSE;
  /* The track's stream leaves the timeline through a ghost pad of its own. */
  static guint counter;
  /* The counter is shared by all timelines and never goes back, so a pad's number says nothing
     about the track's position. */
  gchar *name = g_strdup_printf ("src_%u", counter++);
  CrvPad *target = crv_element_get_static_pad (CRV_ELEMENT (track), "src");
  CrvPad *pad = crv_ghost_pad_new (name, target);
  crv_object_unref (target);
  g_free (name);
  crv_element_add_pad (CRV_ELEMENT (timeline), pad);
  /* Stored without a reference or destroy notify; this is how the removal and lookup code finds
     the pad of a track. */
  g_object_set_data (G_OBJECT (track), "mox-timeline-pad", pad);
  /* The list takes a reference of its own, apart from the bin's hold on the track. */
  timeline->tracks = g_list_append (timeline->tracks, crv_object_ref (track));
  g_signal_emit (timeline, signals[SIGNAL_TRACK_ADDED], 0, track);
  return TRUE;
}

gboolean
mox_timeline_remove_track (MOXTimeline *timeline, MOXTrack *track)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline) && MOX_IS_TRACK (track), FALSE);
  GList *link = g_list_find (timeline->tracks, track);
  if (link == NULL)
    return FALSE;
  /* Emitted while the track is still listed and has its pad, so handlers can still call
     mox_timeline_get_pad_for_track. */
  g_signal_emit (timeline, signals[SIGNAL_TRACK_REMOVED], 0, track);
  /* Looks the track up afresh rather than using link, since the handlers have run in between. */
  timeline->tracks = g_list_remove (timeline->tracks, track);
  CrvPad *pad = g_object_steal_data (G_OBJECT (track), "mox-timeline-pad");
  if (pad)
    crv_element_remove_pad (CRV_ELEMENT (timeline), pad);
  /* The track is brought to the null state before it leaves the bin, and the list's reference,
     dropped last, keeps it alive until then. */
  crv_element_set_state (CRV_ELEMENT (track), CRV_STATE_NULL);
  gboolean removed = crv_bin_remove (CRV_BIN (timeline), CRV_ELEMENT (track));
  crv_object_unref (track);
  return removed;
}

GList *
mox_timeline_get_tracks (MOXTimeline *timeline)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline), NULL);
  /* The caller owns the copied list and a reference to each track. The detour through void (*)
     (void) quiets the compiler about casting a function of one argument to GCopyFunc, which has
     two. */
  return g_list_copy_deep (timeline->tracks, (GCopyFunc) (void (*) (void)) crv_object_ref, NULL);
}

CrvPad *
mox_timeline_get_pad_for_track (MOXTimeline *timeline, MOXTrack *track)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline) && MOX_IS_TRACK (track), NULL);
  /* The list is checked first because a track of another timeline carries the same data key. The
     caller gets a reference of its own, or NULL. */
  CrvPad *pad = g_list_find (timeline->tracks, track) ? g_object_get_data (G_OBJECT (track), "mox-timeline-pad") : NULL;
  return pad ? crv_object_ref (pad) : NULL;
}

/* The largest of the layers' durations, not their sum: layers of 5 and 8 seconds give 8. Without
   layers it is 0. */
CrvClockTime
mox_timeline_get_duration (MOXTimeline *timeline)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline), 0);
  CrvClockTime end = 0;
  for (GList *l = timeline->layers; l; l = l->next)
    end = MAX (end, mox_layer_get_duration (l->data));
  return end;
}

/* The tags of the stream that the nth track of that kind plays: the media's
 * nth stream of the kind. */
static const CrvTagList *
stream_tags_of (CrvDiscovererInfo *info, MOXTrackType type, guint nth)
{
  GType kind = type == MOX_TRACK_TYPE_VIDEO ? CRV_TYPE_DISCOVERER_VIDEO_INFO : CRV_TYPE_DISCOVERER_AUDIO_INFO;
  const CrvTagList *tags = NULL;
  GList *streams = crv_discoverer_info_get_stream_list (info);
  for (GList *l = streams; l && tags == NULL; l = l->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE (l->data, kind) && nth-- == 0)
      tags = crv_discoverer_stream_info_get_tags (l->data);
  crv_discoverer_stream_info_list_free (streams); /* the info keeps the tags */
  return tags;
}

/* Judges by the first structure of the caps. Still images count as video, and a track that is
   neither audio nor video matches nothing. */
static gboolean
is_stream_of (const CrvCaps *caps, MOXTrackType type)
{
  const gchar *media_type = crv_structure_get_name (crv_caps_get_structure (caps, 0));
  if (type == MOX_TRACK_TYPE_VIDEO)
    return g_str_has_prefix (media_type, "video/") || g_str_has_prefix (media_type, "image/");
  return type == MOX_TRACK_TYPE_AUDIO && g_str_has_prefix (media_type, "audio/");
}

/* The same stream as the test-media file holds it, and its number there. */
static const CrvTestMediaStream *
coded_stream_of (const CrvTestMedia *media, MOXTrackType type, guint nth, guint *number)
{
  /* A NULL media skips the loop and gives NULL, like a stream that is not there. */
  for (guint i = 0; media && i < media->streams->len; i++) {
    const CrvTestMediaStream *stream = g_ptr_array_index (media->streams, i);
    if (is_stream_of (stream->caps, type) && nth-- == 0) {
      *number = i;
      return stream;
    }
  }
  return NULL;
}

static guint
index_among_its_kind (MOXTimeline *timeline, MOXTrack *track)
{
  guint index = 0;
  /* Each comparison adds 0 or 1 until the track itself is reached: in audio, video, audio the last
     track gets 1. */
  for (GList *l = timeline->tracks; l && l->data != track; l = l->next)
    index += mox_track_get_track_type (l->data) == mox_track_get_track_type (track);
  return index;
}

/* The entries of every clip of the timeline for one track; a clip plays in
 * every track. */
static GPtrArray *
entries_of (MOXTimeline *timeline, MOXTrack *track)
{
  MOXTrackType type = mox_track_get_track_type (track);
  guint nth = index_among_its_kind (timeline, track);
  /* g_free releases just the entry. What its pointers lead to is borrowed, the clip included, so
     an entry must not outlive those. */
  GPtrArray *entries = g_ptr_array_new_with_free_func (g_free);
  guint seed = 0;
  for (GList *l = timeline->layers; l; l = l->next) {
    GList *clips = mox_layer_get_clips (l->data);
    /* The seed runs on across layers and restarts for each track, so a clip has the same seed in
       every track as long as the layers list their clips in the same order. */
    for (GList *c = clips; c; c = c->next, seed++) {
      MOXTimelineElement *element = c->data;
      MOXCompositionEntry *entry = g_new0 (MOXCompositionEntry, 1);
      entry->start = mox_timeline_element_get_start (element);
      entry->duration = mox_timeline_element_get_duration (element);
      entry->inpoint = mox_timeline_element_get_inpoint (element);
      entry->priority = mox_layer_get_priority (l->data);
      entry->seed = seed;
      entry->clip = element;
      MOXAsset *asset = mox_extractable_get_asset (MOX_EXTRACTABLE (element));
      /* For clips without a media asset the events, info and coded stream stay NULL from g_new0. */
      if (asset && MOX_IS_URI_CLIP_ASSET (asset)) {
        entry->events = mox_uri_clip_asset_get_events (MOX_URI_CLIP_ASSET (asset));
        entry->info = mox_uri_clip_asset_get_info (MOX_URI_CLIP_ASSET (asset));
        entry->coded = coded_stream_of (_mox_uri_clip_asset_get_media (MOX_URI_CLIP_ASSET (asset)), type, nth,
            &entry->coded_number);
      }
      if (entry->info) {
        entry->global_tags = crv_discoverer_info_get_tags (entry->info);
        entry->stream_tags = stream_tags_of (entry->info, type, nth);
      }
      g_ptr_array_add (entries, entry);
    }
    g_list_free_full (clips, g_object_unref);
  }
  return entries;
}

gboolean
mox_timeline_commit (MOXTimeline *timeline)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline), FALSE);
  /* The length of the whole timeline goes to each track, whatever its own entries cover. */
  CrvClockTime duration = mox_timeline_get_duration (timeline);
  /* The media's scripted events come once, from the first track. */
  gboolean first = TRUE;
  for (GList *l = timeline->tracks; l; l = l->next) {
    /* The new array is handed over and not freed here. Entries hold copies of the clips' times, so
       a later move or trim reaches them only with another commit. */
    _mox_track_set_entries (l->data, entries_of (timeline, l->data), duration);
    _mox_track_set_posts_events (l->data, first);
    first = FALSE;
  }
  g_signal_emit (timeline, signals[SIGNAL_COMMITED], 0);
  return TRUE;
}

MOXProject *
mox_timeline_get_project (MOXTimeline *timeline)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline), NULL);
  MOXAsset *asset = mox_extractable_get_asset (MOX_EXTRACTABLE (timeline));
  /* Borrowed from the timeline. It is NULL if the timeline has no asset or one that is not a
     project, and mox_timeline_save_to_uri then passes that NULL on to the writer. */
  return asset && MOX_IS_PROJECT (asset) ? MOX_PROJECT (asset) : NULL;
}

gboolean
mox_timeline_save_to_uri (MOXTimeline *timeline, const gchar *uri, MOXAsset *formatter_asset,
    gboolean overwrite, GError **error)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline) && uri != NULL, FALSE);
  (void) formatter_asset; /* one format: ours */
  return _mox_project_file_save (timeline, mox_timeline_get_project (timeline), uri, overwrite, error);
}
