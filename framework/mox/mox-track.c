/* MOXTrack: a bin of one kind of stream (audio or video) holding the
 * track's composition behind its ghost pad "src". A mixing video track
 * passes the composition through the compositor the registry ranks
 * highest; each clip with coded streams of the track's kind gets a source
 * holding the decoders of those streams. Both are chosen as the track
 * leaves NULL, so what the registry says then counts; the sources follow
 * the clips of every later commit. */
#include "mox-private.h"

#include <string.h>

typedef struct {
  MOXTrackType type;
  gboolean mixing;
  CrvCaps *restriction; /* ANY when unrestricted */
  CrvElement *composition;
  CrvElement *mixer;    /* NULL without mixing */
  GPtrArray *entries;   /* the committed clips, or NULL */
  GPtrArray *sources;   /* ClipSource*, while out of NULL */
  guint next_source;    /* numbers the sources' names */
  CrvCaps *untouched;   /* the format a render keeps clips in, or NULL */
} MOXTrackPrivate;

typedef struct {
  gconstpointer clip;
  CrvDiscovererInfo *info; /* the media it decodes */
  CrvElement *bin;
} ClipSource;

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE (MOXTrack, mox_track, CRV_TYPE_BIN)

typedef struct {
  MOXTrackType type;
  const gchar *caps;
  CrvClockTime buffer_duration;
} TrackKind;

static const TrackKind kinds[] = {
  { MOX_TRACK_TYPE_AUDIO, "audio/x-raw, format=(string)S16LE, rate=(int)44100, channels=(int)2, "
    "layout=(string)interleaved", 20 * CRV_MSECOND },
  { MOX_TRACK_TYPE_VIDEO, "video/x-raw, format=(string)I420, width=(int)320, height=(int)240, "
    "framerate=(fraction)25/1", 40 * CRV_MSECOND },
};

static const TrackKind *
kind_of (MOXTrackType type)
{
  for (guint i = 0; i < G_N_ELEMENTS (kinds); i++)
    if (kinds[i].type == type)
      return &kinds[i];
  return &kinds[0];
}

static void
mox_track_finalize (GObject *object)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (MOX_TRACK (object));
  g_clear_pointer (&priv->restriction, crv_caps_unref);
  g_clear_pointer (&priv->untouched, crv_caps_unref);
  g_clear_pointer (&priv->entries, g_ptr_array_unref);
  g_ptr_array_unref (priv->sources);
  G_OBJECT_CLASS (mox_track_parent_class)->finalize (object);
}

/* The highest ranked element factory whose klass names a compositor (the
 * first registered of equal ranks); a new reference, or NULL. */
static CrvElementFactory *
best_compositor (void)
{
  GList *factories = crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_ELEMENT_FACTORY);
  CrvElementFactory *best = NULL;
  for (GList *l = factories; l; l = l->next) {
    const gchar *klass = crv_element_factory_get_metadata (l->data, CRV_ELEMENT_METADATA_KLASS);
    if (klass == NULL || strstr (klass, "Compositor") == NULL)
      continue;
    if (best == NULL || crv_plugin_feature_get_rank (l->data) > crv_plugin_feature_get_rank (CRV_PLUGIN_FEATURE (best)))
      best = l->data;
  }
  if (best)
    crv_object_ref (best);
  crv_plugin_feature_list_free (factories);
  return best;
}

static void
set_output (MOXTrack *track, CrvElement *element)
{
  CrvPad *ghost = crv_element_get_static_pad (CRV_ELEMENT (track), "src");
  CrvPad *target = crv_element_get_static_pad (element, "src");
  crv_ghost_pad_set_target (CRV_GHOST_PAD (ghost), target);
  crv_object_unref (target);
  crv_object_unref (ghost);
}

