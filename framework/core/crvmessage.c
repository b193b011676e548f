/* Bus messages. The values of each kind live in the message's structure
 * under fixed field names, so that the message's text shows them. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <string.h>

/* Builds, copies and reads bus messages. The public CrvMessage is the first member of
   CrvMessageImpl, so one pointer serves as mini object, message and implementation, and the
   structure behind it carries the values. Constructors end in crv_message_new_custom, either
   directly or through new_with_fields; kinds that have no values get no structure at all. Parsers
   check the type, look a value up under the field name the constructor wrote, and use a fallback
   when it is absent. The structure is given the address of the message's refcount, so the two must
   be tied and untied together. */
typedef struct {
  CrvMessage message;
  CrvStructure *structure;
} CrvMessageImpl;

/* The cast holds only for messages allocated as CrvMessageImpl with message as its first member.
   There is no NULL check here, so callers check the message first. */
#define MESSAGE_STRUCTURE(m) (((CrvMessageImpl *) (m))->structure)

CRV_DEFINE_MINI_OBJECT_TYPE (CrvMessage, crv_message)

static const struct {
  CrvMessageType type;
  const gchar *name;
} message_names[] = {
  { CRV_MESSAGE_UNKNOWN, "unknown" },
  { CRV_MESSAGE_EOS, "eos" },
  { CRV_MESSAGE_ERROR, "error" },
  { CRV_MESSAGE_WARNING, "warning" },
  { CRV_MESSAGE_INFO, "info" },
  { CRV_MESSAGE_TAG, "tag" },
  { CRV_MESSAGE_BUFFERING, "buffering" },
  { CRV_MESSAGE_STATE_CHANGED, "state-changed" },
  { CRV_MESSAGE_STATE_DIRTY, "state-dirty" },
  { CRV_MESSAGE_STEP_DONE, "step-done" },
  { CRV_MESSAGE_CLOCK_PROVIDE, "clock-provide" },
  { CRV_MESSAGE_CLOCK_LOST, "clock-lost" },
  { CRV_MESSAGE_NEW_CLOCK, "new-clock" },
  { CRV_MESSAGE_STRUCTURE_CHANGE, "structure-change" },
  { CRV_MESSAGE_STREAM_STATUS, "stream-status" },
  { CRV_MESSAGE_APPLICATION, "application" },
  { CRV_MESSAGE_ELEMENT, "element" },
  { CRV_MESSAGE_SEGMENT_START, "segment-start" },
  { CRV_MESSAGE_SEGMENT_DONE, "segment-done" },
  { CRV_MESSAGE_DURATION_CHANGED, "duration-changed" },
  { CRV_MESSAGE_LATENCY, "latency" },
  { CRV_MESSAGE_ASYNC_START, "async-start" },
  { CRV_MESSAGE_ASYNC_DONE, "async-done" },
  { CRV_MESSAGE_REQUEST_STATE, "request-state" },
  { CRV_MESSAGE_STEP_START, "step-start" },
  { CRV_MESSAGE_QOS, "qos" },
  { CRV_MESSAGE_PROGRESS, "progress" },
  { CRV_MESSAGE_TOC, "toc" },
  { CRV_MESSAGE_RESET_TIME, "reset-time" },
  { CRV_MESSAGE_STREAM_START, "stream-start" },
  { CRV_MESSAGE_NEED_CONTEXT, "need-context" },
  { CRV_MESSAGE_HAVE_CONTEXT, "have-context" },
  { CRV_MESSAGE_DEVICE_ADDED, "device-added" },
  { CRV_MESSAGE_DEVICE_REMOVED, "device-removed" },
  { CRV_MESSAGE_PROPERTY_NOTIFY, "property-notify" },
  { CRV_MESSAGE_STREAM_COLLECTION, "stream-collection" },
  { CRV_MESSAGE_STREAMS_SELECTED, "streams-selected" },
  { CRV_MESSAGE_REDIRECT, "redirect" },
  { CRV_MESSAGE_DEVICE_CHANGED, "device-changed" },
  { CRV_MESSAGE_INSTANT_RATE_REQUEST, "instant-rate-request" },
  { CRV_MESSAGE_DEVICE_MONITOR_STARTED, "device-monitor-started" },
};

