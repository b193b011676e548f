/* Events, queries and segments. Their values sit in a structure, like those
 * of messages. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

/* Builds, reads and copies events and queries, and maps segment positions to running time. Each
   event or query is a reference-counted mini object with a private part behind the public struct,
   where a CrvStructure holds the named values. Constructors fill the structure and the parse
   functions read it back under the same field names, so a name changed on one side must change on
   the other. A query is created with placeholder values, overwritten by a set function and then
   parsed, while events here have no setters. The structure is given the address of its owner's
   refcount, which ties it to that owner until the free function detaches it. */
typedef struct {
  /* Must stay the first member: the code casts between CrvEvent and CrvEventImpl pointers, which
     is valid only when both share one address. For the same reason events must come from
     event_new, as a bare CrvEvent has no room for the private fields. */
  CrvEvent event;
  /* Owned by the event, and NULL for events without values, such as flush-start and eos. */
  CrvStructure *structure;
  CrvSegment segment; /* of segment events */
} CrvEventImpl;

typedef struct {
  /* First member for the same casts as in CrvEventImpl. */
  CrvQuery query;
  /* Owned by the query. Unlike an event's structure it must not be NULL, since query_new,
     query_copy and query_free use it unchecked. */
  CrvStructure *structure;
} CrvQueryImpl;

CRV_DEFINE_MINI_OBJECT_TYPE (CrvEvent, crv_event)
CRV_DEFINE_MINI_OBJECT_TYPE (CrvQuery, crv_query)

void
crv_segment_init (CrvSegment *segment, CrvFormat format)
{
  /* Describes an open-ended segment at normal speed: a stop or duration of (guint64) -1 means not
     set. With base and start at 0, running time begins equal to position. */
  segment->rate = 1.0;
  segment->format = format;
  segment->start = 0;
  segment->stop = (guint64) -1;
  segment->time = 0;
  segment->position = 0;
  segment->base = 0;
  segment->duration = (guint64) -1;
}

/* Running time is the distance travelled in the segment, divided by the speed, plus base. With
   start 10, rate 2.0 and base 5, position 30 gives 20 / 2 + 5 = 15. A foreign format, an unset
   position or one outside the segment gives CRV_CLOCK_TIME_NONE. */
guint64
crv_segment_to_running_time (const CrvSegment *segment, CrvFormat format, guint64 position)
{
  if (format != segment->format || position == (guint64) -1)
    return CRV_CLOCK_TIME_NONE;
  /* Both ends belong to the segment: with start 10 and stop 20, position 20 is converted and 21 is
     not. The check also keeps the unsigned subtractions below from wrapping. */
  if (position < segment->start || (segment->stop != (guint64) -1 && position > segment->stop))
    return CRV_CLOCK_TIME_NONE;
  /* A rate of 0 counts as 1 to avoid dividing by zero. The sign is dropped because the offset
     already accounts for direction. */
  gdouble rate = segment->rate == 0 ? 1.0 : ABS (segment->rate);
  /* Playing backwards starts at stop, so the distance is counted from there: with rate -1.0, stop
     100 and base 0, position 70 has running time 30. With an open stop there is no such point, and
     the distance from start is used. */
  guint64 offset = segment->rate < 0 && segment->stop != (guint64) -1
      ? segment->stop - position : position - segment->start;
  /* A rate close to 0 puts later buffers out of any clock's reach: they
   * wait, as they would for ever, instead of wrapping round to now. */
  gdouble running = offset / rate;
  /* With base 0, an offset of 1000000000 at rate 1e-12 gives 1e21, more than a guint64 can hold,
     so the result is capped at G_MAXINT64. The test comes before the conversion because converting
     an out-of-range double to an integer is undefined in C. */
  if (running >= (gdouble) (G_MAXINT64 - segment->base))
    return (guint64) G_MAXINT64;
  return segment->base + (guint64) running;
}

/* ---- events -------------------------------------------------------------- */

