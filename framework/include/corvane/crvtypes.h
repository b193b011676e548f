/* Forward declarations shared by the public headers, so that any header can
 * name a handle whose full definition lives in another one. */
#pragma once

#include <glib-object.h>

/* Names the library's handles as incomplete struct types and supplies the plain values other
   headers share: media time, version, states and ranks. Pointers to these structs can be declared
   from here alone, while size and members need the full definition, so headers can refer to one
   another without a circular include. A state change is one integer packed from two states, which
   the transition macros build and split. */
G_BEGIN_DECLS

typedef struct _CrvObject CrvObject;
typedef struct _CrvObjectClass CrvObjectClass;
typedef struct _CrvMiniObject CrvMiniObject;

typedef struct _CrvStructure CrvStructure;
typedef struct _CrvCaps CrvCaps;
typedef struct _CrvCapsFeatures CrvCapsFeatures;
typedef struct _CrvStaticCaps CrvStaticCaps;

typedef struct _CrvElement CrvElement;
typedef struct _CrvElementClass CrvElementClass;
typedef struct _CrvBin CrvBin;
typedef struct _CrvBinClass CrvBinClass;
typedef struct _CrvPipeline CrvPipeline;
typedef struct _CrvPipelineClass CrvPipelineClass;
typedef struct _CrvPad CrvPad;
typedef struct _CrvPadClass CrvPadClass;
typedef struct _CrvPadTemplate CrvPadTemplate;
typedef struct _CrvPadTemplateClass CrvPadTemplateClass;
typedef struct _CrvStaticPadTemplate CrvStaticPadTemplate;

typedef struct _CrvPlugin CrvPlugin;
typedef struct _CrvPluginClass CrvPluginClass;
typedef struct _CrvPluginFeature CrvPluginFeature;
typedef struct _CrvPluginFeatureClass CrvPluginFeatureClass;
typedef struct _CrvElementFactory CrvElementFactory;
typedef struct _CrvTypeFindFactory CrvTypeFindFactory;
typedef struct _CrvTracerFactory CrvTracerFactory;
typedef struct _CrvDeviceProviderFactory CrvDeviceProviderFactory;
typedef struct _CrvDynamicTypeFactory CrvDynamicTypeFactory;
typedef struct _CrvRegistry CrvRegistry;
typedef struct _CrvTracer CrvTracer;
typedef struct _CrvDeviceProvider CrvDeviceProvider;

/* Defined by the run-time headers (bus, clock, messages, events, queries,
 * buffers, type finding). */
typedef struct _CrvBus CrvBus;
typedef struct _CrvClock CrvClock;
typedef struct _CrvMessage CrvMessage;
typedef struct _CrvEvent CrvEvent;
typedef struct _CrvQuery CrvQuery;
typedef struct _CrvBuffer CrvBuffer;
typedef struct _CrvBufferList CrvBufferList;
typedef struct _CrvContext CrvContext;
typedef struct _CrvTypeFind CrvTypeFind;
typedef struct _CrvTask CrvTask;

/* Media time in nanoseconds. */
typedef guint64 CrvClockTime;
typedef gint64 CrvClockTimeDiff;
/* The cast turns -1 into the largest 64-bit value, 18446744073709551615, so an unset time compares
   as later than every real one and adding 1 wraps it to 0. Test for it before comparing or
   calculating. */
#define CRV_CLOCK_TIME_NONE ((CrvClockTime) -1)
#define CRV_CLOCK_TIME_IS_VALID(time) (((CrvClockTime) (time)) != CRV_CLOCK_TIME_NONE)

/* Framework version (the core library's own version string adds nothing). */
#define CRV_VERSION_MAJOR 1
#define CRV_VERSION_MINOR 29
#define CRV_VERSION_MICRO 2
#define CRV_VERSION_NANO 0

/* The object and element states, their transitions and results. */
typedef enum {
  CRV_STATE_VOID_PENDING = 0,
  CRV_STATE_NULL = 1,
  CRV_STATE_READY = 2,
  CRV_STATE_PAUSED = 3,
  CRV_STATE_PLAYING = 4
} CrvState;

typedef enum {
  /* Failure is the zero value, so a result used as a condition is false for failure alone. */
  CRV_STATE_CHANGE_FAILURE = 0,
  CRV_STATE_CHANGE_SUCCESS = 1,
  CRV_STATE_CHANGE_ASYNC = 2,
  CRV_STATE_CHANGE_NO_PREROLL = 3
} CrvStateChangeResult;

/* The old state sits above the low three bits and the new one within them: READY to PAUSED is (2
   << 3) | 3 = 19, which splits back into 19 >> 3 = 2 and 19 & 7 = 3. This holds only while state
   values stay within 0 to 7. */
#define CRV_STATE_TRANSITION(cur, next) ((CrvStateChange) (((cur) << 3) | (next)))
#define CRV_STATE_TRANSITION_CURRENT(trans) ((CrvState) ((trans) >> 3))
#define CRV_STATE_TRANSITION_NEXT(trans) ((CrvState) ((trans) & 0x7))

/* Only single steps and stays have names; a jump such as NULL to PLAYING packs to 12, which
   matches none of them. */
typedef enum {
  CRV_STATE_CHANGE_NULL_TO_READY = (CRV_STATE_NULL << 3) | CRV_STATE_READY,
  CRV_STATE_CHANGE_READY_TO_PAUSED = (CRV_STATE_READY << 3) | CRV_STATE_PAUSED,
  CRV_STATE_CHANGE_PAUSED_TO_PLAYING = (CRV_STATE_PAUSED << 3) | CRV_STATE_PLAYING,
  CRV_STATE_CHANGE_PLAYING_TO_PAUSED = (CRV_STATE_PLAYING << 3) | CRV_STATE_PAUSED,
  CRV_STATE_CHANGE_PAUSED_TO_READY = (CRV_STATE_PAUSED << 3) | CRV_STATE_READY,
  CRV_STATE_CHANGE_READY_TO_NULL = (CRV_STATE_READY << 3) | CRV_STATE_NULL,
  CRV_STATE_CHANGE_NULL_TO_NULL = (CRV_STATE_NULL << 3) | CRV_STATE_NULL,
  CRV_STATE_CHANGE_READY_TO_READY = (CRV_STATE_READY << 3) | CRV_STATE_READY,
  CRV_STATE_CHANGE_PAUSED_TO_PAUSED = (CRV_STATE_PAUSED << 3) | CRV_STATE_PAUSED,
  CRV_STATE_CHANGE_PLAYING_TO_PLAYING = (CRV_STATE_PLAYING << 3) | CRV_STATE_PLAYING
} CrvStateChange;

/* Ranks of plugin features. */
typedef enum {
  /* The gaps leave room for ranks in between, such as 129, just above SECONDARY. */
  CRV_RANK_NONE = 0,
  CRV_RANK_MARGINAL = 64,
  CRV_RANK_SECONDARY = 128,
  CRV_RANK_PRIMARY = 256
} CrvRank;

GType crv_rank_get_type (void);
#define CRV_TYPE_RANK (crv_rank_get_type ())

G_END_DECLS