/* Puts in the compositor that mixing asks for now, or takes it out. */
static void
update_mixer (MOXTrack *track)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  CrvElementFactory *wanted = priv->mixing && priv->type == MOX_TRACK_TYPE_VIDEO ? best_compositor () : NULL;
  CrvElementFactory *current = priv->mixer ? crv_element_get_factory (priv->mixer) : NULL;
  if (wanted == current) {
    g_clear_pointer (&wanted, crv_object_unref);
    return;
  }
  if (priv->mixer) {
    set_output (track, priv->composition);
    crv_element_unlink (priv->composition, priv->mixer);
    crv_bin_remove (CRV_BIN (track), g_steal_pointer (&priv->mixer));
  }
  if (wanted == NULL)
    return;
  /* The ghost pad holds the composition's pad until the mixer takes over. */
  CrvElement *mixer = crv_element_factory_create (wanted, NULL);
  if (mixer == NULL || !crv_bin_add (CRV_BIN (track), mixer)) {
    CRV_WARNING_OBJECT (track, "could not add a %s", CRV_OBJECT_NAME (wanted));
  } else {
    set_output (track, mixer);
    if (crv_element_link (priv->composition, mixer)) {
      priv->mixer = mixer;
    } else {
      CRV_WARNING_OBJECT (track, "could not link the composition to %s", CRV_ELEMENT_NAME (mixer));
      set_output (track, priv->composition);
      crv_bin_remove (CRV_BIN (track), mixer);
    }
  }
  crv_object_unref (wanted);
}

/* A clip passes untouched only where nothing is asked of its stream: no
 * mixing with the clips below and no restriction to bring it to. */
static void
update_untouched (MOXTrack *track)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  gboolean keeps = priv->untouched && !priv->mixing && crv_caps_is_any (priv->restriction);
  mox_composition_set_untouched_caps (MOX_COMPOSITION (priv->composition), keeps ? priv->untouched : NULL);
}

static gboolean
is_coded_stream_of (const CrvCaps *caps, MOXTrackType type)
{
  const gchar *media_type = crv_structure_get_name (crv_caps_get_structure (caps, 0));
  gboolean video = g_str_has_prefix (media_type, "video/") || g_str_has_prefix (media_type, "image/");
  gboolean audio = g_str_has_prefix (media_type, "audio/");
  if (!(type == MOX_TRACK_TYPE_VIDEO ? video : type == MOX_TRACK_TYPE_AUDIO && audio))
    return FALSE;
  return !g_str_has_suffix (media_type, "/x-raw");
}

/* The clip's source: one decoder per coded stream of the track's kind,
 * the highest ranked that takes its caps; NULL when none is needed. The
 * source joins the track before its decoders, so whoever watches the
 * track sees each decoder added inside it. */
static CrvElement *
add_clip_source (MOXTrack *track, const MOXCompositionEntry *entry, GList *decoders)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  CrvElement *source = NULL;
  GList *streams = crv_discoverer_info_get_stream_list (entry->info);
  for (GList *l = streams; l; l = l->next) {
    CrvCaps *caps = crv_discoverer_stream_info_get_caps (l->data);
    GList *able = caps && is_coded_stream_of (caps, priv->type)
        ? crv_element_factory_list_filter (decoders, caps, CRV_PAD_SINK, FALSE) : NULL;
    if (able && source == NULL) {
      gchar *name = g_strdup_printf ("%s-source%u", CRV_ELEMENT_NAME (track), priv->next_source++);
      source = crv_bin_new (name);
      g_free (name);
      crv_bin_add (CRV_BIN (track), source);
    }
    if (able)
      crv_bin_add (CRV_BIN (source), crv_element_factory_create (able->data, NULL));
    crv_plugin_feature_list_free (able);
    if (caps)
      crv_caps_unref (caps);
  }
  crv_discoverer_stream_info_list_free (streams);
  return source;
}

/* Takes the source made for that clip with the same media out of sources. */
static ClipSource *
take_source (GPtrArray *sources, const MOXCompositionEntry *entry)
{
  for (guint i = 0; i < sources->len; i++) {
    ClipSource *source = g_ptr_array_index (sources, i);
    if (source->clip == entry->clip && source->info == entry->info)
      return g_ptr_array_steal_index (sources, i);
  }
  return NULL;
}

