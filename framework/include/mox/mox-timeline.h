/* The timeline model: a timeline is a bin of tracks (one composition each)
 * and holds layers of clips; layer 0 lies on top. Times are nanoseconds. */
#pragma once

#include <mox/mox-enums.h>

G_BEGIN_DECLS

/* ---- timeline elements and clips ---- */

#define MOX_TYPE_TIMELINE_ELEMENT (mox_timeline_element_get_type ())
G_DECLARE_DERIVABLE_TYPE (MOXTimelineElement, mox_timeline_element, MOX, TIMELINE_ELEMENT, GInitiallyUnowned)
struct _MOXTimelineElementClass {
  GInitiallyUnownedClass parent_class;
};

const gchar *mox_timeline_element_get_name (MOXTimelineElement *self);
gboolean mox_timeline_element_set_name (MOXTimelineElement *self, const gchar *name);
CrvClockTime mox_timeline_element_get_start (MOXTimelineElement *self);
CrvClockTime mox_timeline_element_get_inpoint (MOXTimelineElement *self);
CrvClockTime mox_timeline_element_get_duration (MOXTimelineElement *self);
void mox_timeline_element_set_start (MOXTimelineElement *self, CrvClockTime start);
void mox_timeline_element_set_inpoint (MOXTimelineElement *self, CrvClockTime inpoint);
void mox_timeline_element_set_duration (MOXTimelineElement *self, CrvClockTime duration);

#define MOX_TYPE_CLIP (mox_clip_get_type ())
G_DECLARE_DERIVABLE_TYPE (MOXClip, mox_clip, MOX, CLIP, MOXTimelineElement)
struct _MOXClipClass {
  MOXTimelineElementClass parent_class;
};
/* The layer holding the clip (no reference), or NULL. */
MOXLayer *mox_clip_get_layer (MOXClip *clip);

#define MOX_TYPE_URI_CLIP (mox_uri_clip_get_type ())
G_DECLARE_FINAL_TYPE (MOXUriClip, mox_uri_clip, MOX, URI_CLIP, MOXClip)
const gchar *mox_uri_clip_get_uri (MOXUriClip *clip);

/* A generated clip; "vpattern" names its picture ("smpte" by default). */
#define MOX_TYPE_TEST_CLIP (mox_test_clip_get_type ())
G_DECLARE_FINAL_TYPE (MOXTestClip, mox_test_clip, MOX, TEST_CLIP, MOXClip)
MOXTestClip *mox_test_clip_new (const gchar *pattern);
const gchar *mox_test_clip_get_vpattern (MOXTestClip *clip);

/* ---- layers ---- */

#define MOX_TYPE_LAYER (mox_layer_get_type ())
G_DECLARE_FINAL_TYPE (MOXLayer, mox_layer, MOX, LAYER, GInitiallyUnowned)
guint mox_layer_get_priority (MOXLayer *layer);
/* New list of new references, by start. */
GList *mox_layer_get_clips (MOXLayer *layer);
/* Takes a floating clip; FALSE when it lies in a layer already. */
gboolean mox_layer_add_clip (MOXLayer *layer, MOXClip *clip);
/* FALSE when the clip lies in another layer or none. Signals: "clip-added",
 * "clip-removed" (clip). Removed clips leave the tracks' streams at the
 * next commit, as added ones join them. */
gboolean mox_layer_remove_clip (MOXLayer *layer, MOXClip *clip);
/* Where the next clip starts: the end of the last one. */
CrvClockTime mox_layer_get_duration (MOXLayer *layer);
MOXTimeline *mox_layer_get_timeline (MOXLayer *layer);

/* ---- tracks ---- */

#define MOX_TYPE_TRACK (mox_track_get_type ())
G_DECLARE_DERIVABLE_TYPE (MOXTrack, mox_track, MOX, TRACK, CrvBin)
struct _MOXTrackClass {
  CrvBinClass parent_class;
};
MOXTrackType mox_track_get_track_type (MOXTrack *track);
void mox_track_set_mixing (MOXTrack *track, gboolean mixing);
gboolean mox_track_get_mixing (MOXTrack *track);
/* The caps the track's stream is restricted to (new reference). */
void mox_track_set_restriction_caps (MOXTrack *track, const CrvCaps *caps);
CrvCaps *mox_track_get_restriction_caps (MOXTrack *track);
/* The caps its composition streams: the restriction within the kind's. */
CrvCaps *mox_track_get_stream_caps (MOXTrack *track);

#define MOX_TYPE_AUDIO_TRACK (mox_audio_track_get_type ())
G_DECLARE_FINAL_TYPE (MOXAudioTrack, mox_audio_track, MOX, AUDIO_TRACK, MOXTrack)
MOXAudioTrack *mox_audio_track_new (void);

#define MOX_TYPE_VIDEO_TRACK (mox_video_track_get_type ())
G_DECLARE_FINAL_TYPE (MOXVideoTrack, mox_video_track, MOX, VIDEO_TRACK, MOXTrack)
MOXVideoTrack *mox_video_track_new (void);

/* ---- the timeline ---- */

#define MOX_TYPE_TIMELINE (mox_timeline_get_type ())
#define MOX_TIMELINE(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), MOX_TYPE_TIMELINE, MOXTimeline))
#define MOX_IS_TIMELINE(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), MOX_TYPE_TIMELINE))
typedef struct _MOXTimelineClass MOXTimelineClass;

struct _MOXTimeline {
  CrvBin parent;
  /*< public, read-only >*/
  GList *layers; /* MOXLayer*, by priority */
  GList *tracks; /* MOXTrack*, in the order added */
};
struct _MOXTimelineClass {
  CrvBinClass parent_class;
};

GType mox_timeline_get_type (void);
G_DEFINE_AUTOPTR_CLEANUP_FUNC (MOXTimeline, crv_object_unref)

/* Signals: "track-added", "track-removed" (track), "layer-added",
 * "layer-removed" (layer), "commited". */
MOXTimeline *mox_timeline_new (void);
MOXTimeline *mox_timeline_new_audio_video (void);
/* A new layer below the others. */
MOXLayer *mox_timeline_append_layer (MOXTimeline *timeline);
/* The layer of that priority, made (with those above it) when missing. */
MOXLayer *mox_timeline_get_layer (MOXTimeline *timeline, guint priority);
/* Drops the layer and its clips; the layers below move up a priority.
 * FALSE when the layer is not the timeline's. */
gboolean mox_timeline_remove_layer (MOXTimeline *timeline, MOXLayer *layer);
/* Takes a floating track. */
gboolean mox_timeline_add_track (MOXTimeline *timeline, MOXTrack *track);
gboolean mox_timeline_remove_track (MOXTimeline *timeline, MOXTrack *track);
/* The timeline's pad that carries the track's stream (new reference). */
CrvPad *mox_timeline_get_pad_for_track (MOXTimeline *timeline, MOXTrack *track);
/* New list of new references. */
GList *mox_timeline_get_tracks (MOXTimeline *timeline);
/* Hands the clips to every track's composition. */
gboolean mox_timeline_commit (MOXTimeline *timeline);
/* The end of the last clip. */
CrvClockTime mox_timeline_get_duration (MOXTimeline *timeline);
/* The project it was extracted from, which it keeps (no new reference), or NULL. */
MOXProject *mox_timeline_get_project (MOXTimeline *timeline);
/* Writes the project file; formatter_asset may be NULL (the default). */
gboolean mox_timeline_save_to_uri (MOXTimeline *timeline, const gchar *uri, MOXAsset *formatter_asset,
    gboolean overwrite, GError **error);

G_END_DECLS
