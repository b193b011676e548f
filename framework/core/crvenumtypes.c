/* GTypes of the core's enumerations and flags, so that properties, signals
 * and texts can name their values. */
#include "crv-private.h"

/* Generates functions that register an enumeration with the GType system on first call and return
   the same GType from then on. The static variable holds 0 until registration is done;
   g_once_init_enter lets one thread register while others wait for g_once_init_leave to store the
   result. The value table is static because GObject keeps a pointer to it instead of a copy, and
   the entry with NULL names ends it. Separate functions further down turn states, state changes,
   their results and pad modes into text by plain switches, so they work without any type being
   registered. */
#define DEFINE_ENUM_TYPE(func, TypeName, ...) \
  GType func (void) \
  { \
    static gsize type = 0; \
    static const GEnumValue values[] = { __VA_ARGS__, { 0, NULL, NULL } }; \
    if (g_once_init_enter (&type)) \
      g_once_init_leave (&type, g_enum_register_static (TypeName, values)); \
    return type; \
  }

/* Flags need a macro of their own because GFlagsValue and g_flags_register_static differ from
   their enum counterparts; the one-time registration works the same way. With flags, one value may
   combine several of the listed bits. */
#define DEFINE_FLAGS_TYPE(func, TypeName, ...) \
  GType func (void) \
  { \
    static gsize type = 0; \
    static const GFlagsValue values[] = { __VA_ARGS__, { 0, NULL, NULL } }; \
    if (g_once_init_enter (&type)) \
      g_once_init_leave (&type, g_flags_register_static (TypeName, values)); \
    return type; \
  }

/* Each entry gives the value, its full C name and a short nick, which GLib can look up, for
   instance with g_enum_get_value_by_nick. The commas inside the braces split an entry into several
   macro arguments, but __VA_ARGS__ puts them back together with their commas, so the table comes
   out whole. The type name must be unique in the process, since GObject refuses a second static
   registration under the same name. */
DEFINE_ENUM_TYPE (crv_state_get_type, "CrvState",
    { CRV_STATE_VOID_PENDING, "CRV_STATE_VOID_PENDING", "void-pending" },
    { CRV_STATE_NULL, "CRV_STATE_NULL", "null" },
    { CRV_STATE_READY, "CRV_STATE_READY", "ready" },
    { CRV_STATE_PAUSED, "CRV_STATE_PAUSED", "paused" },
    { CRV_STATE_PLAYING, "CRV_STATE_PLAYING", "playing" })

DEFINE_ENUM_TYPE (crv_state_change_return_get_type, "CrvStateChangeReturn",
    { CRV_STATE_CHANGE_FAILURE, "CRV_STATE_CHANGE_FAILURE", "failure" },
    { CRV_STATE_CHANGE_SUCCESS, "CRV_STATE_CHANGE_SUCCESS", "success" },
    { CRV_STATE_CHANGE_ASYNC, "CRV_STATE_CHANGE_ASYNC", "async" },
    { CRV_STATE_CHANGE_NO_PREROLL, "CRV_STATE_CHANGE_NO_PREROLL", "no-preroll" })

DEFINE_ENUM_TYPE (crv_state_change_get_type, "CrvStateChange",
    { CRV_STATE_CHANGE_NULL_TO_READY, "CRV_STATE_CHANGE_NULL_TO_READY", "null-to-ready" },
    { CRV_STATE_CHANGE_READY_TO_PAUSED, "CRV_STATE_CHANGE_READY_TO_PAUSED", "ready-to-paused" },
    { CRV_STATE_CHANGE_PAUSED_TO_PLAYING, "CRV_STATE_CHANGE_PAUSED_TO_PLAYING", "paused-to-playing" },
    { CRV_STATE_CHANGE_PLAYING_TO_PAUSED, "CRV_STATE_CHANGE_PLAYING_TO_PAUSED", "playing-to-paused" },
    { CRV_STATE_CHANGE_PAUSED_TO_READY, "CRV_STATE_CHANGE_PAUSED_TO_READY", "paused-to-ready" },
    { CRV_STATE_CHANGE_READY_TO_NULL, "CRV_STATE_CHANGE_READY_TO_NULL", "ready-to-null" },
    { CRV_STATE_CHANGE_NULL_TO_NULL, "CRV_STATE_CHANGE_NULL_TO_NULL", "null-to-null" },
    { CRV_STATE_CHANGE_READY_TO_READY, "CRV_STATE_CHANGE_READY_TO_READY", "ready-to-ready" },
    { CRV_STATE_CHANGE_PAUSED_TO_PAUSED, "CRV_STATE_CHANGE_PAUSED_TO_PAUSED", "paused-to-paused" },
    { CRV_STATE_CHANGE_PLAYING_TO_PLAYING, "CRV_STATE_CHANGE_PLAYING_TO_PLAYING", "playing-to-playing" })