static const struct {
  CrvEventType type;
  const gchar *name;
} event_names[] = {
  { CRV_EVENT_FLUSH_START, "flush-start" }, { CRV_EVENT_FLUSH_STOP, "flush-stop" },
  { CRV_EVENT_STREAM_START, "stream-start" }, { CRV_EVENT_CAPS, "caps" },
  { CRV_EVENT_SEGMENT, "segment" }, { CRV_EVENT_TAG, "tag" }, { CRV_EVENT_EOS, "eos" },
  { CRV_EVENT_TOC, "toc" }, { CRV_EVENT_SEEK, "seek" }, { CRV_EVENT_LATENCY, "latency" },
  { CRV_EVENT_SELECT_STREAMS, "select-streams" },
  { CRV_EVENT_CUSTOM_UPSTREAM, "custom-upstream" }, { CRV_EVENT_CUSTOM_DOWNSTREAM, "custom-downstream" },
};

/* Searches the table from the front; a type missing from it reads as "unknown", so a new event
   type needs an entry there. */
const gchar *
crv_event_type_get_name (CrvEventType type)
{
  for (guint i = 0; i < G_N_ELEMENTS (event_names); i++)
    if (event_names[i].type == type)
      return event_names[i].name;
  return "unknown";
}

/* Anything not listed counts as not upstream, including both flush events. */
gboolean
crv_event_is_upstream (const CrvEvent *event)
{
  switch (event->type) {
    case CRV_EVENT_SEEK:
    case CRV_EVENT_LATENCY:
    case CRV_EVENT_SELECT_STREAMS:
    case CRV_EVENT_CUSTOM_UPSTREAM:
      return TRUE;
    default:
      return FALSE;
  }
}

/* None of the upstream types above is listed here. Flush-start is in neither list, while
   flush-stop is serialized. */
gboolean
crv_event_is_serialized (const CrvEvent *event)
{
  switch (event->type) {
    case CRV_EVENT_STREAM_START:
    case CRV_EVENT_CAPS:
    case CRV_EVENT_SEGMENT:
    case CRV_EVENT_TAG:
    case CRV_EVENT_EOS:
    case CRV_EVENT_TOC:
    case CRV_EVENT_FLUSH_STOP:
    case CRV_EVENT_CUSTOM_DOWNSTREAM:
      return TRUE;
    default:
      return FALSE;
  }
}

static void
event_free (CrvMiniObject *mini_object)
{
  CrvEventImpl *impl = (CrvEventImpl *) mini_object;
  if (impl->structure) {
    /* The structure still points at the refcount inside this event, so it is detached before it is
       freed and before the event's memory goes. */
    crv_structure_set_parent_refcount (impl->structure, NULL);
    crv_structure_free (impl->structure);
  }
  g_free (impl);
}

/* Declared early because event_copy calls event_new, which in turn installs event_copy as the copy
   function. */
static CrvEvent *event_new (CrvEventType type, CrvStructure *structure);

/* The copy gets its own structure, tied to its own refcount by event_new. The segment is copied
   separately because the structure holds only part of it. */
static CrvMiniObject *
event_copy (const CrvMiniObject *mini_object)
{
  const CrvEventImpl *impl = (const CrvEventImpl *) mini_object;
  CrvEvent *copy = event_new (impl->event.type, impl->structure ? crv_structure_copy (impl->structure) : NULL);
  ((CrvEventImpl *) copy)->segment = impl->segment;
  /* Replaces the new number event_new has just drawn, so a copy still carries the sequence number
     of its original. */
  copy->seqnum = impl->event.seqnum;
  return CRV_MINI_OBJECT_CAST (copy);
}

/* Takes over the structure, which event_free later frees; callers must not free it or give it to a
   second event. Each call draws a new sequence number. */
