/* What the library's files share and the programs do not see. */
#pragma once

#include <mox/mox.h>

G_BEGIN_DECLS

CRV_DEBUG_CATEGORY_EXTERN (mox_debug);
#undef CRV_CAT_DEFAULT
#define CRV_CAT_DEFAULT mox_debug

/* One stretch of a composition's stream: a clip as the timeline places it. */
typedef struct {
  CrvClockTime start;
  CrvClockTime duration;
  CrvClockTime inpoint;
  guint priority;      /* its layer's; 0 lies on top */
  GPtrArray *events;   /* CrvTestMediaEvent* of its media, or NULL (borrowed from the asset) */
  CrvDiscovererInfo *info; /* what its media holds, or NULL (borrowed from the asset) */
  const CrvTagList *global_tags; /* of its media, or NULL (borrowed from the asset) */
  const CrvTagList *stream_tags; /* of its media's stream that the track plays, or NULL (the same) */
  const CrvTestMediaStream *coded; /* that stream as its test-media file holds it, or NULL (the same) */
  guint coded_number;  /* its place among the file's streams */
  guint seed;          /* makes the clip's buffers its own */
  gconstpointer clip;  /* the clip it is, only ever compared */
} MOXCompositionEntry;

/* The composition of a track: a source streaming the timeline from 0 to its
 * duration; each buffer comes from the top clip at its time, gaps blank.
 * With "drop-tags" off, the tags of each clip go downstream as it comes on
 * top. */
#define MOX_TYPE_COMPOSITION (mox_composition_get_type ())
G_DECLARE_FINAL_TYPE (MOXComposition, mox_composition, MOX, COMPOSITION, CrvBaseSrc)
#define MOX_COMPOSITION_FACTORY "nlecomposition"

CrvElement *mox_composition_new (CrvCaps *caps, CrvClockTime buffer_duration);
/* Takes the entries (freed with g_free); applies from the next start, or
 * from the next buffer while it streams. */
void mox_composition_set_entries (MOXComposition *comp, GPtrArray *entries, CrvClockTime duration);
void mox_composition_set_posts_events (MOXComposition *comp, gboolean posts);
/* Clips whose stream has exactly these caps pass it untouched (forward
 * playback only); NULL: every clip is decoded. Applies from the next start. */
void mox_composition_set_untouched_caps (MOXComposition *comp, const CrvCaps *caps);
/* The caps it streams from the next start. */
void mox_composition_set_caps (MOXComposition *comp, CrvCaps *caps);

void _mox_track_set_entries (MOXTrack *track, GPtrArray *entries, CrvClockTime duration);
void _mox_track_set_posts_events (MOXTrack *track, gboolean posts);
/* The format a render keeps clips in when they have it (smart rendering);
 * only a track that neither mixes nor is restricted keeps them. NULL: none. */
void _mox_track_set_untouched_format (MOXTrack *track, const CrvCaps *format);
void _mox_clip_set_layer (MOXClip *clip, MOXLayer *layer);

/* Where a new clip goes: into the layer of that priority, after the
 * layer's last clip when no start is given, to its media's end when no
 * duration is. */
typedef struct {
  gboolean has_start, has_duration;
  CrvClockTime start, duration, inpoint;
  guint layer;
  const gchar *name; /* NULL: the clip keeps its own */
} MOXClipPlace;
/* Takes a floating clip. */
void _mox_layer_place_clip (MOXLayer *layer, MOXClip *clip, const MOXClipPlace *place);
void _mox_layer_set_timeline (MOXLayer *layer, MOXTimeline *timeline, guint priority);
MOXUriClip *_mox_uri_clip_new (MOXUriClipAsset *asset);
/* The asset's test media, or NULL for other media. */
const CrvTestMedia *_mox_uri_clip_asset_get_media (MOXUriClipAsset *asset);

/* Project files. */
/* The project, when given, receives the file's encoding profiles and
 * gives its own to the file. */
gboolean _mox_project_file_load (MOXTimeline *timeline, MOXProject *project, const gchar *uri, GPtrArray *failed,
    GError **error);
gboolean _mox_project_file_save (MOXTimeline *timeline, MOXProject *project, const gchar *uri, gboolean overwrite,
    GError **error);
gboolean _mox_project_file_load_text (MOXTimeline *timeline, MOXProject *project, const gchar *text,
    const gchar *path, GPtrArray *failed, GError **error);
gboolean _mox_project_file_has_header (const gchar *path);

/* Nested timelines: the project text a nested asset was read from, and the
 * texts that a loaded project embeds, used in place of the files they name
 * until mox_deinit. */
const gchar *_mox_uri_clip_asset_get_nested_text (MOXUriClipAsset *asset);
void _mox_uri_clip_asset_embed (const gchar *uri, const gchar *content);
void _mox_uri_clip_asset_forget_embedded (void);

/* "2.5" or "H:MM:SS.fraction"; FALSE when it does not read. */
gboolean _mox_parse_time (const gchar *text, CrvClockTime *time);
gchar *_mox_time_to_string (CrvClockTime time);

/* Clips made by the formatter and the project file alike. */
MOXClip *_mox_clip_new_for (const gchar *kind, const gchar *target, GPtrArray *failed, GError **error);
void _mox_asset_cache_clear (void);

G_END_DECLS
