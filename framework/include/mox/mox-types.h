/* Forward declarations of the editing library's object types. */
#pragma once

#include <corvane/corvane.h>

/* Names the object structs without defining them, so that headers can declare functions taking
   pointers to each other's types in whatever order they are included. The struct bodies have to
   come from elsewhere before a member is used. */
G_BEGIN_DECLS

typedef struct _MOXTimelineElement MOXTimelineElement;
typedef struct _MOXClip MOXClip;
typedef struct _MOXUriClip MOXUriClip;
typedef struct _MOXTestClip MOXTestClip;
typedef struct _MOXLayer MOXLayer;
typedef struct _MOXTrack MOXTrack;
typedef struct _MOXAudioTrack MOXAudioTrack;
typedef struct _MOXVideoTrack MOXVideoTrack;
typedef struct _MOXTimeline MOXTimeline;
typedef struct _MOXAsset MOXAsset;
typedef struct _MOXUriClipAsset MOXUriClipAsset;
typedef struct _MOXProject MOXProject;
typedef struct _MOXPipeline MOXPipeline;
typedef struct _MOXExtractable MOXExtractable;

G_END_DECLS