/* Searches message_names from the top, so a type without a row there reads as "unknown". The
   result is a string literal and must not be freed. */
const gchar *
crv_message_type_get_name (CrvMessageType type)
{
  for (guint i = 0; i < G_N_ELEMENTS (message_names); i++)
    if (message_names[i].type == type)
      return message_names[i].name;
  return "unknown";
}

GQuark
crv_message_type_to_quark (CrvMessageType type)
{
  /* g_quark_from_static_string keeps the pointer instead of copying the text. That works because
     each name in the table is a literal that lives as long as the process. */
  return g_quark_from_static_string (crv_message_type_get_name (type));
}

guint32
crv_util_seqnum_next (void)
{
  static gint counter = 0;
  /* The atomic add returns the value before the addition, so the first call gives 0 + 1 = 1 and
     threads calling at once get different numbers. When the sum reaches G_MAXUINT32, the second
     call finds the counter at 0xFFFFFFFF, wraps to 0 and returns that. */
  guint32 seqnum = (guint32) g_atomic_int_add (&counter, 1) + 1;
  return seqnum == G_MAXUINT32 ? crv_util_seqnum_next () : seqnum; /* G_MAXUINT32 means none */
}

/* Installed by message_init as the free function, so it runs when crv_mini_object_unref has
   dropped the last reference. */
static void
message_free (CrvMiniObject *mini_object)
{
  CrvMessageImpl *impl = (CrvMessageImpl *) mini_object;
  if (impl->structure) {
    /* The structure was given the address of this message's refcount. It is detached first, so
       that it is freed as a structure without a parent and keeps no pointer into the message. */
    crv_structure_set_parent_refcount (impl->structure, NULL);
    crv_structure_free (impl->structure);
  }
  /* A message may have no source, and crv_object_unref rejects NULL. */
  if (impl->message.src)
    crv_object_unref (impl->message.src);
  g_free (impl);
}

/* Declared early because message_init installs message_copy and message_copy in turn calls
   message_init. */
static CrvMiniObject *message_copy (const CrvMiniObject *mini_object);

/* Takes over the structure, which may be NULL, but adds a reference of its own on src, so the
   caller keeps the one it had. */
static void
message_init (CrvMessageImpl *impl, CrvMessageType type, CrvObject *src, CrvStructure *structure)
{
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (impl), 0, CRV_TYPE_MESSAGE, message_copy, NULL, message_free);
  impl->message.type = type;
  impl->message.src = src ? crv_object_ref (src) : NULL;
  impl->message.timestamp = CRV_CLOCK_TIME_NONE;
  impl->message.seqnum = crv_util_seqnum_next ();
  impl->structure = structure;
  /* The address is passed, not the number, so the structure sees later changes of the message's
     refcount. */
  if (structure)
    crv_structure_set_parent_refcount (structure, &impl->message.mini_object.refcount);
}

/* The copy starts with one reference and a structure of its own, so changing it leaves the
   original's structure alone. Qdata set on the original is not carried over. */
static CrvMiniObject *
message_copy (const CrvMiniObject *mini_object)
{
  const CrvMessageImpl *impl = (const CrvMessageImpl *) mini_object;
  CrvMessageImpl *copy = g_new0 (CrvMessageImpl, 1);
  message_init (copy, impl->message.type, impl->message.src,
      impl->structure ? crv_structure_copy (impl->structure) : NULL);
  copy->message.timestamp = impl->message.timestamp;
  /* message_init has just drawn a new number for the copy. The original's number replaces it, so
     both still carry the same one, and the drawn number is left as a gap in the sequence. */
  copy->message.seqnum = impl->message.seqnum;
  return CRV_MINI_OBJECT_CAST (copy);
}

/* The common last step of the constructors below. It takes ownership of structure, which may be
   NULL, and the caller receives the message's single reference. */