static CrvEvent *
event_new (CrvEventType type, CrvStructure *structure)
{
  CrvEventImpl *impl = g_new0 (CrvEventImpl, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (impl), 0, CRV_TYPE_EVENT, event_copy, NULL, event_free);
  impl->event.type = type;
  impl->event.timestamp = CRV_CLOCK_TIME_NONE;
  impl->event.seqnum = crv_util_seqnum_next ();
  impl->structure = structure;
  if (structure)
    crv_structure_set_parent_refcount (structure, &impl->event.mini_object.refcount);
  return &impl->event;
}

const CrvStructure *
crv_event_get_structure (CrvEvent *event)
{
  return ((CrvEventImpl *) event)->structure;
}

guint32
crv_event_get_seqnum (CrvEvent *event)
{
  return event->seqnum;
}

/* Returns a value still owned by the event, or NULL if the event has no structure or no such
   field. The parse functions built on it turn NULL into a default. */
static const GValue *
event_field (CrvEvent *event, const gchar *name)
{
  const CrvStructure *structure = crv_event_get_structure (event);
  return structure ? crv_structure_get_value (structure, name) : NULL;
}

CrvEvent *
crv_event_new_custom (CrvEventType type, CrvStructure *structure)
{
  return event_new (type, structure);
}

CrvEvent *
crv_event_new_flush_start (void)
{
  return event_new (CRV_EVENT_FLUSH_START, NULL);
}

CrvEvent *
crv_event_new_flush_stop (gboolean reset_time)
{
  return event_new (CRV_EVENT_FLUSH_STOP,
      crv_structure_new ("CrvEventFlushStop", "reset-time", G_TYPE_BOOLEAN, reset_time, NULL));
}

/* An event without the field reads as FALSE. The out pointer may be NULL. */
void
crv_event_parse_flush_stop (CrvEvent *event, gboolean *reset_time)
{
  const GValue *value = event_field (event, "reset-time");
  if (reset_time)
    *reset_time = value ? g_value_get_boolean (value) : FALSE;
}

CrvEvent *
crv_event_new_stream_start (const gchar *stream_id)
{
  return event_new (CRV_EVENT_STREAM_START,
      crv_structure_new ("CrvEventStreamStart", "stream-id", G_TYPE_STRING, stream_id, NULL));
}

/* The string belongs to the event and must be duplicated if it is to outlive it. */
void
crv_event_parse_stream_start (CrvEvent *event, const gchar **stream_id)
{
  const GValue *value = event_field (event, "stream-id");
  if (stream_id)
    *stream_id = value ? g_value_get_string (value) : NULL;
}

CrvEvent *
crv_event_new_caps (CrvCaps *caps)
{
  g_return_val_if_fail (caps != NULL, NULL);
  return event_new (CRV_EVENT_CAPS, crv_structure_new ("CrvEventCaps", "caps", CRV_TYPE_CAPS, caps, NULL));
}

/* Hands out the caps without a new reference, so they are valid only as long as the event keeps
   them. */
void
crv_event_parse_caps (CrvEvent *event, CrvCaps **caps)
{
  const GValue *value = event_field (event, "caps");
  if (caps)
    *caps = value ? g_value_get_boxed (value) : NULL;
}

CrvEvent *
crv_event_new_segment (const CrvSegment *segment)
{
  /* The structure shows only rate, start and stop. The whole segment, with format, time and base,
     is kept in the private field, and the parse functions read it from there. */
  CrvEvent *event = event_new (CRV_EVENT_SEGMENT, crv_structure_new ("CrvEventSegment",
      "rate", G_TYPE_DOUBLE, segment->rate, "start", G_TYPE_UINT64, segment->start,
      "stop", G_TYPE_UINT64, segment->stop, NULL));
  ((CrvEventImpl *) event)->segment = *segment;
  return event;
}

/* Points into the event itself, so the result must not be used after the event is gone;
   crv_event_copy_segment gives an independent copy. Both expect a segment event, as other types
   leave the field zeroed. */
void
crv_event_parse_segment (CrvEvent *event, const CrvSegment **segment)
{
  *segment = &((CrvEventImpl *) event)->segment;
}

