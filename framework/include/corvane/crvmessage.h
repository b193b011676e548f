/* Bus messages: a kind, a source object, a sequence number and a structure
 * of values; one constructor and one parse function per kind. */
#pragma once

#include <corvane/crvtypes.h>
#include <corvane/crvminiobject.h>

/* Builds, reads and manages reference-counted messages, each tagged with one kind and carrying the
   object it came from. A sender calls the constructor for a kind, which packs its arguments into
   the message. A receiver checks the type field first, then calls the parse function for that
   kind, which hands the values back through out parameters. Lifetime is left to the mini object at
   the head of the record, so ref, unref and copy are thin casts onto its functions. */
G_BEGIN_DECLS

typedef struct _CrvTagList CrvTagList;
/* Only pointers to tag lists and TOCs appear below, so these forward names are enough and neither
   structure has to be defined here. */
typedef struct _CrvToc CrvToc;

/* Kinds up to HAVE_CONTEXT are one bit each, so several can be joined in a mask: EOS | ERROR is
   0x3, and type & 0x3 picks out either. UNKNOWN is 0 and therefore matches no mask. */
typedef enum {
  CRV_MESSAGE_UNKNOWN = 0,
  CRV_MESSAGE_EOS = (1u << 0),
  CRV_MESSAGE_ERROR = (1u << 1),
  CRV_MESSAGE_WARNING = (1u << 2),
  CRV_MESSAGE_INFO = (1u << 3),
  CRV_MESSAGE_TAG = (1u << 4),
  CRV_MESSAGE_BUFFERING = (1u << 5),
  CRV_MESSAGE_STATE_CHANGED = (1u << 6),
  CRV_MESSAGE_STATE_DIRTY = (1u << 7),
  CRV_MESSAGE_STEP_DONE = (1u << 8),
  CRV_MESSAGE_CLOCK_PROVIDE = (1u << 9),
  CRV_MESSAGE_CLOCK_LOST = (1u << 10),
  CRV_MESSAGE_NEW_CLOCK = (1u << 11),
  CRV_MESSAGE_STRUCTURE_CHANGE = (1u << 12),
  CRV_MESSAGE_STREAM_STATUS = (1u << 13),
  CRV_MESSAGE_APPLICATION = (1u << 14),
  CRV_MESSAGE_ELEMENT = (1u << 15),
  CRV_MESSAGE_SEGMENT_START = (1u << 16),
  CRV_MESSAGE_SEGMENT_DONE = (1u << 17),
  CRV_MESSAGE_DURATION_CHANGED = (1u << 18),
  CRV_MESSAGE_LATENCY = (1u << 19),
  CRV_MESSAGE_ASYNC_START = (1u << 20),
  CRV_MESSAGE_ASYNC_DONE = (1u << 21),
  CRV_MESSAGE_REQUEST_STATE = (1u << 22),
  CRV_MESSAGE_STEP_START = (1u << 23),
  CRV_MESSAGE_QOS = (1u << 24),
  CRV_MESSAGE_PROGRESS = (1u << 25),
  CRV_MESSAGE_TOC = (1u << 26),
  CRV_MESSAGE_RESET_TIME = (1u << 27),
  CRV_MESSAGE_STREAM_START = (1u << 28),
  CRV_MESSAGE_NEED_CONTEXT = (1u << 29),
  CRV_MESSAGE_HAVE_CONTEXT = (1u << 30),
  /* Bit 31 as an int: enumerators must fit int in ISO C. */
  CRV_MESSAGE_EXTENDED = (gint) (1u << 31),
  /* Extended kinds are whole values, compared as such. */
  CRV_MESSAGE_DEVICE_ADDED = CRV_MESSAGE_EXTENDED + 1,
  CRV_MESSAGE_DEVICE_REMOVED = CRV_MESSAGE_EXTENDED + 2,
  CRV_MESSAGE_PROPERTY_NOTIFY = CRV_MESSAGE_EXTENDED + 3,
  CRV_MESSAGE_STREAM_COLLECTION = CRV_MESSAGE_EXTENDED + 4,
  CRV_MESSAGE_STREAMS_SELECTED = CRV_MESSAGE_EXTENDED + 5,
  /* The low bits of an extended kind overlap the plain ones. This value is 0x80000006, so a bare
     test of type & CRV_MESSAGE_ERROR (0x2) is true for it as well. Test for EXTENDED first, or
     compare the type with ==. */
  CRV_MESSAGE_REDIRECT = CRV_MESSAGE_EXTENDED + 6,
  CRV_MESSAGE_DEVICE_CHANGED = CRV_MESSAGE_EXTENDED + 7,
  CRV_MESSAGE_INSTANT_RATE_REQUEST = CRV_MESSAGE_EXTENDED + 8,
  CRV_MESSAGE_DEVICE_MONITOR_STARTED = CRV_MESSAGE_EXTENDED + 9,
  /* All 32 bits set, which is -1 as an int. As a mask it matches every kind but UNKNOWN, extended
     ones included. */
  CRV_MESSAGE_ANY = (gint) 0xffffffff
} CrvMessageType;

