/* MOXTrack: a bin of one kind of stream (audio or video) holding the
 * track's composition behind its ghost pad "src". */
#include "mox-private.h"

typedef struct {
  MOXTrackType type;
  gboolean mixing;
  CrvCaps *restriction; /* ANY when unrestricted */
  CrvElement *composition;
} MOXTrackPrivate;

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
  G_OBJECT_CLASS (mox_track_parent_class)->finalize (object);
}

static void
mox_track_class_init (MOXTrackClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = mox_track_finalize;
}

static void
mox_track_init (MOXTrack *track)
{
  MOXTrackPrivate *priv = mox_track_get_instance_private (track);
  priv->mixing = TRUE;
  priv->restriction = crv_caps_new_any ();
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
  mox_composition_set_entries (MOX_COMPOSITION (priv->composition), entries, duration);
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