void
crv_event_copy_segment (CrvEvent *event, CrvSegment *segment)
{
  *segment = ((CrvEventImpl *) event)->segment;
}

CrvEvent *
crv_event_new_tag (CrvTagList *taglist)
{
  g_return_val_if_fail (taglist != NULL, NULL);
  CrvEvent *event = event_new (CRV_EVENT_TAG,
      crv_structure_new ("CrvEventTag", "taglist", CRV_TYPE_TAG_LIST, taglist, NULL));
  /* Uses up the caller's reference to the tag list, unlike the caps and toc constructors, which do
     not drop one. A caller that still needs the list must hold another reference. */
  crv_tag_list_unref (taglist);
  return event;
}

void
crv_event_parse_tag (CrvEvent *event, CrvTagList **taglist)
{
  const GValue *value = event_field (event, "taglist");
  if (taglist)
    *taglist = value ? g_value_get_boxed (value) : NULL;
}

CrvEvent *
crv_event_new_eos (void)
{
  return event_new (CRV_EVENT_EOS, NULL);
}

CrvEvent *
crv_event_new_toc (CrvToc *toc, gboolean updated)
{
  g_return_val_if_fail (toc != NULL, NULL);
  return event_new (CRV_EVENT_TOC, crv_structure_new ("CrvEventToc",
      "toc", CRV_TYPE_TOC, toc, "updated", G_TYPE_BOOLEAN, updated, NULL));
}

/* The toc comes with a new reference that the caller must drop, whereas caps and tag lists are
   handed out without one. */
void
crv_event_parse_toc (CrvEvent *event, CrvToc **toc, gboolean *updated)
{
  const GValue *value = event_field (event, "toc");
  if (toc)
    *toc = value ? crv_toc_ref (g_value_get_boxed (value)) : NULL;
  const GValue *updated_value = event_field (event, "updated");
  if (updated)
    *updated = updated_value ? g_value_get_boolean (updated_value) : FALSE;
}

CrvEvent *
crv_event_new_seek (gdouble rate, CrvFormat format, CrvSeekFlags flags, CrvSeekType start_type,
    gint64 start, CrvSeekType stop_type, gint64 stop)
{
  /* A rate of 0 has no direction or speed and is refused with NULL. Negative rates are allowed. */
  g_return_val_if_fail (rate != 0.0, NULL);
  return event_new (CRV_EVENT_SEEK, crv_structure_new ("CrvEventSeek",
      "rate", G_TYPE_DOUBLE, rate, "format", G_TYPE_INT, format, "flags", G_TYPE_UINT, flags,
      "cur-type", G_TYPE_INT, start_type, "cur", G_TYPE_INT64, start,
      "stop-type", G_TYPE_INT, stop_type, "stop", G_TYPE_INT64, stop, NULL));
}

void
crv_event_parse_seek (CrvEvent *event, gdouble *rate, CrvFormat *format, CrvSeekFlags *flags,
    CrvSeekType *start_type, gint64 *start, CrvSeekType *stop_type, gint64 *stop)
{
  /* Any other event type is rejected before the out values are touched. Start is stored under
     "cur" and "cur-type", matching the constructor. */
  g_return_if_fail (event->type == CRV_EVENT_SEEK);
  const CrvStructure *s = crv_event_get_structure (event);
  if (rate)
    crv_structure_get_double (s, "rate", rate);
  if (format)
    crv_structure_get_int (s, "format", (gint *) format);
  if (flags)
    crv_structure_get_uint (s, "flags", (guint *) flags);
  if (start_type)
    crv_structure_get_int (s, "cur-type", (gint *) start_type);
  if (start)
    crv_structure_get_int64 (s, "cur", start);
  if (stop_type)
    crv_structure_get_int (s, "stop-type", (gint *) stop_type);
  if (stop)
    crv_structure_get_int64 (s, "stop", stop);
}

