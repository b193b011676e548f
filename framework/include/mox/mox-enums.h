/* The editing library's flags and enumerations. */
#pragma once

#include <mox/mox-types.h>

/* Defines bit flags for track kinds and pipeline modes and a numbered list of standard
   transitions, each with a GType getter behind a MOX_TYPE_ macro so that GObject properties and
   values can carry them. Track kinds and modes use one bit per basic value, so they can be
   combined with | and tested with &, while a transition is a single plain number. */
G_BEGIN_DECLS

typedef enum {
  /* Unknown is a bit of its own with value 1, so a comparison with zero does not find it. */
  MOX_TRACK_TYPE_UNKNOWN = 1 << 0,
  MOX_TRACK_TYPE_AUDIO = 1 << 1,
  MOX_TRACK_TYPE_VIDEO = 1 << 2,
  MOX_TRACK_TYPE_TEXT = 1 << 3,
  MOX_TRACK_TYPE_CUSTOM = 1 << 4
} MOXTrackType;

#define MOX_TYPE_TRACK_TYPE (mox_track_type_get_type ())
GType mox_track_type_get_type (void);
/* "audio", "video", ... for one bit; "unknown" otherwise. */
const gchar *mox_track_type_name (MOXTrackType type);

typedef enum {
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_NONE = 0,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_BAR_WIPE_LR = 1,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_BAR_WIPE_TB = 2,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_TL = 3,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_TR = 4,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_BR = 5,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_BL = 6,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_FOUR_BOX_WIPE_CI = 7,
  /* The numbers jump from 7 to 21 here and later to 101, 201 and 512, so they cannot index an
     array or be walked by counting. */
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_BARNDOOR_V = 21,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_BARNDOOR_H = 22,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_IRIS_RECT = 101,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_CLOCK_CW12 = 201,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_CROSSFADE = 512,
  MOX_VIDEO_STANDARD_TRANSITION_TYPE_FADE_IN = 513
} MOXVideoStandardTransitionType;

#define MOX_TYPE_VIDEO_STANDARD_TRANSITION_TYPE (mox_video_standard_transition_type_get_type ())
GType mox_video_standard_transition_type_get_type (void);

/* What a pipeline does with its timeline; PREVIEW is both previews. */
typedef enum {
  MOX_PIPELINE_MODE_PREVIEW_AUDIO = 1 << 0,
  MOX_PIPELINE_MODE_PREVIEW_VIDEO = 1 << 1,
  /* The value is 1 | 2 = 3. Masking with it gives nonzero for one preview alone; compare the
     result with the whole mask to require both. */
  MOX_PIPELINE_MODE_PREVIEW = MOX_PIPELINE_MODE_PREVIEW_AUDIO | MOX_PIPELINE_MODE_PREVIEW_VIDEO,
  MOX_PIPELINE_MODE_RENDER = 1 << 2,
  MOX_PIPELINE_MODE_SMART_RENDER = 1 << 3
} MOXPipelineFlags;

#define MOX_TYPE_PIPELINE_FLAGS (mox_pipeline_flags_get_type ())
GType mox_pipeline_flags_get_type (void);

G_END_DECLS
