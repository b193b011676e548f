/* Events that travel along links (EOS, segments, caps, tags, flushes) or
 * up to the sources (seeks, latency), queries answered on the way, and the
 * segment that relates stream time to running time. */
#pragma once

#include <corvane/crvtypes.h>
#include <corvane/crvminiobject.h>

G_BEGIN_DECLS

typedef struct _CrvTagList CrvTagList;
typedef struct _CrvToc CrvToc;

/* A bare number in a segment, seek or query means nothing without the format passed beside it:
   5000 is a byte offset under CRV_FORMAT_BYTES and a time under CRV_FORMAT_TIME. */
typedef enum {
  CRV_FORMAT_UNDEFINED = 0,
  CRV_FORMAT_DEFAULT = 1,
  CRV_FORMAT_BYTES = 2,
  CRV_FORMAT_TIME = 3,
  CRV_FORMAT_BUFFERS = 4,
  CRV_FORMAT_PERCENT = 5
} CrvFormat;

/* Bits to be joined with |, so FLUSH with KEY_UNIT is 1 | 4 = 5; test them with &, not ==. */
typedef enum {
  CRV_SEEK_FLAG_NONE = 0,
  CRV_SEEK_FLAG_FLUSH = (1 << 0),
  CRV_SEEK_FLAG_ACCURATE = (1 << 1),
  CRV_SEEK_FLAG_KEY_UNIT = (1 << 2),
  CRV_SEEK_FLAG_SEGMENT = (1 << 3),
  CRV_SEEK_FLAG_TRICKMODE = (1 << 4),
  /* Shares bit 4 (value 16) with TRICKMODE, so a test for one also matches the other, and a switch
     cannot hold both as cases. */
  CRV_SEEK_FLAG_SKIP = (1 << 4),
  CRV_SEEK_FLAG_SNAP_BEFORE = (1 << 5),
  CRV_SEEK_FLAG_SNAP_AFTER = (1 << 6),
  CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS = (1 << 7),
  CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO = (1 << 8),
  CRV_SEEK_FLAG_TRICKMODE_FORWARD_PREDICTED = (1 << 9),
  CRV_SEEK_FLAG_INSTANT_RATE_CHANGE = (1 << 10)
} CrvSeekFlags;

/* Given separately for each end of a seek, so start and stop can be of different types in one
   event. */
typedef enum {
  CRV_SEEK_TYPE_NONE = 0,
  CRV_SEEK_TYPE_SET = 1,
  CRV_SEEK_TYPE_END = 2
} CrvSeekType;

/* Holds numbers only and no pointers, so plain assignment makes a full, independent copy. */
typedef struct {
  gdouble rate;
  CrvFormat format;
  guint64 start;
  /* The field is unsigned, so -1 is stored as G_MAXUINT64: compare with (guint64) -1, since a test
     for < 0 is never true. */
  guint64 stop;      /* -1: open */
  guint64 time;
  guint64 position;
  guint64 base;      /* running time of start */
  guint64 duration;
} CrvSegment;

/* A segment declared on the stack has undefined fields until this has run, so call it before
   reading or adjusting them. */
void crv_segment_init (CrvSegment *segment, CrvFormat format);
/* Running time of a stream position; CRV_CLOCK_TIME_NONE outside. */
guint64 crv_segment_to_running_time (const CrvSegment *segment, CrvFormat format, guint64 position);

/* Plain numbers, not bits: compare with ==, as 50 & 10 is nonzero although CAPS and FLUSH_START
   are unrelated. No single threshold gives the direction either, with SEEK (160) lying between EOS
   (100) and CUSTOM_DOWNSTREAM (260); ask crv_event_is_upstream. */
typedef enum {
  CRV_EVENT_UNKNOWN = 0,
  CRV_EVENT_FLUSH_START = 10,
  CRV_EVENT_FLUSH_STOP = 20,
  CRV_EVENT_STREAM_START = 40,
  CRV_EVENT_CAPS = 50,
  CRV_EVENT_SEGMENT = 70,
  CRV_EVENT_TAG = 80,
  CRV_EVENT_EOS = 100,
  CRV_EVENT_TOC = 110,
  CRV_EVENT_SEEK = 160,
  CRV_EVENT_LATENCY = 180,
  CRV_EVENT_SELECT_STREAMS = 200,
  CRV_EVENT_CUSTOM_UPSTREAM = 250,
  CRV_EVENT_CUSTOM_DOWNSTREAM = 260
} CrvEventType;