DEFINE_FLAGS_TYPE (crv_element_flags_get_type, "CrvElementFlags",
    { CRV_ELEMENT_FLAG_LOCKED_STATE, "CRV_ELEMENT_FLAG_LOCKED_STATE", "locked-state" },
    { CRV_ELEMENT_FLAG_SINK, "CRV_ELEMENT_FLAG_SINK", "sink" },
    { CRV_ELEMENT_FLAG_SOURCE, "CRV_ELEMENT_FLAG_SOURCE", "source" },
    { CRV_ELEMENT_FLAG_PROVIDE_CLOCK, "CRV_ELEMENT_FLAG_PROVIDE_CLOCK", "provide-clock" },
    { CRV_ELEMENT_FLAG_REQUIRE_CLOCK, "CRV_ELEMENT_FLAG_REQUIRE_CLOCK", "require-clock" },
    { CRV_ELEMENT_FLAG_INDEXABLE, "CRV_ELEMENT_FLAG_INDEXABLE", "indexable" })

DEFINE_ENUM_TYPE (crv_pad_direction_get_type, "CrvPadDirection",
    { CRV_PAD_UNKNOWN, "CRV_PAD_UNKNOWN", "unknown" },
    { CRV_PAD_SRC, "CRV_PAD_SRC", "src" },
    { CRV_PAD_SINK, "CRV_PAD_SINK", "sink" })

DEFINE_ENUM_TYPE (crv_pad_presence_get_type, "CrvPadPresence",
    { CRV_PAD_ALWAYS, "CRV_PAD_ALWAYS", "always" },
    { CRV_PAD_SOMETIMES, "CRV_PAD_SOMETIMES", "sometimes" },
    { CRV_PAD_REQUEST, "CRV_PAD_REQUEST", "request" })

DEFINE_ENUM_TYPE (crv_pad_mode_get_type, "CrvPadMode",
    { CRV_PAD_MODE_NONE, "CRV_PAD_MODE_NONE", "none" },
    { CRV_PAD_MODE_PUSH, "CRV_PAD_MODE_PUSH", "push" },
    { CRV_PAD_MODE_PULL, "CRV_PAD_MODE_PULL", "pull" })

DEFINE_ENUM_TYPE (crv_flow_return_get_type, "CrvFlowReturn",
    { CRV_FLOW_CUSTOM_SUCCESS, "CRV_FLOW_CUSTOM_SUCCESS", "custom-success" },
    { CRV_FLOW_OK, "CRV_FLOW_OK", "ok" },
    { CRV_FLOW_NOT_LINKED, "CRV_FLOW_NOT_LINKED", "not-linked" },
    { CRV_FLOW_FLUSHING, "CRV_FLOW_FLUSHING", "flushing" },
    { CRV_FLOW_EOS, "CRV_FLOW_EOS", "eos" },
    { CRV_FLOW_NOT_NEGOTIATED, "CRV_FLOW_NOT_NEGOTIATED", "not-negotiated" },
    { CRV_FLOW_ERROR, "CRV_FLOW_ERROR", "error" },
    { CRV_FLOW_NOT_SUPPORTED, "CRV_FLOW_NOT_SUPPORTED", "not-supported" },
    { CRV_FLOW_CUSTOM_ERROR, "CRV_FLOW_CUSTOM_ERROR", "custom-error" })

DEFINE_ENUM_TYPE (crv_pad_link_return_get_type, "CrvPadLinkReturn",
    { CRV_PAD_LINK_OK, "CRV_PAD_LINK_OK", "ok" },
    { CRV_PAD_LINK_WRONG_HIERARCHY, "CRV_PAD_LINK_WRONG_HIERARCHY", "wrong-hierarchy" },
    { CRV_PAD_LINK_WAS_LINKED, "CRV_PAD_LINK_WAS_LINKED", "was-linked" },
    { CRV_PAD_LINK_WRONG_DIRECTION, "CRV_PAD_LINK_WRONG_DIRECTION", "wrong-direction" },
    { CRV_PAD_LINK_NOFORMAT, "CRV_PAD_LINK_NOFORMAT", "noformat" },
    { CRV_PAD_LINK_NOSCHED, "CRV_PAD_LINK_NOSCHED", "nosched" },
    { CRV_PAD_LINK_REFUSED, "CRV_PAD_LINK_REFUSED", "refused" })