CrvMessage *
crv_message_new_custom (CrvMessageType type, CrvObject *src, CrvStructure *structure)
{
  CrvMessageImpl *impl = g_new0 (CrvMessageImpl, 1);
  message_init (impl, type, src, structure);
  return &impl->message;
}

/* The structure is lent, not given, and is NULL for kinds built without values, such as EOS. */
const CrvStructure *
crv_message_get_structure (CrvMessage *message)
{
  g_return_val_if_fail (message != NULL, NULL);
  return MESSAGE_STRUCTURE (message);
}

/* Creates a missing structure on demand, so that kinds built without one can take fields too: an
   EOS message gets an empty structure named "eos". */
CrvStructure *
crv_message_writable_structure (CrvMessage *message)
{
  g_return_val_if_fail (message != NULL, NULL);
  CrvMessageImpl *impl = (CrvMessageImpl *) message;
  if (impl->structure == NULL) {
    impl->structure = crv_structure_new_empty (crv_message_type_get_name (message->type));
    /* A structure added later needs the same tie to the refcount that message_init sets up for one
       passed in. */
    crv_structure_set_parent_refcount (impl->structure, &message->mini_object.refcount);
  }
  return impl->structure;
}

/* Compares the structure's name, not the type's. A fresh EOS message asked for "eos" gives FALSE,
   because it has no structure until crv_message_writable_structure makes one. */
gboolean
crv_message_has_name (CrvMessage *message, const gchar *name)
{
  const CrvStructure *structure = crv_message_get_structure (message);
  return structure != NULL && crv_structure_has_name (structure, name);
}

guint32
crv_message_get_seqnum (CrvMessage *message)
{
  /* For a NULL message the result is the one value that crv_util_seqnum_next never hands out. */
  g_return_val_if_fail (message != NULL, G_MAXUINT32);
  return message->seqnum;
}

/* Overwrites the number drawn in message_init. Nothing checks whether another message carries the
   same one, so several messages can share a number. */
void
crv_message_set_seqnum (CrvMessage *message, guint32 seqnum)
{
  g_return_if_fail (message != NULL);
  message->seqnum = seqnum;
}

/* ---- constructors ------------------------------------------------------ */

static CrvMessage *
new_with_fields (CrvMessageType type, CrvObject *src, const gchar *name, const gchar *first_field, ...)
{
  /* The variable arguments are triples of field name, GType and value, closed by NULL. The
     compiler does not convert them, so each value must have the width its GType calls for; that is
     why crv_message_new_buffering casts -1 to gint64 for "buffering-left". */
  CrvStructure *structure = crv_structure_new_empty (name);
  if (first_field) {
    va_list args;
    va_start (args, first_field);
    crv_structure_set_valist (structure, first_field, args);
    va_end (args);
  }
  /* The new structure passes to the message here and must not be freed in this function. */
  return crv_message_new_custom (type, src, structure);
}

CrvMessage *
crv_message_new_eos (CrvObject *src)
{
  return crv_message_new_custom (CRV_MESSAGE_EOS, src, NULL);
}

/* Shared body of the error, warning and info constructors. The error stays the caller's, while
   details is consumed and may be NULL. */
static CrvMessage *
new_report (CrvMessageType type, const gchar *name, CrvObject *src, GError *error,
    const gchar *debug, CrvStructure *details)
{
  /* A NULL error is replaced by a generic core error with the text "(NULL)", so "gerror" is filled
     in either way and parse_report has an error to copy. */
  GError *copy = error ? g_error_copy (error)
                       : g_error_new_literal (CRV_CORE_ERROR, CRV_CORE_ERROR_FAILED, "(NULL)");
  CrvMessage *message = new_with_fields (type, src, name,
      "gerror", G_TYPE_ERROR, copy, "debug", G_TYPE_STRING, debug, NULL);
  /* The field holds its own copy of the error, so the local one is released. */
  g_error_free (copy);
  /* Without details the field is left out altogether, and crv_message_get_details then returns
     NULL. */
  if (details) {
    crv_structure_set (crv_message_writable_structure (message), "details", CRV_TYPE_STRUCTURE, details, NULL);
    crv_structure_free (details);
  }
  return message;
}