/* The mini object must stay the first member, because crv_event_ref and crv_event_unref cast the
   event pointer straight to it. What an event carries has no field here and is read through the
   parse function of its type. */
struct _CrvEvent {
  CrvMiniObject mini_object;
  /*< public >*/
  CrvEventType type;
  guint64 timestamp;
  guint32 seqnum;
};

#define CRV_TYPE_EVENT (crv_event_get_type ())
/* An unchecked cast, unlike the G_TYPE_CHECK macros of the object types: a wrong pointer goes
   unnoticed. */
#define CRV_EVENT_CAST(obj) ((CrvEvent *) (obj))
#define CRV_EVENT_TYPE(event) (CRV_EVENT_CAST (event)->type)
#define CRV_EVENT_SEQNUM(event) (CRV_EVENT_CAST (event)->seqnum)

GType crv_event_get_type (void);
const gchar *crv_event_type_get_name (CrvEventType type);
/* Seeks, latency and custom upstream events travel from sinks to sources. */
gboolean crv_event_is_upstream (const CrvEvent *event);
/* Stream events keep their order with the buffers. */
gboolean crv_event_is_serialized (const CrvEvent *event);
const CrvStructure *crv_event_get_structure (CrvEvent *event);
guint32 crv_event_get_seqnum (CrvEvent *event);

/* Returns the pointer it was given, so a reference can be taken within an assignment or argument;
   balance it with one unref. */
static inline CrvEvent *crv_event_ref (CrvEvent *event)
{ return (CrvEvent *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (event)); }
static inline void crv_event_unref (CrvEvent *event)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (event)); }

CrvEvent *crv_event_new_flush_start (void);
CrvEvent *crv_event_new_flush_stop (gboolean reset_time);
CrvEvent *crv_event_new_stream_start (const gchar *stream_id);
CrvEvent *crv_event_new_caps (CrvCaps *caps);
CrvEvent *crv_event_new_segment (const CrvSegment *segment);
/* Takes the tag list. */
CrvEvent *crv_event_new_tag (CrvTagList *taglist);
CrvEvent *crv_event_new_eos (void);
CrvEvent *crv_event_new_toc (CrvToc *toc, gboolean updated);
/* Positions are signed here but unsigned in CrvSegment, so mind the conversion when moving values
   between the two. */
CrvEvent *crv_event_new_seek (gdouble rate, CrvFormat format, CrvSeekFlags flags,
    CrvSeekType start_type, gint64 start, CrvSeekType stop_type, gint64 stop);
CrvEvent *crv_event_new_latency (CrvClockTime latency);
/* A list of stream ids (texts); the list is copied. */
CrvEvent *crv_event_new_select_streams (GList *streams);
/* Takes the structure. */
CrvEvent *crv_event_new_custom (CrvEventType type, CrvStructure *structure);

void crv_event_parse_flush_stop (CrvEvent *event, gboolean *reset_time);
void crv_event_parse_stream_start (CrvEvent *event, const gchar **stream_id);
void crv_event_parse_caps (CrvEvent *event, CrvCaps **caps);
void crv_event_parse_segment (CrvEvent *event, const CrvSegment **segment);
/* Fills the caller's own struct, which stays usable after the event is released;
   crv_event_parse_segment hands out a const pointer instead. */
void crv_event_copy_segment (CrvEvent *event, CrvSegment *segment);
void crv_event_parse_tag (CrvEvent *event, CrvTagList **taglist);
void crv_event_parse_toc (CrvEvent *event, CrvToc **toc, gboolean *updated);
void crv_event_parse_seek (CrvEvent *event, gdouble *rate, CrvFormat *format, CrvSeekFlags *flags,
    CrvSeekType *start_type, gint64 *start, CrvSeekType *stop_type, gint64 *stop);
void crv_event_parse_latency (CrvEvent *event, CrvClockTime *latency);
void crv_event_parse_select_streams (CrvEvent *event, GList **streams);