/* Consecutive values starting at 0, not bits: compare them with == and do not join them in a mask. */
typedef enum {
  CRV_PROGRESS_TYPE_START = 0,
  CRV_PROGRESS_TYPE_CONTINUE = 1,
  CRV_PROGRESS_TYPE_COMPLETE = 2,
  CRV_PROGRESS_TYPE_CANCELED = 3,
  CRV_PROGRESS_TYPE_ERROR = 4
} CrvProgressType;

typedef enum {
  CRV_BUFFERING_STREAM = 0,
  CRV_BUFFERING_DOWNLOAD = 1,
  CRV_BUFFERING_TIMESHIFT = 2,
  CRV_BUFFERING_LIVE = 3
} CrvBufferingMode;

typedef enum {
  CRV_STREAM_STATUS_TYPE_CREATE = 0,
  CRV_STREAM_STATUS_TYPE_ENTER = 1,
  CRV_STREAM_STATUS_TYPE_LEAVE = 2,
  CRV_STREAM_STATUS_TYPE_DESTROY = 3
} CrvStreamStatusType;

/* The mini object must stay the first member. The casts between CrvMessage and CrvMiniObject in
   the inline functions below rely on both having the same address. */
struct _CrvMessage {
  CrvMiniObject mini_object;
  /*< public >*/
  CrvMessageType type;
  guint64 timestamp;
  /* May be NULL; CRV_MESSAGE_SRC_NAME allows for that, but code that follows the pointer itself
     has to check. */
  CrvObject *src;
  guint32 seqnum;
};

#define CRV_TYPE_MESSAGE (crv_message_get_type ())
/* A plain C cast with no run-time type check, so a pointer to something else goes through
   unnoticed. */
#define CRV_MESSAGE_CAST(obj) ((CrvMessage *) (obj))
#define CRV_MESSAGE_TYPE(message) (CRV_MESSAGE_CAST (message)->type)
#define CRV_MESSAGE_TYPE_NAME(message) crv_message_type_get_name (CRV_MESSAGE_TYPE (message))
#define CRV_MESSAGE_SRC(message) (CRV_MESSAGE_CAST (message)->src)
/* Gives the object's own name field, not a copy, or the text "(NULL)" without a source. The result
   must not be freed and lasts only while the source keeps that name. The argument is evaluated
   more than once, so it should have no side effects. */
#define CRV_MESSAGE_SRC_NAME(message) (CRV_MESSAGE_SRC (message) ? CRV_OBJECT_NAME (CRV_MESSAGE_SRC (message)) : "(NULL)")
#define CRV_MESSAGE_SEQNUM(message) (CRV_MESSAGE_CAST (message)->seqnum)
#define CRV_MESSAGE_TIMESTAMP(message) (CRV_MESSAGE_CAST (message)->timestamp)