CrvMessage *
crv_message_new_error_with_details (CrvObject *src, GError *error, const gchar *debug, CrvStructure *details)
{
  return new_report (CRV_MESSAGE_ERROR, "CrvMessageError", src, error, debug, details);
}

CrvMessage *
crv_message_new_error (CrvObject *src, GError *error, const gchar *debug)
{
  return crv_message_new_error_with_details (src, error, debug, NULL);
}

CrvMessage *
crv_message_new_warning_with_details (CrvObject *src, GError *error, const gchar *debug, CrvStructure *details)
{
  return new_report (CRV_MESSAGE_WARNING, "CrvMessageWarning", src, error, debug, details);
}

CrvMessage *
crv_message_new_warning (CrvObject *src, GError *error, const gchar *debug)
{
  return crv_message_new_warning_with_details (src, error, debug, NULL);
}

CrvMessage *
crv_message_new_info_with_details (CrvObject *src, GError *error, const gchar *debug, CrvStructure *details)
{
  return new_report (CRV_MESSAGE_INFO, "CrvMessageInfo", src, error, debug, details);
}

CrvMessage *
crv_message_new_info (CrvObject *src, GError *error, const gchar *debug)
{
  return crv_message_new_info_with_details (src, error, debug, NULL);
}

/* Takes over the caller's reference on tag_list, which is dropped as soon as the field holds its
   own. With a NULL list no message is built. */
CrvMessage *
crv_message_new_tag (CrvObject *src, CrvTagList *tag_list)
{
  g_return_val_if_fail (tag_list != NULL, NULL);
  CrvMessage *message = new_with_fields (CRV_MESSAGE_TAG, src, "CrvMessageTag",
      "taglist", CRV_TYPE_TAG_LIST, tag_list, NULL);
  crv_tag_list_unref (tag_list);
  return message;
}

/* A percent outside 0 to 100 gives NULL instead of a message. The other four fields start with the
   values that crv_message_parse_buffering_stats also uses as fallbacks: stream mode and -1 for the
   rest. */
CrvMessage *
crv_message_new_buffering (CrvObject *src, gint percent)
{
  g_return_val_if_fail (percent >= 0 && percent <= 100, NULL);
  return new_with_fields (CRV_MESSAGE_BUFFERING, src, "CrvMessageBuffering",
      "buffer-percent", G_TYPE_INT, percent,
      "buffering-mode", G_TYPE_INT, CRV_BUFFERING_STREAM,
      "avg-in-rate", G_TYPE_INT, -1,
      "avg-out-rate", G_TYPE_INT, -1,
      "buffering-left", G_TYPE_INT64, (gint64) -1, NULL);
}

/* Replaces the four values preset by crv_message_new_buffering and leaves "buffer-percent" as it
   was. A message of another type is left unchanged. */
void
crv_message_set_buffering_stats (CrvMessage *message, CrvBufferingMode mode, gint avg_in,
    gint avg_out, gint64 buffering_left)
{
  g_return_if_fail (message->type == CRV_MESSAGE_BUFFERING);
  crv_structure_set (crv_message_writable_structure (message),
      "buffering-mode", G_TYPE_INT, mode, "avg-in-rate", G_TYPE_INT, avg_in,
      "avg-out-rate", G_TYPE_INT, avg_out, "buffering-left", G_TYPE_INT64, buffering_left, NULL);
}

/* The states are stored under CRV_TYPE_STATE, not as plain integers; int_field reads both forms. */
CrvMessage *
crv_message_new_state_changed (CrvObject *src, CrvState oldstate, CrvState newstate, CrvState pending)
{
  return new_with_fields (CRV_MESSAGE_STATE_CHANGED, src, "CrvMessageStateChanged",
      "old-state", CRV_TYPE_STATE, oldstate, "new-state", CRV_TYPE_STATE, newstate,
      "pending-state", CRV_TYPE_STATE, pending, NULL);
}