CrvEvent *
crv_event_new_latency (CrvClockTime latency)
{
  return event_new (CRV_EVENT_LATENCY,
      crv_structure_new ("CrvEventLatency", "latency", G_TYPE_UINT64, latency, NULL));
}

void
crv_event_parse_latency (CrvEvent *event, CrvClockTime *latency)
{
  const GValue *value = event_field (event, "latency");
  if (latency)
    *latency = value ? g_value_get_uint64 (value) : 0;
}

/* Expects a list of strings and copies each one, so the caller keeps its list. An empty list gives
   an event with an empty "streams" value. */
CrvEvent *
crv_event_new_select_streams (GList *streams)
{
  GValue list = G_VALUE_INIT;
  g_value_init (&list, CRV_TYPE_LIST);
  for (GList *l = streams; l; l = l->next) {
    GValue id = G_VALUE_INIT;
    g_value_init (&id, G_TYPE_STRING);
    g_value_set_string (&id, l->data);
    /* The append takes over the contents of id, so id is not unset here; the list value passes to
       the structure below in the same way. */
    crv_value_list_append_and_take_value (&list, &id);
  }
  CrvStructure *structure = crv_structure_new_empty ("CrvEventSelectStreams");
  crv_structure_take_value (structure, "streams", &list);
  return event_new (CRV_EVENT_SELECT_STREAMS, structure);
}

/* Builds a new list of duplicated strings that the caller frees, for example with g_list_free_full
   and g_free. The out pointer must not be NULL; without the field the result is an empty list. */
void
crv_event_parse_select_streams (CrvEvent *event, GList **streams)
{
  const GValue *list = event_field (event, "streams");
  *streams = NULL;
  for (guint i = 0; list && i < crv_value_list_get_size (list); i++)
    *streams = g_list_append (*streams, g_value_dup_string (crv_value_list_get_value (list, i)));
}

/* ---- queries ------------------------------------------------------------- */

const gchar *
crv_query_type_get_name (CrvQueryType type)
{
  switch (type) {
    case CRV_QUERY_POSITION: return "position";
    case CRV_QUERY_DURATION: return "duration";
    case CRV_QUERY_LATENCY: return "latency";
    case CRV_QUERY_SEEKING: return "seeking";
    case CRV_QUERY_ACCEPT_CAPS: return "accept-caps";
    case CRV_QUERY_CAPS: return "caps";
    case CRV_QUERY_URI: return "uri";
    case CRV_QUERY_CUSTOM: return "custom";
    default: return "unknown";
  }
}

static void
query_free (CrvMiniObject *mini_object)
{
  CrvQueryImpl *impl = (CrvQueryImpl *) mini_object;
  crv_structure_set_parent_refcount (impl->structure, NULL);
  crv_structure_free (impl->structure);
  g_free (impl);
}

static CrvQuery *query_new (CrvQueryType type, CrvStructure *structure);

/* Copies the structure as well, so setting a result on the copy leaves the original query
   unchanged. */
static CrvMiniObject *
query_copy (const CrvMiniObject *mini_object)
{
  const CrvQueryImpl *impl = (const CrvQueryImpl *) mini_object;
  return CRV_MINI_OBJECT_CAST (query_new (impl->query.type, crv_structure_copy (impl->structure)));
}

static CrvQuery *
query_new (CrvQueryType type, CrvStructure *structure)
{
  CrvQueryImpl *impl = g_new0 (CrvQueryImpl, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (impl), 0, CRV_TYPE_QUERY, query_copy, NULL, query_free);
  impl->query.type = type;
  impl->structure = structure;
  crv_structure_set_parent_refcount (structure, &impl->query.mini_object.refcount);
  return &impl->query;
}

const CrvStructure *
crv_query_get_structure (CrvQuery *query)
{
  return ((CrvQueryImpl *) query)->structure;
}

/* Gives the setters a writable structure, while the public getter returns the same one as const. */
static CrvStructure *
query_structure (CrvQuery *query)
{
  return ((CrvQueryImpl *) query)->structure;
}

