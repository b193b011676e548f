/* The library's own action types: they act on the running pipeline. */
#include "validate-private.h"

#include <string.h>

/* Failures in these actions are reported under this one issue, so only the formatted text tells
   one cause from another. */
#define EXECUTION_ERROR CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR

/* Declared apart from the definition because GCC does not accept the format attribute on a
   function definition. With it the compiler checks each call's arguments against its format
   string. */
static void
execution_error (CrvValidateScenario *scenario, const gchar *format, ...) G_GNUC_PRINTF (2, 3);

static void
execution_error (CrvValidateScenario *scenario, const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  crv_validate_report_valist (CRV_VALIDATE_REPORTER (scenario), EXECUTION_ERROR, format, args);
  va_end (args);
}

/* The pipeline, or NULL after reporting that it is gone. */
static CrvElement *
pipeline_of (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  /* The reference returned here is passed on, so a caller that gets a pipeline must unref it on
     each way out. After NULL there is nothing to release, and callers return
     CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED because the message has already gone out. */
  CrvElement *pipeline = crv_validate_scenario_get_pipeline (scenario);
  if (pipeline == NULL)
    execution_error (scenario, "Can't execute a '%s' action after the pipeline has been destroyed.", action->type);
  return pipeline;
}

/* Names are matched without regard to case. A new flag needs a row here, and its name belongs in
   the help text of seek_parameters too. */
static const struct {
  const gchar *nick;
  CrvSeekFlags flag;
} seek_flag_names[] = {
  { "none", CRV_SEEK_FLAG_NONE }, { "flush", CRV_SEEK_FLAG_FLUSH }, { "accurate", CRV_SEEK_FLAG_ACCURATE },
  { "key-unit", CRV_SEEK_FLAG_KEY_UNIT }, { "segment", CRV_SEEK_FLAG_SEGMENT },
  { "trickmode", CRV_SEEK_FLAG_TRICKMODE }, { "snap-before", CRV_SEEK_FLAG_SNAP_BEFORE },
  { "snap-after", CRV_SEEK_FLAG_SNAP_AFTER }, { "trickmode-key-units", CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS },
  { "trickmode-no-audio", CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO },
};

/* "flush+accurate"; FALSE for an unknown name. */
static gboolean
parse_seek_flags (const gchar *text, CrvSeekFlags *flags)
{
  *flags = CRV_SEEK_FLAG_NONE;
  /* Both separators are accepted, so "flush+accurate" and "flush|accurate" give the same two
     names. An empty text gives no names at all and succeeds with no flags, while "flush+" leaves
     an empty second name, which matches no row and fails. */
  gchar **names = g_strsplit_set (text, "+|", -1);
  gboolean ok = TRUE;
  for (guint i = 0; names[i] && ok; i++) {
    /* Trimming works in place and returns a pointer into the same string, so "flush + accurate"
       parses too and g_strfreev still frees what was allocated. */
    gchar *name = g_strstrip (names[i]);
    guint j;
    for (j = 0; j < G_N_ELEMENTS (seek_flag_names); j++)
      if (g_ascii_strcasecmp (name, seek_flag_names[j].nick) == 0)
        break;
    /* The search ends with j at the table's length when no row matched, so this must be tested
       before j is used as an index. On failure the flags of the earlier names stay in the output,
       which the caller must then ignore. */
    ok = j < G_N_ELEMENTS (seek_flag_names);
    if (ok)
      *flags |= seek_flag_names[j].flag;
  }
  g_strfreev (names);
  return ok;
}

/* The checks form one else-if chain: the first that fails reports its own message, skips the seek
   and leaves ret at its initial error value. Whatever the outcome, control reaches the single
   unref at the end. */