CrvMessage *
crv_message_new_state_dirty (CrvObject *src)
{
  return crv_message_new_custom (CRV_MESSAGE_STATE_DIRTY, src, NULL);
}

/* Does not drop a reference on clock, unlike the tag and have-context constructors, so the caller
   still has its own to release. */
CrvMessage *
crv_message_new_clock_provide (CrvObject *src, CrvClock *clock, gboolean ready)
{
  return new_with_fields (CRV_MESSAGE_CLOCK_PROVIDE, src, "CrvMessageClockProvide",
      "clock", CRV_TYPE_CLOCK, clock, "ready", G_TYPE_BOOLEAN, ready, NULL);
}

CrvMessage *
crv_message_new_clock_lost (CrvObject *src, CrvClock *clock)
{
  return new_with_fields (CRV_MESSAGE_CLOCK_LOST, src, "CrvMessageClockLost",
      "clock", CRV_TYPE_CLOCK, clock, NULL);
}

CrvMessage *
crv_message_new_new_clock (CrvObject *src, CrvClock *clock)
{
  return new_with_fields (CRV_MESSAGE_NEW_CLOCK, src, "CrvMessageNewClock",
      "clock", CRV_TYPE_CLOCK, clock, NULL);
}

/* The status type is stored as a plain integer and cast back in crv_message_parse_stream_status. */
CrvMessage *
crv_message_new_stream_status (CrvObject *src, CrvStreamStatusType type, CrvElement *owner)
{
  return new_with_fields (CRV_MESSAGE_STREAM_STATUS, src, "CrvMessageStreamStatus",
      "type", G_TYPE_INT, type, "owner", CRV_TYPE_ELEMENT, owner, NULL);
}

CrvMessage *
crv_message_new_application (CrvObject *src, CrvStructure *structure)
{
  /* The structure is the whole content of such a message, so it is required. Name and fields are
     up to the caller, and ownership passes to the message. */
  g_return_val_if_fail (structure != NULL, NULL);
  return crv_message_new_custom (CRV_MESSAGE_APPLICATION, src, structure);
}

CrvMessage *
crv_message_new_element (CrvObject *src, CrvStructure *structure)
{
  /* Same rule as for application messages: the structure is required and is taken over. */
  g_return_val_if_fail (structure != NULL, NULL);
  return crv_message_new_custom (CRV_MESSAGE_ELEMENT, src, structure);
}

CrvMessage *
crv_message_new_duration_changed (CrvObject *src)
{
  return crv_message_new_custom (CRV_MESSAGE_DURATION_CHANGED, src, NULL);
}

CrvMessage *
crv_message_new_latency (CrvObject *src)
{
  return crv_message_new_custom (CRV_MESSAGE_LATENCY, src, NULL);
}

CrvMessage *
crv_message_new_async_start (CrvObject *src)
{
  return crv_message_new_custom (CRV_MESSAGE_ASYNC_START, src, NULL);
}

/* CRV_CLOCK_TIME_NONE is also what the parser reports for a missing field, so a reader cannot tell
   the two apart. */
CrvMessage *
crv_message_new_async_done (CrvObject *src, CrvClockTime running_time)
{
  return new_with_fields (CRV_MESSAGE_ASYNC_DONE, src, "CrvMessageAsyncDone",
      "running-time", G_TYPE_UINT64, running_time, NULL);
}

CrvMessage *
crv_message_new_request_state (CrvObject *src, CrvState state)
{
  return new_with_fields (CRV_MESSAGE_REQUEST_STATE, src, "CrvMessageRequestState",
      "new-state", CRV_TYPE_STATE, state, NULL);
}

/* Both strings are required; if either is NULL, no message is built and the result is NULL. */
CrvMessage *
crv_message_new_progress (CrvObject *src, CrvProgressType type, const gchar *code, const gchar *text)
{
  g_return_val_if_fail (code != NULL && text != NULL, NULL);
  return new_with_fields (CRV_MESSAGE_PROGRESS, src, "CrvMessageProgress",
      "type", G_TYPE_INT, type, "code", G_TYPE_STRING, code, "text", G_TYPE_STRING, text, NULL);
}