/* Position and duration queries carry one value in a format and differ
 * only in the field's name. */
static CrvQuery *
format_value_query_new (CrvQueryType type, const gchar *name, const gchar *field, CrvFormat format)
{
  /* The value is -1 until a setter replaces it. The cast is needed because variable arguments are
     not converted: a plain -1 would be passed as an int and read as 64 bits. */
  return query_new (type, crv_structure_new (name,
      "format", G_TYPE_INT, format, field, G_TYPE_INT64, (gint64) -1, NULL));
}

static void
format_value_query_set (CrvQuery *query, const gchar *field, CrvFormat format, gint64 value)
{
  /* Replaces the format together with the value, so the two always belong to each other. */
  crv_structure_set (query_structure (query), "format", G_TYPE_INT, format, field, G_TYPE_INT64, value, NULL);
}

static void
format_value_query_parse (CrvQuery *query, const gchar *field, CrvFormat *format, gint64 *value)
{
  if (format)
    crv_structure_get_int (query_structure (query), "format", (gint *) format);
  if (value)
    crv_structure_get_int64 (query_structure (query), field, value);
}

CrvQuery *
crv_query_new_position (CrvFormat format)
{
  return format_value_query_new (CRV_QUERY_POSITION, "CrvQueryPosition", "current", format);
}

void
crv_query_set_position (CrvQuery *query, CrvFormat format, gint64 cur)
{
  format_value_query_set (query, "current", format, cur);
}

void
crv_query_parse_position (CrvQuery *query, CrvFormat *format, gint64 *cur)
{
  format_value_query_parse (query, "current", format, cur);
}

CrvQuery *
crv_query_new_duration (CrvFormat format)
{
  return format_value_query_new (CRV_QUERY_DURATION, "CrvQueryDuration", "duration", format);
}

void
crv_query_set_duration (CrvQuery *query, CrvFormat format, gint64 duration)
{
  format_value_query_set (query, "duration", format, duration);
}

void
crv_query_parse_duration (CrvQuery *query, CrvFormat *format, gint64 *duration)
{
  format_value_query_parse (query, "duration", format, duration);
}

CrvQuery *
crv_query_new_seeking (CrvFormat format)
{
  /* Starts out as not seekable with both ends at -1, which is what a parser sees if nobody
     answers. */
  return query_new (CRV_QUERY_SEEKING, crv_structure_new ("CrvQuerySeeking",
      "format", G_TYPE_INT, format, "seekable", G_TYPE_BOOLEAN, FALSE,
      "segment-start", G_TYPE_INT64, (gint64) -1, "segment-end", G_TYPE_INT64, (gint64) -1, NULL));
}

void
crv_query_set_seeking (CrvQuery *query, CrvFormat format, gboolean seekable, gint64 segment_start,
    gint64 segment_end)
{
  crv_structure_set (query_structure (query), "format", G_TYPE_INT, format,
      "seekable", G_TYPE_BOOLEAN, seekable, "segment-start", G_TYPE_INT64, segment_start,
      "segment-end", G_TYPE_INT64, segment_end, NULL);
}

void
crv_query_parse_seeking (CrvQuery *query, CrvFormat *format, gboolean *seekable, gint64 *segment_start,
    gint64 *segment_end)
{
  CrvStructure *s = query_structure (query);
  if (format)
    crv_structure_get_int (s, "format", (gint *) format);
  if (seekable)
    crv_structure_get_boolean (s, "seekable", seekable);
  if (segment_start)
    crv_structure_get_int64 (s, "segment-start", segment_start);
  if (segment_end)
    crv_structure_get_int64 (s, "segment-end", segment_end);
}

CrvQuery *
crv_query_new_latency (void)
{
  /* The starting answer is not live, with no minimum latency and no upper limit. */
  return query_new (CRV_QUERY_LATENCY, crv_structure_new ("CrvQueryLatency",
      "live", G_TYPE_BOOLEAN, FALSE, "min-latency", G_TYPE_UINT64, (guint64) 0,
      "max-latency", G_TYPE_UINT64, CRV_CLOCK_TIME_NONE, NULL));
}