static gint
execute_seek (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  CrvElement *pipeline = pipeline_of (scenario, action);
  if (pipeline == NULL)
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED;
  const CrvStructure *s = action->structure;
  /* These values stand when the optional fields are absent; "start" is required and so is read
     without asking whether it exists. A stop still at CRV_CLOCK_TIME_NONE is sent as
     CRV_SEEK_TYPE_NONE with -1, not as a position. */
  CrvClockTime start = 0, stop = CRV_CLOCK_TIME_NONE;
  gdouble rate = 1.0;
  /* Given flags replace this default instead of adding to it. With flags "key-unit" neither flush
     nor accurate is set, so the action also finishes at once instead of waiting for preroll. */
  CrvSeekFlags flags = CRV_SEEK_FLAG_FLUSH | CRV_SEEK_FLAG_ACCURATE;
  const gchar *flag_text = crv_structure_get_string (s, "flags");
  gint ret = CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  if (!crv_validate_utils_get_clocktime (s, "start", &start))
    execution_error (scenario, "seek: \"start\" is no time");
  else if (crv_structure_has_field (s, "stop") && !crv_validate_utils_get_clocktime (s, "stop", &stop))
    execution_error (scenario, "seek: \"stop\" is no time");
  else if (crv_structure_has_field (s, "rate") && !crv_structure_get_double (s, "rate", &rate))
    execution_error (scenario, "seek: \"rate\" is no number");
  else if (flag_text && !parse_seek_flags (flag_text, &flags))
    execution_error (scenario, "seek: unknown flags \"%s\"", flag_text);
  else if (!crv_element_seek (pipeline, rate, CRV_FORMAT_TIME, flags, CRV_SEEK_TYPE_SET, (gint64) start,
               stop == CRV_CLOCK_TIME_NONE ? CRV_SEEK_TYPE_NONE : CRV_SEEK_TYPE_SET,
               stop == CRV_CLOCK_TIME_NONE ? -1 : (gint64) stop))
    execution_error (scenario, "Could not execute seek to %" CRV_TIME_FORMAT " (rate %g)", CRV_TIME_ARGS (start),
        rate);
  else if (flags & CRV_SEEK_FLAG_FLUSH) {
    /* done once the pipeline has prerolled again */
    _crv_validate_scenario_seek_sent (scenario);
    /* The action is still open on return; its end is signalled later, through the scenario that
       was just told of the seek. */
    ret = CRV_VALIDATE_EXECUTE_ACTION_ASYNC;
  } else {
    /* Without a flush there is no new preroll to wait for, so the next action may follow
       immediately. */
    ret = CRV_VALIDATE_EXECUTE_ACTION_OK;
  }
  crv_object_unref (pipeline);
  return ret;
}

/* A missing or unknown text gives FALSE and leaves the output unset, so callers must not read the
   state then. */
static gboolean
state_from_text (const gchar *text, CrvState *state)
{
  /* Only the states from NULL to PLAYING are tried, which relies on the enum listing them in
     ascending order. */
  for (CrvState s = CRV_STATE_NULL; s <= CRV_STATE_PLAYING; s++) {
    if (text && g_ascii_strcasecmp (text, crv_state_get_name (s)) == 0) {
      *state = s;
      return TRUE;
    }
  }
  return FALSE;
}

/* NULL is asked of the program, which owns the pipeline; other states
 * are set here. */