/* The caller keeps its reference on toc, unlike the one on the list given to crv_message_new_tag. */
CrvMessage *
crv_message_new_toc (CrvObject *src, CrvToc *toc, gboolean updated)
{
  g_return_val_if_fail (toc != NULL, NULL);
  return new_with_fields (CRV_MESSAGE_TOC, src, "CrvMessageToc",
      "toc", CRV_TYPE_TOC, toc, "updated", G_TYPE_BOOLEAN, updated, NULL);
}

CrvMessage *
crv_message_new_stream_start (CrvObject *src)
{
  return crv_message_new_custom (CRV_MESSAGE_STREAM_START, src, NULL);
}

CrvMessage *
crv_message_new_have_context (CrvObject *src, CrvContext *context)
{
  g_return_val_if_fail (context != NULL, NULL);
  CrvMessage *message = new_with_fields (CRV_MESSAGE_HAVE_CONTEXT, src, "CrvMessageHaveContext",
      "context", CRV_TYPE_CONTEXT, context, NULL);
  /* The call takes over the caller's reference, which is no longer needed once the field holds its
     own. */
  crv_context_unref (context);
  return message;
}

CrvMessage *
crv_message_new_need_context (CrvObject *src, const gchar *context_type)
{
  return new_with_fields (CRV_MESSAGE_NEED_CONTEXT, src, "CrvMessageNeedContext",
      "context-type", G_TYPE_STRING, context_type, NULL);
}

/* Takes over val together with its contents. It must come from GLib's allocator, since it ends in
   g_free; a GValue on the stack will not do. With a NULL val the "property-value" field is left
   out and the parser reports NULL. */
CrvMessage *
crv_message_new_property_notify (CrvObject *src, const gchar *property_name, GValue *val)
{
  g_return_val_if_fail (property_name != NULL, NULL);
  CrvMessage *message = new_with_fields (CRV_MESSAGE_PROPERTY_NOTIFY, src, "CrvMessagePropertyNotify",
      "property-name", G_TYPE_STRING, property_name, NULL);
  if (val) {
    /* The contents move into the structure, so only the GValue shell is freed. Unsetting val as
       well would release what the structure now owns. */
    crv_structure_take_value (crv_message_writable_structure (message), "property-value", val);
    g_free (val);
  }
  return message;
}

/* ---- parsers ----------------------------------------------------------- */

static const GValue *
field (CrvMessage *message, const gchar *name)
{
  /* A message without a structure and a structure without the field both give NULL, which the
     parsers turn into their fallbacks. The value is lent by the structure and must not be freed or
     unset. */
  const CrvStructure *structure = MESSAGE_STRUCTURE (message);
  return structure ? crv_structure_get_value (structure, name) : NULL;
}

/* Hands out copies, to be released with g_error_free and g_free. Either output may be NULL if it
   is not wanted. On a wrong type the function returns before writing, so the caller's variables
   keep their old content; the other parsers that check the type do the same. */
static void
parse_report (CrvMessage *message, CrvMessageType type, GError **gerror, gchar **debug)
{
  g_return_if_fail (message != NULL && message->type == type);
  const GValue *error_value = field (message, "gerror");
  const GValue *debug_value = field (message, "debug");
  if (gerror) {
    const GError *error = error_value ? g_value_get_boxed (error_value) : NULL;
    *gerror = error ? g_error_copy (error) : NULL;
  }
  if (debug)
    *debug = debug_value ? g_value_dup_string (debug_value) : NULL;
}

void
crv_message_parse_error (CrvMessage *message, GError **gerror, gchar **debug)
{
  parse_report (message, CRV_MESSAGE_ERROR, gerror, debug);
}

void
crv_message_parse_warning (CrvMessage *message, GError **gerror, gchar **debug)
{
  parse_report (message, CRV_MESSAGE_WARNING, gerror, debug);
}

void
crv_message_parse_info (CrvMessage *message, GError **gerror, gchar **debug)
{
  parse_report (message, CRV_MESSAGE_INFO, gerror, debug);
}