static void
remove_clip_sources (MOXTrack *track, GPtrArray *sources)
{
  for (guint i = 0; i < sources->len; i++) {
    ClipSource *source = g_ptr_array_index (sources, i);
    crv_element_set_state (source->bin, CRV_STATE_NULL);
    crv_bin_remove (CRV_BIN (track), source->bin);
  }
  g_ptr_array_set_size (sources, 0);
}

/* Keeps the sources of the clips still committed with the same media,
 * adds those of new clips (in the track's state) and drops the others. */
static void
update_clip_sources (MOXTrack *track)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  GPtrArray *kept = g_ptr_array_new_with_free_func (g_free);
  GList *decoders = crv_element_factory_list_get_elements (CRV_ELEMENT_FACTORY_TYPE_DECODER, CRV_RANK_MARGINAL);
  for (guint i = 0; priv->entries && i < priv->entries->len; i++) {
    const MOXCompositionEntry *entry = g_ptr_array_index (priv->entries, i);
    ClipSource *source = entry->info ? take_source (priv->sources, entry) : NULL;
    CrvElement *bin = entry->info && source == NULL ? add_clip_source (track, entry, decoders) : NULL;
    if (bin) {
      crv_element_sync_state_with_parent (bin);
      source = g_new0 (ClipSource, 1);
      source->clip = entry->clip;
      source->info = entry->info;
      source->bin = bin;
    }
    if (source)
      g_ptr_array_add (kept, source);
  }
  crv_plugin_feature_list_free (decoders);
  remove_clip_sources (track, priv->sources);
  g_ptr_array_unref (priv->sources);
  priv->sources = kept;
}

static CrvStateChangeResult
mox_track_change_state (CrvElement *element, CrvStateChange transition)
{
  MOXTrack *track = MOX_TRACK (element);
  if (transition == CRV_STATE_CHANGE_NULL_TO_READY) {
    update_mixer (track);
    update_clip_sources (track);
    update_untouched (track);
  }
  CrvStateChangeResult result = CRV_ELEMENT_CLASS (mox_track_parent_class)->change_state (element, transition);
  if (transition == CRV_STATE_CHANGE_READY_TO_NULL)
    remove_clip_sources (track, ((MOXTrackPrivate *) mox_track_get_instance_private (track))->sources);
  return result;
}

static void
mox_track_class_init (MOXTrackClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = mox_track_finalize;
  CRV_ELEMENT_CLASS (klass)->change_state = mox_track_change_state;
}

static void
mox_track_init (MOXTrack *track)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  priv->mixing = TRUE;
  priv->restriction = crv_caps_new_any ();
  priv->sources = g_ptr_array_new_with_free_func (g_free);
}

/* Builds the composition once the kind is known. */
static void
track_setup (MOXTrack *track, MOXTrackType type)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  priv->type = type;
  CrvCaps *caps = crv_caps_from_string (kind_of (type)->caps);
  priv->composition = mox_composition_new (caps, kind_of (type)->buffer_duration);
  crv_caps_unref (caps);
  crv_bin_add (CRV_BIN (track), priv->composition);
  CrvPad *target = crv_element_get_static_pad (priv->composition, "src");
  crv_element_add_pad (CRV_ELEMENT (track), crv_ghost_pad_new ("src", target));
  crv_object_unref (target);
}

MOXTrackType
mox_track_get_track_type (MOXTrack *track)
{
  g_return_val_if_fail (MOX_IS_TRACK (track), MOX_TRACK_TYPE_UNKNOWN);
  return ((MOXTrackPrivate *) mox_track_get_instance_private (track))->type;
}

void
mox_track_set_mixing (MOXTrack *track, gboolean mixing)
{
  g_return_if_fail (MOX_IS_TRACK (track));
  ((MOXTrackPrivate *) mox_track_get_instance_private (track))->mixing = mixing;
}