static gint
change_state (CrvValidateScenario *scenario, CrvValidateAction *action, CrvState state)
{
  /* Handled before the pipeline is fetched, so this path works without one. Success here means
     that the request was made, not that the pipeline has reached NULL. */
  if (state == CRV_STATE_NULL) {
    _crv_validate_scenario_request_null (scenario);
    return CRV_VALIDATE_EXECUTE_ACTION_OK;
  }
  CrvElement *pipeline = pipeline_of (scenario, action);
  if (pipeline == NULL)
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED;
  /* Recorded before the change starts, so the scenario already knows the new target while
     crv_element_set_state runs. */
  _crv_validate_scenario_set_target_state (scenario, state);
  CrvStateChangeResult result = crv_element_set_state (pipeline, state);
  crv_object_unref (pipeline);
  /* Any other result counts as success, including a change that is still under way, so the action
     can end before the pipeline has reached the state. */
  if (result == CRV_STATE_CHANGE_FAILURE) {
    execution_error (scenario, "Could not set the pipeline to %s", crv_state_get_name (state));
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  return CRV_VALIDATE_EXECUTE_ACTION_OK;
}

static gint
execute_set_state (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  const gchar *text = crv_structure_get_string (action->structure, "state");
  CrvState state;
  if (!state_from_text (text, &state)) {
    /* A NULL argument for %s is undefined in printf formats, hence the substitute when the field
       is missing. */
    execution_error (scenario, "set-state: \"%s\" is no state", text ? text : "(NULL)");
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  /* Going through change_state gives "null" the same treatment as the stop action: a request to
     the program. */
  return change_state (scenario, action, state);
}

static gint
execute_play (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  return change_state (scenario, action, CRV_STATE_PLAYING);
}

static gint
execute_stop (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  return change_state (scenario, action, CRV_STATE_NULL);
}

/* Carries an action from finish_after to the timer callback. It owns a reference to the action,
   which keeps it alive however long the timer runs. */
typedef struct {
  CrvValidateAction *action;
  CrvState resume; /* VOID_PENDING: nothing to set at the end */
} Timed;

/* Runs as the source's destroy notify, so the action is released both after the timer has fired
   and when the source is destroyed before that. For this reason timed_done must not free the data
   itself. */
static void
timed_free (gpointer data)
{
  Timed *timed = data;
  crv_validate_action_unref (timed->action);
  g_free (timed);
}

static gboolean
timed_done (gpointer data)
{
  Timed *timed = data;
  /* The scenario may be gone by the time the timer fires. Then no state is set, but the action is
     still marked done. */
  CrvValidateScenario *scenario = crv_validate_action_get_scenario (timed->action);
  if (scenario && timed->resume != CRV_STATE_VOID_PENDING)
    change_state (scenario, timed->action, timed->resume);
  g_clear_object (&scenario);
  /* Comes after the state change, so that a pause has already asked for PLAYING when the scenario
     learns that it may go on. */
  crv_validate_action_set_done (timed->action);
  /* Makes the timer fire once only; removing the source also triggers timed_free. */
  return G_SOURCE_REMOVE;
}

/* Ends the action after the duration (on the scenario's context), then
 * sets resume unless it is VOID_PENDING. */
static gint
finish_after (CrvValidateAction *action, CrvClockTime duration, CrvState resume)
{
  Timed *timed = g_new0 (Timed, 1);
  timed->action = crv_validate_action_ref (action);
  timed->resume = resume;
  /* Converts nanoseconds to whole milliseconds, rounding down: 1.5 s is 1500000000 ns and gives
     1500, while anything below one millisecond gives 0 and fires as soon as the context runs. */
  GSource *source = g_timeout_source_new ((guint) (duration / CRV_MSECOND));
  g_source_set_callback (source, timed_done, timed, timed_free);
  /* The thread-default context is that of the calling thread, so this must be called from the
     thread that runs the scenario. g_timeout_add would use the global default context instead. A
     NULL result is fine, as g_source_attach takes it to mean that global context. */
  g_source_attach (source, g_main_context_get_thread_default ());
  /* The context holds its own reference once the source is attached, so only the local one is
     dropped. */
  g_source_unref (source);
  return CRV_VALIDATE_EXECUTE_ACTION_ASYNC;
}

static gint
execute_pause (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  /* An absent duration stays 0, whereas one that is present but unreadable is an error. This is
     settled before the state changes, so a bad duration leaves the pipeline as it was. */
  CrvClockTime duration = 0;
  if (crv_structure_has_field (action->structure, "duration")
      && !crv_validate_utils_get_clocktime (action->structure, "duration", &duration)) {
    execution_error (scenario, "pause: \"duration\" is no time");
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  gint ret = change_state (scenario, action, CRV_STATE_PAUSED);
  /* A failed change or a zero duration ends the action here. With a duration of 2 s the pipeline
     is set to PAUSED now, the action stays open, and PLAYING is requested about 2000 ms later,
     counted from this point and not from when PAUSED is reached. */
  if (ret != CRV_VALIDATE_EXECUTE_ACTION_OK || duration == 0)
    return ret;
  return finish_after (action, duration, CRV_STATE_PLAYING);
}

static gint
execute_wait (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  CrvClockTime duration = 0;
  /* Required here, unlike in pause, so there is no test for the field's presence first. The
     pipeline is not looked up, so a wait does not depend on it. */
  if (!crv_validate_utils_get_clocktime (action->structure, "duration", &duration)) {
    execution_error (scenario, "wait: \"duration\" is no time");
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  /* CRV_STATE_VOID_PENDING makes timed_done skip the state change and only mark the action done. */
  return finish_after (action, duration, CRV_STATE_VOID_PENDING);
}

static gint
execute_eos (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  CrvElement *pipeline = pipeline_of (scenario, action);
  if (pipeline == NULL)
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED;
  /* Success means that the pipeline took the event. The action does not wait for the stream to
     end. */
  gboolean sent = crv_element_send_event (pipeline, crv_event_new_eos ());
  crv_object_unref (pipeline);
  if (!sent) {
    execution_error (scenario, "Could not send an EOS event to the pipeline");
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  return CRV_VALIDATE_EXECUTE_ACTION_OK;
}

/* The elements an action names: by "target-element-name" or by
 * "target-element-factory-name" (new references). */
static GList *
target_elements (CrvElement *pipeline, const CrvStructure *s)
{
  /* The name wins when both fields are given. The result is NULL when nothing matches or neither
     field is set, and on_each_target reports both cases. */
  const gchar *name = crv_structure_get_string (s, "target-element-name");
  const gchar *factory = crv_structure_get_string (s, "target-element-factory-name");
  GList *found = NULL;
  if (name) {
    /* The pipeline is compared separately because a lookup in a bin searches its children, not the
       bin itself. The extra reference lets the caller release the pipeline just like any other
       element in the list. */
    CrvElement *element = g_strcmp0 (name, CRV_OBJECT_NAME (pipeline)) == 0
        ? crv_object_ref (pipeline) : crv_bin_get_by_name (CRV_BIN (pipeline), name);
    if (element)
      found = g_list_prepend (found, element);
  } else if (factory) {
    CrvIterator *it = crv_bin_iterate_all_by_element_factory_name (CRV_BIN (pipeline), factory);
    GValue item = G_VALUE_INIT;
    while (crv_iterator_next (it, &item) == CRV_ITERATOR_OK) {
      /* The item drops its own reference when it is reset for the next round, so the list needs
         one of its own. */
      found = g_list_prepend (found, crv_object_ref (g_value_get_object (&item)));
      g_value_reset (&item);
    }
    g_value_unset (&item);
    crv_iterator_free (it);
  }
  /* Prepending and reversing once keeps the iterator's order without walking the list for each
     element. */
  return g_list_reverse (found);
}

/* Strings are copied as they are, not serialized, so that they can be compared and set literally.
   The caller frees the result, which is NULL for a NULL string. */
static gchar *
value_text (const GValue *value)
{
  return G_VALUE_HOLDS_STRING (value) ? g_value_dup_string (value) : crv_value_serialize (value);
}

/* For messages only; it must prefer the name over the factory just as target_elements does, or the
   report would blame the wrong field. */
static const gchar *
target_text (const CrvStructure *s)
{
  const gchar *name = crv_structure_get_string (s, "target-element-name");
  return name ? name : crv_structure_get_string (s, "target-element-factory-name");
}

/* A step reports its own failure and returns FALSE; on_each_target adds no message after that.
   Property and text are non-NULL when a step is called. */
typedef gboolean (*PropertyStep) (CrvValidateScenario *scenario, CrvElement *element, const gchar *property,
    const gchar *text);

static gint
on_each_target (CrvValidateScenario *scenario, CrvValidateAction *action, PropertyStep step)
{
  CrvElement *pipeline = pipeline_of (scenario, action);
  if (pipeline == NULL)
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED;
  const CrvStructure *s = action->structure;
  const gchar *property = crv_structure_get_string (s, "property-name");
  const GValue *value = crv_structure_get_value (s, "property-value");
  GList *elements = target_elements (pipeline, s);
  /* The elements carry their own references, so the pipeline is not needed past this point. */
  crv_object_unref (pipeline);
  if (elements == NULL) {
    execution_error (scenario, "%s: no element \"%s\" in the pipeline", action->type,
        target_text (s) ? target_text (s) : "(none given)");
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  /* The value is turned into text once, whatever type the scenario gave it, and each step then
     reads it as the type of the property at hand. */
  gchar *text = value ? value_text (value) : NULL;
  gboolean ok = property != NULL && text != NULL;
  if (!ok)
    execution_error (scenario, "%s needs property-name and property-value", action->type);
  /* Stops at the first failure. If the second of three matching elements fails, the first keeps
     its new value and the third is not touched. */
  for (GList *l = elements; l && ok; l = l->next)
    ok = step (scenario, l->data, property, text);
  g_free (text);
  /* Reached on failure as well, since the list is not empty even when a parameter is missing. */
  g_list_free_full (elements, crv_object_unref);
  return ok ? CRV_VALIDATE_EXECUTE_ACTION_OK : CRV_VALIDATE_EXECUTE_ACTION_ERROR;
}

static gboolean
set_one (CrvValidateScenario *scenario, CrvElement *element, const gchar *property, const gchar *text)
{
  if (crv_util_set_object_arg (G_OBJECT (element), property, text))
    return TRUE;
  execution_error (scenario, "Could not set %s.%s to \"%s\"", CRV_OBJECT_NAME (element), property, text);
  return FALSE;
}

static gboolean
check_one (CrvValidateScenario *scenario, CrvElement *element, const gchar *property, const gchar *text)
{
  GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (element), property);
  /* Tested first because g_object_get_property only logs a GLib warning for a property that is
     unknown or not readable, and the check would go on with an unset value. */
  if (pspec == NULL || !(pspec->flags & G_PARAM_READABLE)) {
    execution_error (scenario, "%s has no readable property \"%s\"", CRV_OBJECT_NAME (element), property);
    return FALSE;
  }
  GValue current = G_VALUE_INIT, expected = G_VALUE_INIT;
  g_value_init (&current, pspec->value_type);
  /* Both values take the property's declared type, so numbers are compared as numbers: for a
     double, "1.0" and "1.00" are equal though the texts differ. */
  g_value_init (&expected, pspec->value_type);
  g_object_get_property (G_OBJECT (element), property, &current);
  gboolean ok;
  /* String properties are compared with the text directly, without parsing it. A NULL string does
     not match even an empty text. For other types, text that cannot be parsed counts as a
     mismatch. */
  if (G_VALUE_HOLDS_STRING (&current))
    ok = g_strcmp0 (g_value_get_string (&current), text) == 0;
  else
    ok = crv_value_deserialize (&expected, text) && crv_value_compare (&current, &expected) == CRV_VALUE_EQUAL;
  if (!ok) {
    gchar *is = value_text (&current);
    execution_error (scenario, "%s.%s is \"%s\", expected \"%s\"", CRV_OBJECT_NAME (element), property,
        is ? is : "(NULL)", text);
    g_free (is);
  }
  g_value_unset (&current);
  g_value_unset (&expected);
  return ok;
}

static gint
execute_set_property (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  return on_each_target (scenario, action, set_one);
}

static gint
execute_check_property (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  return on_each_target (scenario, action, check_one);
}

/* A parameter list ends with a row whose name is NULL, so an action without parameters still needs
   this one row. */
#define NO_PARAMETERS { { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } } }

/* These rows are only handed over at registration; execute_seek does not read them. The defaults
   shown are coded there a second time, so both places must change together. */
static const CrvValidateActionParameter seek_parameters[] = {
  { "start", "The position to seek to", TRUE, "double (seconds), string (H:MM:SS.fraction) or guint64 (ns)",
    NULL, NULL, { NULL } },
  { "stop", "Where playback stops", FALSE, "double, string or guint64, as start", NULL, "none", { NULL } },
  { "rate", "The playback rate", FALSE, "double", NULL, "1.0", { NULL } },
  { "flags", "Seek flags joined by \"+\": flush, accurate, key-unit, segment, trickmode, snap-before, "
    "snap-after, trickmode-key-units, trickmode-no-audio", FALSE, "string", NULL, "flush+accurate", { NULL } },
  { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }
};

static const CrvValidateActionParameter duration_parameter[] = {
  { "duration", "How long", TRUE, "double (seconds), string (H:MM:SS.fraction) or guint64 (ns)", NULL, NULL,
    { NULL } },
  { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }
};

/* Separate from duration_parameter because here the duration is optional and 0 has a meaning of
   its own. */
static const CrvValidateActionParameter pause_parameters[] = {
  { "duration", "How long to stay paused before playing again; 0 stays paused", FALSE,
    "double (seconds), string (H:MM:SS.fraction) or guint64 (ns)", NULL, "0", { NULL } },
  { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }
};

static const CrvValidateActionParameter state_parameters[] = {
  { "state", "The state to set: null (asked of the program, which then ends the run), ready, paused or "
    "playing", TRUE, "string", NULL, NULL, { NULL } },
  { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }
};

/* Includes the closing row, so an array built from it must add nothing after it. */
#define PROPERTY_PARAMETERS(what) \
  { "target-element-name", "The name of the element", FALSE, "string", NULL, NULL, { NULL } }, \
  { "target-element-factory-name", "Every element of this factory (instead of a name)", FALSE, "string", NULL, \
    NULL, { NULL } }, \
  { "property-name", "The property", TRUE, "string", NULL, NULL, { NULL } }, \
  { "property-value", what, TRUE, "any, in the structure text form", NULL, NULL, { NULL } }, \
  { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }

static const CrvValidateActionParameter set_property_parameters[] = {
  PROPERTY_PARAMETERS ("The value to set")
};
static const CrvValidateActionParameter check_property_parameters[] = {
  PROPERTY_PARAMETERS ("The value the property must have")
};
static const CrvValidateActionParameter no_parameters[] = NO_PARAMETERS;

/* A new action needs its function, a terminated parameter list and a row here; the registration
   loop picks it up by the array's size. */
static const struct {
  const gchar *name;
  CrvValidateExecuteAction function;
  const CrvValidateActionParameter *parameters;
  const gchar *description;
  CrvValidateActionTypeFlags flags;
} core_actions[] = {
  { "seek", execute_seek, seek_parameters, "Seeks the pipeline; a flushing seek is done once the pipeline "
    "has prerolled again.", CRV_VALIDATE_ACTION_TYPE_NONE },
  { "pause", execute_pause, pause_parameters, "Sets the pipeline to PAUSED, and back to PLAYING after the "
    "duration when one is given.", CRV_VALIDATE_ACTION_TYPE_NONE },
  { "play", execute_play, no_parameters, "Sets the pipeline to PLAYING.", CRV_VALIDATE_ACTION_TYPE_NONE },
  { "stop", execute_stop, no_parameters, "Asks the program for the NULL state, which ends the run.",
    CRV_VALIDATE_ACTION_TYPE_NONE },
  { "eos", execute_eos, no_parameters, "Sends an end of stream event to the pipeline.",
    CRV_VALIDATE_ACTION_TYPE_NONE },
  { "wait", execute_wait, duration_parameter, "Waits for the duration before the next action.",
    CRV_VALIDATE_ACTION_TYPE_NONE },
  { "set-state", execute_set_state, state_parameters, "Sets the pipeline's state; null is a request to the "
    "program, never a state change that could hang.", CRV_VALIDATE_ACTION_TYPE_NONE },
  { "set-property", execute_set_property, set_property_parameters, "Sets a property of an element of the "
    "pipeline.", CRV_VALIDATE_ACTION_TYPE_CONFIG },
  { "check-property", execute_check_property, check_property_parameters, "Checks that a property of an "
    "element has the value given; a different value is reported.", CRV_VALIDATE_ACTION_TYPE_CONFIG },
};

void
_crv_validate_register_core_actions (void)
{
  for (guint i = 0; i < G_N_ELEMENTS (core_actions); i++)
    crv_validate_register_action_type (core_actions[i].name, "core", core_actions[i].function,
        core_actions[i].parameters, core_actions[i].description, core_actions[i].flags);
}