/* The structure is lent by the message. Kinds other than the three reports give NULL quietly,
   without the warning that g_return_val_if_fail would log. */
const CrvStructure *
crv_message_get_details (CrvMessage *message)
{
  g_return_val_if_fail (message != NULL, NULL);
  if (message->type != CRV_MESSAGE_ERROR && message->type != CRV_MESSAGE_WARNING
      && message->type != CRV_MESSAGE_INFO)
    return NULL;
  const GValue *details = field (message, "details");
  return details ? g_value_get_boxed (details) : NULL;
}

/* This and the next two parsers share one lookup, so each accepts all three report kinds and sets
   NULL for other types. The details pointer itself must not be NULL. */
void
crv_message_parse_error_details (CrvMessage *message, const CrvStructure **details)
{
  *details = crv_message_get_details (message);
}

void
crv_message_parse_warning_details (CrvMessage *message, const CrvStructure **details)
{
  *details = crv_message_get_details (message);
}

void
crv_message_parse_info_details (CrvMessage *message, const CrvStructure **details)
{
  *details = crv_message_get_details (message);
}

/* Gives the caller a new reference, to be dropped with crv_tag_list_unref. Unlike the outputs of
   most parsers here, tag_list is required. */
void
crv_message_parse_tag (CrvMessage *message, CrvTagList **tag_list)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_TAG && tag_list != NULL);
  const GValue *value = field (message, "taglist");
  *tag_list = value ? crv_tag_list_ref (g_value_get_boxed (value)) : NULL;
}

/* Reads enum and integer fields alike, so "old-state" with its enum type and "buffer-percent" with
   its integer type take the same path. A missing field, or one of another type such as a 64-bit
   integer, gives the fallback. */
static gint
int_field (CrvMessage *message, const gchar *name, gint fallback)
{
  const GValue *value = field (message, name);
  if (value == NULL)
    return fallback;
  if (G_VALUE_HOLDS_ENUM (value))
    return g_value_get_enum (value);
  return G_VALUE_HOLDS_INT (value) ? g_value_get_int (value) : fallback;
}

void
crv_message_parse_buffering (CrvMessage *message, gint *percent)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_BUFFERING);
  if (percent)
    *percent = int_field (message, "buffer-percent", 0);
}

void
crv_message_parse_buffering_stats (CrvMessage *message, CrvBufferingMode *mode, gint *avg_in,
    gint *avg_out, gint64 *buffering_left)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_BUFFERING);
  if (mode)
    *mode = (CrvBufferingMode) int_field (message, "buffering-mode", CRV_BUFFERING_STREAM);
  if (avg_in)
    *avg_in = int_field (message, "avg-in-rate", -1);
  if (avg_out)
    *avg_out = int_field (message, "avg-out-rate", -1);
  /* This value is 64 bits wide, which int_field does not read, so it is fetched directly. */
  if (buffering_left) {
    const GValue *value = field (message, "buffering-left");
    *buffering_left = value ? g_value_get_int64 (value) : -1;
  }
}

/* Each output may be NULL if it is not wanted, and a missing field reads as
   CRV_STATE_VOID_PENDING. */
void
crv_message_parse_state_changed (CrvMessage *message, CrvState *oldstate, CrvState *newstate,
    CrvState *pending)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_STATE_CHANGED);
  if (oldstate)
    *oldstate = (CrvState) int_field (message, "old-state", CRV_STATE_VOID_PENDING);
  if (newstate)
    *newstate = (CrvState) int_field (message, "new-state", CRV_STATE_VOID_PENDING);
  if (pending)
    *pending = (CrvState) int_field (message, "pending-state", CRV_STATE_VOID_PENDING);
}

/* g_value_get_object adds no reference, so the clock is lent by the message. A caller that wants
   it for longer than the message lives must take its own reference. */
static CrvClock *
clock_field (CrvMessage *message)
{
  const GValue *value = field (message, "clock");
  return value ? g_value_get_object (value) : NULL;
}