void
crv_query_set_latency (CrvQuery *query, gboolean live, CrvClockTime min_latency, CrvClockTime max_latency)
{
  crv_structure_set (query_structure (query), "live", G_TYPE_BOOLEAN, live,
      "min-latency", G_TYPE_UINT64, min_latency, "max-latency", G_TYPE_UINT64, max_latency, NULL);
}

void
crv_query_parse_latency (CrvQuery *query, gboolean *live, CrvClockTime *min_latency, CrvClockTime *max_latency)
{
  CrvStructure *s = query_structure (query);
  if (live)
    crv_structure_get_boolean (s, "live", live);
  if (min_latency)
    crv_structure_get_uint64 (s, "min-latency", min_latency);
  if (max_latency)
    crv_structure_get_uint64 (s, "max-latency", max_latency);
}

/* Caps and texts are read in place: the query owns them. */
static gpointer
query_boxed (CrvQuery *query, const gchar *field)
{
  const GValue *value = crv_structure_get_value (query_structure (query), field);
  return value ? g_value_get_boxed (value) : NULL;
}

CrvQuery *
crv_query_new_caps (CrvCaps *filter)
{
  /* Of the two NULLs at the end, the first is the value of "caps", still without a result, and the
     second ends the argument list. */
  return query_new (CRV_QUERY_CAPS, crv_structure_new ("CrvQueryCaps", "filter", CRV_TYPE_CAPS, filter,
      "caps", CRV_TYPE_CAPS, NULL, NULL));
}

void
crv_query_parse_caps (CrvQuery *query, CrvCaps **filter)
{
  if (filter)
    *filter = query_boxed (query, "filter");
}

void
crv_query_set_caps_result (CrvQuery *query, CrvCaps *caps)
{
  crv_structure_set (query_structure (query), "caps", CRV_TYPE_CAPS, caps, NULL);
}

void
crv_query_parse_caps_result (CrvQuery *query, CrvCaps **caps)
{
  if (caps)
    *caps = query_boxed (query, "caps");
}

/* Here "caps" holds the caps being asked about, while in a caps query the same field holds the
   answer. The result starts as FALSE, so an unanswered query reads as not accepted. */
CrvQuery *
crv_query_new_accept_caps (CrvCaps *caps)
{
  return query_new (CRV_QUERY_ACCEPT_CAPS, crv_structure_new ("CrvQueryAcceptCaps", "caps", CRV_TYPE_CAPS, caps,
      "result", G_TYPE_BOOLEAN, FALSE, NULL));
}

void
crv_query_parse_accept_caps (CrvQuery *query, CrvCaps **caps)
{
  if (caps)
    *caps = query_boxed (query, "caps");
}

void
crv_query_set_accept_caps_result (CrvQuery *query, gboolean result)
{
  crv_structure_set (query_structure (query), "result", G_TYPE_BOOLEAN, result, NULL);
}

void
crv_query_parse_accept_caps_result (CrvQuery *query, gboolean *result)
{
  if (result)
    crv_structure_get_boolean (query_structure (query), "result", result);
}

CrvQuery *
crv_query_new_uri (void)
{
  return query_new (CRV_QUERY_URI, crv_structure_new ("CrvQueryURI", "uri", G_TYPE_STRING, NULL, NULL));
}

void
crv_query_set_uri (CrvQuery *query, const gchar *uri)
{
  crv_structure_set (query_structure (query), "uri", G_TYPE_STRING, uri, NULL);
}

/* Returns a copy that the caller frees with g_free, or NULL while no URI has been set, since
   g_strdup passes NULL through. */
void
crv_query_parse_uri (CrvQuery *query, gchar **uri)
{
  if (uri)
    *uri = g_strdup (crv_structure_get_string (query_structure (query), "uri"));
}