gboolean
mox_track_get_mixing (MOXTrack *track)
{
  g_return_val_if_fail (MOX_IS_TRACK (track), FALSE);
  return ((MOXTrackPrivate *) mox_track_get_instance_private (track))->mixing;
}

void
mox_track_set_restriction_caps (MOXTrack *track, const CrvCaps *caps)
{
  g_return_if_fail (MOX_IS_TRACK (track) && caps != NULL);
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  crv_caps_unref (priv->restriction);
  priv->restriction = crv_caps_copy (caps);
  CrvCaps *stream_caps = mox_track_get_stream_caps (track);
  mox_composition_set_caps (MOX_COMPOSITION (priv->composition), stream_caps);
  crv_caps_unref (stream_caps);
}

CrvCaps *
mox_track_get_restriction_caps (MOXTrack *track)
{
  g_return_val_if_fail (MOX_IS_TRACK (track), NULL);
  return crv_caps_ref (((MOXTrackPrivate *) mox_track_get_instance_private (track))->restriction);
}

CrvCaps *
mox_track_get_stream_caps (MOXTrack *track)
{
  g_return_val_if_fail (MOX_IS_TRACK (track), NULL);
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  CrvCaps *caps = crv_caps_from_string (kind_of (priv->type)->caps);
  if (crv_caps_is_any (priv->restriction))
    return caps;
  /* The restriction's fields win over the kind's defaults. */
  CrvCaps *result = crv_caps_copy (priv->restriction);
  CrvStructure *defaults = crv_caps_get_structure (caps, 0);
  for (guint i = 0; i < crv_caps_get_size (result); i++) {
    CrvStructure *s = crv_caps_get_structure (result, i);
    for (gint f = 0; f < crv_structure_n_fields (defaults); f++) {
      const gchar *field = crv_structure_nth_field_name (defaults, f);
      if (!crv_structure_has_field (s, field))
        crv_structure_set_value (s, field, crv_structure_get_value (defaults, field));
    }
  }
  crv_caps_unref (caps);
  return result;
}

void
_mox_track_set_entries (MOXTrack *track, GPtrArray *entries, CrvClockTime duration)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  g_clear_pointer (&priv->entries, g_ptr_array_unref);
  priv->entries = g_ptr_array_ref (entries);
  mox_composition_set_entries (MOX_COMPOSITION (priv->composition), entries, duration);
  if (CRV_STATE (track) != CRV_STATE_NULL)
    update_clip_sources (track);
}

void
_mox_track_set_untouched_format (MOXTrack *track, const CrvCaps *format)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  g_clear_pointer (&priv->untouched, crv_caps_unref);
  priv->untouched = format ? crv_caps_copy (format) : NULL;
  update_untouched (track);
}

void
_mox_track_set_posts_events (MOXTrack *track, gboolean posts)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  mox_composition_set_posts_events (MOX_COMPOSITION (priv->composition), posts);
}

/* ---- the two kinds ---- */

struct _MOXAudioTrack {
  MOXTrack parent;
};
G_DEFINE_TYPE (MOXAudioTrack, mox_audio_track, MOX_TYPE_TRACK)
static void mox_audio_track_class_init (MOXAudioTrackClass *klass) { }
static void mox_audio_track_init (MOXAudioTrack *track) { track_setup (MOX_TRACK (track), MOX_TRACK_TYPE_AUDIO); }
MOXAudioTrack *mox_audio_track_new (void) { return g_object_new (MOX_TYPE_AUDIO_TRACK, NULL); }

struct _MOXVideoTrack {
  MOXTrack parent;
};
G_DEFINE_TYPE (MOXVideoTrack, mox_video_track, MOX_TYPE_TRACK)
static void mox_video_track_class_init (MOXVideoTrackClass *klass) { }
static void mox_video_track_init (MOXVideoTrack *track) { track_setup (MOX_TRACK (track), MOX_TRACK_TYPE_VIDEO); }
MOXVideoTrack *mox_video_track_new (void) { return g_object_new (MOX_TYPE_VIDEO_TRACK, NULL); }