DEFINE_ENUM_TYPE (crv_rank_get_type, "CrvRank",
    { CRV_RANK_NONE, "CRV_RANK_NONE", "none" },
    { CRV_RANK_MARGINAL, "CRV_RANK_MARGINAL", "marginal" },
    { CRV_RANK_SECONDARY, "CRV_RANK_SECONDARY", "secondary" },
    { CRV_RANK_PRIMARY, "CRV_RANK_PRIMARY", "primary" })

const gchar *
crv_state_get_name (CrvState state)
{
  /* Gives upper-case text, unlike the nicks registered above: CRV_STATE_PAUSED yields "PAUSED"
     here and "paused" as a nick. The strings are literals, so callers must not free them. */
  switch (state) {
    case CRV_STATE_VOID_PENDING: return "VOID_PENDING";
    case CRV_STATE_NULL: return "NULL";
    case CRV_STATE_READY: return "READY";
    case CRV_STATE_PAUSED: return "PAUSED";
    case CRV_STATE_PLAYING: return "PLAYING";
    /* Values outside the enumeration still get printable text instead of NULL, so the result can
       go straight into a format string. */
    default: return "UNKNOWN!";
  }
}

/* Follows the same pattern as crv_state_get_name, including the fallback text. Note the space in
   "NO PREROLL", where the nick is "no-preroll"; code that compares these texts must use the right
   form. */
const gchar *
crv_state_change_return_get_name (CrvStateChangeResult state_ret)
{
  switch (state_ret) {
    case CRV_STATE_CHANGE_FAILURE: return "FAILURE";
    case CRV_STATE_CHANGE_SUCCESS: return "SUCCESS";
    case CRV_STATE_CHANGE_ASYNC: return "ASYNC";
    case CRV_STATE_CHANGE_NO_PREROLL: return "NO PREROLL";
    default: return "UNKNOWN!";
  }
}

/* Writes a transition as old state, arrow, new state, so CRV_STATE_CHANGE_READY_TO_PAUSED gives
   "READY->PAUSED". Besides the six steps between neighbouring states, the four transitions that
   stay in one state have texts too. */
const gchar *
crv_state_change_get_name (CrvStateChange transition)
{
  switch (transition) {
    case CRV_STATE_CHANGE_NULL_TO_READY: return "NULL->READY";
    case CRV_STATE_CHANGE_READY_TO_PAUSED: return "READY->PAUSED";
    case CRV_STATE_CHANGE_PAUSED_TO_PLAYING: return "PAUSED->PLAYING";
    case CRV_STATE_CHANGE_PLAYING_TO_PAUSED: return "PLAYING->PAUSED";
    case CRV_STATE_CHANGE_PAUSED_TO_READY: return "PAUSED->READY";
    case CRV_STATE_CHANGE_READY_TO_NULL: return "READY->NULL";
    case CRV_STATE_CHANGE_NULL_TO_NULL: return "NULL->NULL";
    case CRV_STATE_CHANGE_READY_TO_READY: return "READY->READY";
    case CRV_STATE_CHANGE_PAUSED_TO_PAUSED: return "PAUSED->PAUSED";
    case CRV_STATE_CHANGE_PLAYING_TO_PLAYING: return "PLAYING->PLAYING";
    /* The fallback differs from the "UNKNOWN!" of the two functions before it, so a test for
       unknown values cannot share one string. */
    default: return "Unknown state return";
  }
}

/* Returns lower-case text that equals the nicks registered for CrvPadMode, so "push" matches in
   both places. A mode added to the enumeration needs an entry in the type table and a case here,
   or it reads as "unknown". */
const gchar *
crv_pad_mode_get_name (CrvPadMode mode)
{
  switch (mode) {
    case CRV_PAD_MODE_NONE: return "none";
    case CRV_PAD_MODE_PUSH: return "push";
    case CRV_PAD_MODE_PULL: return "pull";
    default: return "unknown";
  }
}