void
crv_message_parse_clock_provide (CrvMessage *message, CrvClock **clock, gboolean *ready)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_CLOCK_PROVIDE);
  if (clock)
    *clock = clock_field (message);
  if (ready) {
    const GValue *value = field (message, "ready");
    *ready = value ? g_value_get_boolean (value) : FALSE;
  }
}

void
crv_message_parse_clock_lost (CrvMessage *message, CrvClock **clock)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_CLOCK_LOST);
  if (clock)
    *clock = clock_field (message);
}

void
crv_message_parse_new_clock (CrvMessage *message, CrvClock **clock)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_NEW_CLOCK);
  if (clock)
    *clock = clock_field (message);
}

void
crv_message_parse_stream_status (CrvMessage *message, CrvStreamStatusType *type, CrvElement **owner)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_STREAM_STATUS);
  if (type)
    *type = (CrvStreamStatusType) int_field (message, "type", 0);
  /* The owner is lent like the clocks above, with no reference added. */
  if (owner) {
    const GValue *value = field (message, "owner");
    *owner = value ? g_value_get_object (value) : NULL;
  }
}

void
crv_message_parse_async_done (CrvMessage *message, CrvClockTime *running_time)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_ASYNC_DONE);
  if (running_time) {
    const GValue *value = field (message, "running-time");
    *running_time = value ? g_value_get_uint64 (value) : CRV_CLOCK_TIME_NONE;
  }
}

void
crv_message_parse_request_state (CrvMessage *message, CrvState *state)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_REQUEST_STATE);
  if (state)
    *state = (CrvState) int_field (message, "new-state", CRV_STATE_VOID_PENDING);
}

/* The strings for code and text are fresh copies that the caller frees with g_free, whereas
   crv_message_parse_context_type lends its string. */
void
crv_message_parse_progress (CrvMessage *message, CrvProgressType *type, gchar **code, gchar **text)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_PROGRESS);
  if (type)
    *type = (CrvProgressType) int_field (message, "type", CRV_PROGRESS_TYPE_START);
  if (code) {
    const GValue *value = field (message, "code");
    *code = value ? g_value_dup_string (value) : NULL;
  }
  if (text) {
    const GValue *value = field (message, "text");
    *text = value ? g_value_dup_string (value) : NULL;
  }
}

void
crv_message_parse_toc (CrvMessage *message, CrvToc **toc, gboolean *updated)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_TOC);
  /* The caller gets a new reference on the toc and has to drop it. */
  if (toc) {
    const GValue *value = field (message, "toc");
    *toc = value ? crv_toc_ref (g_value_get_boxed (value)) : NULL;
  }
  if (updated) {
    const GValue *value = field (message, "updated");
    *updated = value ? g_value_get_boolean (value) : FALSE;
  }
}

void
crv_message_parse_have_context (CrvMessage *message, CrvContext **context)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_HAVE_CONTEXT);
  /* As with the toc, the context comes with a new reference for the caller. */
  if (context) {
    const GValue *value = field (message, "context");
    *context = value ? crv_context_ref (g_value_get_boxed (value)) : NULL;
  }
}

/* The result tells whether the field is present, so context_type may be NULL when only that
   matters. The string belongs to the message and must not be freed. */
gboolean
crv_message_parse_context_type (CrvMessage *message, const gchar **context_type)
{
  g_return_val_if_fail (message != NULL && message->type == CRV_MESSAGE_NEED_CONTEXT, FALSE);
  const GValue *value = field (message, "context-type");
  if (context_type)
    *context_type = value ? g_value_get_string (value) : NULL;
  return value != NULL;
}

/* All three outputs are lent by the message. The object is the message's source without an added
   reference, and a NULL property_value means the notification was built without a value. */
void
crv_message_parse_property_notify (CrvMessage *message, CrvObject **object,
    const gchar **property_name, const GValue **property_value)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_PROPERTY_NOTIFY);
  if (object)
    *object = message->src;
  if (property_name) {
    const GValue *value = field (message, "property-name");
    *property_name = value ? g_value_get_string (value) : NULL;
  }
  if (property_value)
    *property_value = field (message, "property-value");
}