GType crv_message_get_type (void);
const gchar *crv_message_type_get_name (CrvMessageType type);
GQuark crv_message_type_to_quark (CrvMessageType type);

static inline CrvMessage *crv_message_ref (CrvMessage *message)
{ return (CrvMessage *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (message)); }
static inline void crv_message_unref (CrvMessage *message)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (message)); }
/* Casts by hand because CRV_MINI_OBJECT_CAST would drop the const. Use this for a separate
   message; crv_message_ref only adds a holder to the same one. */
static inline CrvMessage *crv_message_copy (const CrvMessage *message)
{ return (CrvMessage *) crv_mini_object_copy ((const CrvMiniObject *) message); }

guint32 crv_util_seqnum_next (void);

/* Takes the structure (which may be NULL). */
CrvMessage *crv_message_new_custom (CrvMessageType type, CrvObject *src, CrvStructure *structure);
/* The const result is for reading only; changes go through crv_message_writable_structure. A
   message can be made without a structure, so code that handles arbitrary kinds should expect
   NULL. */
const CrvStructure *crv_message_get_structure (CrvMessage *message);
CrvStructure *crv_message_writable_structure (CrvMessage *message);
gboolean crv_message_has_name (CrvMessage *message, const gchar *name);
guint32 crv_message_get_seqnum (CrvMessage *message);
void crv_message_set_seqnum (CrvMessage *message, guint32 seqnum);

CrvMessage *crv_message_new_eos (CrvObject *src);
CrvMessage *crv_message_new_error (CrvObject *src, GError *error, const gchar *debug);
/* The details are an extra structure beside the error and the debug text; a receiver gets them
   with crv_message_parse_error_details or crv_message_get_details. */
CrvMessage *crv_message_new_error_with_details (CrvObject *src, GError *error,
    const gchar *debug, CrvStructure *details);
CrvMessage *crv_message_new_warning (CrvObject *src, GError *error, const gchar *debug);
CrvMessage *crv_message_new_warning_with_details (CrvObject *src, GError *error,
    const gchar *debug, CrvStructure *details);
CrvMessage *crv_message_new_info (CrvObject *src, GError *error, const gchar *debug);
CrvMessage *crv_message_new_info_with_details (CrvObject *src, GError *error,
    const gchar *debug, CrvStructure *details);
/* Takes the tag list. */
CrvMessage *crv_message_new_tag (CrvObject *src, CrvTagList *tag_list);
/* Takes only the percentage. The mode, rates and time left are added to the finished message with
   crv_message_set_buffering_stats, before it is handed on. */
CrvMessage *crv_message_new_buffering (CrvObject *src, gint percent);
CrvMessage *crv_message_new_state_changed (CrvObject *src, CrvState oldstate,
    CrvState newstate, CrvState pending);
CrvMessage *crv_message_new_state_dirty (CrvObject *src);
CrvMessage *crv_message_new_clock_provide (CrvObject *src, CrvClock *clock, gboolean ready);
CrvMessage *crv_message_new_clock_lost (CrvObject *src, CrvClock *clock);
CrvMessage *crv_message_new_new_clock (CrvObject *src, CrvClock *clock);
CrvMessage *crv_message_new_stream_status (CrvObject *src, CrvStreamStatusType type, CrvElement *owner);
/* Takes the structures. */
CrvMessage *crv_message_new_application (CrvObject *src, CrvStructure *structure);
/* The sender decides what the structure holds, so this kind and APPLICATION have no parse
   function; receivers read it through crv_message_get_structure. */
CrvMessage *crv_message_new_element (CrvObject *src, CrvStructure *structure);
/* Carries no new duration, only the source: a receiver that needs the value has to query for it. */
CrvMessage *crv_message_new_duration_changed (CrvObject *src);
CrvMessage *crv_message_new_latency (CrvObject *src);
CrvMessage *crv_message_new_async_start (CrvObject *src);
CrvMessage *crv_message_new_async_done (CrvObject *src, CrvClockTime running_time);
CrvMessage *crv_message_new_request_state (CrvObject *src, CrvState state);
CrvMessage *crv_message_new_progress (CrvObject *src, CrvProgressType type,
    const gchar *code, const gchar *text);