/* Not in numeric order: CUSTOM (140) stands last but is below URI (150), so it cannot serve as an
   upper bound. */
typedef enum {
  CRV_QUERY_UNKNOWN = 0,
  CRV_QUERY_POSITION = 10,
  CRV_QUERY_DURATION = 20,
  CRV_QUERY_LATENCY = 30,
  CRV_QUERY_SEEKING = 40,
  CRV_QUERY_ACCEPT_CAPS = 120,
  CRV_QUERY_CAPS = 130,
  CRV_QUERY_URI = 150,
  CRV_QUERY_CUSTOM = 140
} CrvQueryType;

/* Question and answer share this one object: the asker creates it, whoever answers writes into it
   with a set function, and the asker then reads it with the matching parse function. */
struct _CrvQuery {
  CrvMiniObject mini_object;
  /*< public >*/
  CrvQueryType type;
};

#define CRV_TYPE_QUERY (crv_query_get_type ())
#define CRV_QUERY_TYPE(query) (((CrvQuery *) (query))->type)

GType crv_query_get_type (void);
const gchar *crv_query_type_get_name (CrvQueryType type);
const CrvStructure *crv_query_get_structure (CrvQuery *query);
static inline CrvQuery *crv_query_ref (CrvQuery *query)
{ return (CrvQuery *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (query)); }
static inline void crv_query_unref (CrvQuery *query)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (query)); }

CrvQuery *crv_query_new_position (CrvFormat format);
void crv_query_set_position (CrvQuery *query, CrvFormat format, gint64 cur);
void crv_query_parse_position (CrvQuery *query, CrvFormat *format, gint64 *cur);
CrvQuery *crv_query_new_duration (CrvFormat format);
void crv_query_set_duration (CrvQuery *query, CrvFormat format, gint64 duration);
void crv_query_parse_duration (CrvQuery *query, CrvFormat *format, gint64 *duration);
CrvQuery *crv_query_new_seeking (CrvFormat format);
void crv_query_set_seeking (CrvQuery *query, CrvFormat format, gboolean seekable,
    gint64 segment_start, gint64 segment_end);
void crv_query_parse_seeking (CrvQuery *query, CrvFormat *format, gboolean *seekable,
    gint64 *segment_start, gint64 *segment_end);
CrvQuery *crv_query_new_latency (void);
void crv_query_set_latency (CrvQuery *query, gboolean live, CrvClockTime min_latency,
    CrvClockTime max_latency);
void crv_query_parse_latency (CrvQuery *query, gboolean *live, CrvClockTime *min_latency,
    CrvClockTime *max_latency);

/* Caps a pad could take, within filter (or NULL); the caps parsed are the
 * query's own. */
CrvQuery *crv_query_new_caps (CrvCaps *filter);
/* Reads the filter of the question, not the answer, which comes from crv_query_parse_caps_result. */
void crv_query_parse_caps (CrvQuery *query, CrvCaps **filter);
void crv_query_set_caps_result (CrvQuery *query, CrvCaps *caps);
void crv_query_parse_caps_result (CrvQuery *query, CrvCaps **caps);
/* Whether a pad takes these fixed caps now. */
CrvQuery *crv_query_new_accept_caps (CrvCaps *caps);
/* Gives the caps being asked about; the yes or no is read separately with
   crv_query_parse_accept_caps_result. */
void crv_query_parse_accept_caps (CrvQuery *query, CrvCaps **caps);
void crv_query_set_accept_caps_result (CrvQuery *query, gboolean result);
void crv_query_parse_accept_caps_result (CrvQuery *query, gboolean *result);
/* The URI an element reads or writes; a new text. */
CrvQuery *crv_query_new_uri (void);
void crv_query_set_uri (CrvQuery *query, const gchar *uri);
void crv_query_parse_uri (CrvQuery *query, gchar **uri);

/* A g_autoptr variable drops its reference at the end of the scope and skips NULL. When passing
   such an event to a function that takes it, such as crv_element_send_event, use g_steal_pointer,
   or the same reference is dropped twice. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvEvent, crv_event_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvQuery, crv_query_unref)

G_END_DECLS