CrvMessage *crv_message_new_toc (CrvObject *src, CrvToc *toc, gboolean updated);
CrvMessage *crv_message_new_stream_start (CrvObject *src);
CrvMessage *crv_message_new_have_context (CrvObject *src, CrvContext *context);
CrvMessage *crv_message_new_need_context (CrvObject *src, const gchar *context_type);
/* Takes the value (which may be NULL). */
CrvMessage *crv_message_new_property_notify (CrvObject *src, const gchar *property_name, GValue *val);

/* Texts and errors come out as copies, objects and lists with a reference. */
void crv_message_parse_error (CrvMessage *message, GError **gerror, gchar **debug);
void crv_message_parse_warning (CrvMessage *message, GError **gerror, gchar **debug);
void crv_message_parse_info (CrvMessage *message, GError **gerror, gchar **debug);
/* Unlike the error and debug text, the details come out as a const pointer into the message: do
   not free them, and do not use them after the message is gone. */
void crv_message_parse_error_details (CrvMessage *message, const CrvStructure **details);
void crv_message_parse_warning_details (CrvMessage *message, const CrvStructure **details);
void crv_message_parse_info_details (CrvMessage *message, const CrvStructure **details);
/* The details structure of an error, warning or info message, or NULL. */
const CrvStructure *crv_message_get_details (CrvMessage *message);
void crv_message_parse_tag (CrvMessage *message, CrvTagList **tag_list);
void crv_message_parse_buffering (CrvMessage *message, gint *percent);
/* Changes an existing buffering message, so the percentage given to its constructor and these
   figures are read back by two separate parse functions. */
void crv_message_set_buffering_stats (CrvMessage *message, CrvBufferingMode mode,
    gint avg_in, gint avg_out, gint64 buffering_left);
void crv_message_parse_buffering_stats (CrvMessage *message, CrvBufferingMode *mode,
    gint *avg_in, gint *avg_out, gint64 *buffering_left);
void crv_message_parse_state_changed (CrvMessage *message, CrvState *oldstate,
    CrvState *newstate, CrvState *pending);
void crv_message_parse_clock_provide (CrvMessage *message, CrvClock **clock, gboolean *ready);
/* The clock is borrowed, as the message holds it. */
void crv_message_parse_clock_lost (CrvMessage *message, CrvClock **clock);
void crv_message_parse_new_clock (CrvMessage *message, CrvClock **clock);
void crv_message_parse_stream_status (CrvMessage *message, CrvStreamStatusType *type, CrvElement **owner);
void crv_message_parse_async_done (CrvMessage *message, CrvClockTime *running_time);
void crv_message_parse_request_state (CrvMessage *message, CrvState *state);
void crv_message_parse_progress (CrvMessage *message, CrvProgressType *type,
    gchar **code, gchar **text);
void crv_message_parse_toc (CrvMessage *message, CrvToc **toc, gboolean *updated);
void crv_message_parse_have_context (CrvMessage *message, CrvContext **context);
/* The const text is not a copy, unlike the code and text of a progress message: it must not be
   freed. Check the return value before using it. */
gboolean crv_message_parse_context_type (CrvMessage *message, const gchar **context_type);
/* Object, name and value are borrowed; the value is NULL when the message
 * carries none. */
void crv_message_parse_property_notify (CrvMessage *message, CrvObject **object,
    const gchar **property_name, const GValue **property_value);

/* Lets g_autoptr (CrvMessage) drop its reference at the end of the scope. When the message is
   given to a function that takes it, pass it with g_steal_pointer, or that reference is released
   twice. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvMessage, crv_message_unref)

G_END_DECLS
