/* Scenarios: the actions that drive one pipeline, run on the main context
 * where the scenario was made, timed by playback time or one after
 * another. An end of stream or an error ends the run: the actions not
 * executed are reported and the scenario asks for the NULL state. */
#include "validate-private.h"

#include <string.h>

/* Builds a scenario for one pipeline from the items of CRV_VALIDATE_SCENARIO and from the test
   file, if there is one, and then runs it from a timer. Config items act during loading; other
   actions are queued. tick runs the head of the queue once ready_for agrees, and an action that
   returns ASYNC becomes current and blocks the queue until it is set done or its seek prerolls.
   Messages may arrive on any thread, so they only set an atomic flag and queue an event for the
   scenario's context. end_run reports what is left and requests NULL. */
#define TICK_MS 10
/* A flushing seek that has not prerolled again by then never will, and
 * the run ends. */
#define SEEK_TIME_LIMIT (10 * G_TIME_SPAN_SECOND)

struct _CrvValidateScenario {
  CrvObject parent;
  /* Weak, so the scenario never keeps its pipeline alive; each user takes a strong reference for
     as long as it needs one. */
  GWeakRef pipeline;
  GMainContext *context;
  GSource *timer;
  /* main context only */
  GQueue actions;              /* CrvValidateAction *, not yet run */
  /* Owns the reference that the queue held before. While it is set, tick starts nothing else. */
  CrvValidateAction *current;  /* an action that returned ASYNC */
  gboolean ended;
  gchar *seeking;              /* set while a flushing seek waits for its preroll */
  gint64 seek_deadline;        /* monotonic time */
  CrvStructure *description;
  gboolean handles_states;
  /* from any thread */
  gint prerolled;
  /* A CrvState kept as gint for the atomic calls. */
  gint target_state;
};

typedef struct {
  CrvObjectClass parent_class;
} CrvValidateScenarioClass;

static void reporter_init (CrvValidateReporterInterface *iface);

G_DEFINE_TYPE_WITH_CODE (CrvValidateScenario, crv_validate_scenario, CRV_TYPE_OBJECT,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_VALIDATE_REPORTER, reporter_init))

static CrvElement *
scenario_reporter_get_pipeline (CrvValidateReporter *reporter)
{
  return crv_validate_scenario_get_pipeline (CRV_VALIDATE_SCENARIO (reporter));
}

static void
reporter_init (CrvValidateReporterInterface *iface)
{
  iface->get_pipeline = scenario_reporter_get_pipeline;
}

static void
stop_timer (CrvValidateScenario *scenario)
{
  /* Destroying detaches the source from its context, and the unref drops the scenario's own
     reference; both are needed. Clearing the pointer makes a second call harmless. */
  if (scenario->timer) {
    g_source_destroy (scenario->timer);
    g_clear_pointer (&scenario->timer, g_source_unref);
  }
}

static void
scenario_dispose (GObject *object)
{
  CrvValidateScenario *scenario = CRV_VALIDATE_SCENARIO (object);
  /* The timer's callback holds a bare pointer to the scenario, so it must be gone before the
     scenario is. Dispose can run more than once, and each step here leaves NULL or an empty queue
     behind. */
  stop_timer (scenario);
  g_queue_clear_full (&scenario->actions, (GDestroyNotify) crv_validate_action_unref);
  g_clear_pointer (&scenario->current, crv_validate_action_unref);
  G_OBJECT_CLASS (crv_validate_scenario_parent_class)->dispose (object);
}

static void
scenario_finalize (GObject *object)
{
  CrvValidateScenario *scenario = CRV_VALIDATE_SCENARIO (object);
  g_weak_ref_clear (&scenario->pipeline);
  g_clear_pointer (&scenario->context, g_main_context_unref);
  g_clear_pointer (&scenario->description, crv_structure_free);
  g_free (scenario->seeking);
  G_OBJECT_CLASS (crv_validate_scenario_parent_class)->finalize (object);
}

static void
crv_validate_scenario_class_init (CrvValidateScenarioClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->dispose = scenario_dispose;
  object_class->finalize = scenario_finalize;
}

static void
crv_validate_scenario_init (CrvValidateScenario *scenario)
{
  g_weak_ref_init (&scenario->pipeline, NULL);
  g_queue_init (&scenario->actions);
  scenario->target_state = CRV_STATE_PLAYING;
}

CrvElement *
crv_validate_scenario_get_pipeline (CrvValidateScenario *scenario)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_SCENARIO (scenario), NULL);
  /* Gives the caller a new reference to drop, or NULL once the pipeline is gone. */
  return g_weak_ref_get (&scenario->pipeline);
}

CrvState
crv_validate_scenario_get_target_state (CrvValidateScenario *scenario)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_SCENARIO (scenario), CRV_STATE_VOID_PENDING);
  return (CrvState) g_atomic_int_get (&scenario->target_state);
}

void
_crv_validate_scenario_set_target_state (CrvValidateScenario *scenario, CrvState state)
{
  g_atomic_int_set (&scenario->target_state, state);
}

const CrvStructure *
crv_validate_scenario_get_description (CrvValidateScenario *scenario)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_SCENARIO (scenario), NULL);
  return scenario->description;
}

gboolean
crv_validate_scenario_handles_states (CrvValidateScenario *scenario)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_SCENARIO (scenario), FALSE);
  return scenario->handles_states;
}

/* ---- building ---------------------------------------------------------------- */

static CrvValidateAction *
make_action (CrvValidateScenario *scenario, CrvStructure *structure, const gchar *origin)
{
  const gchar *type_name = crv_structure_get_name (structure);
  CrvValidateActionType *type = crv_validate_get_action_type (type_name);
  /* The code after this and the next check relies on crv_validate_abort not returning: it goes on
     to use type and the checked structure. */
  if (type == NULL)
    crv_validate_abort ("Unknown action type \"%s\" in %s", type_name, origin);
  GError *error = NULL;
  if (!_crv_validate_action_type_check (type, structure, &error))
    crv_validate_abort ("Invalid action in %s: %s", origin, error->message);
  return _crv_validate_action_new (scenario, type, structure, origin);
}

static gint run_action (CrvValidateScenario *scenario, CrvValidateAction *action);

/* Config scenarios act at once, on the pipeline as it is now. */
static void
run_config (CrvValidateScenario *scenario, GList *structures, const gchar *path)
{
  for (GList *l = structures; l; l = l->next) {
    CrvValidateAction *action = make_action (scenario, crv_structure_copy (l->data), path);
    /* Mixing is refused: the other actions may need to wait for a time or a preroll, and here
       nothing waits. */
    if (!_crv_validate_action_type_is_config (_crv_validate_action_get_action_type (action)))
      crv_validate_abort ("Action \"%s\" of config scenario %s is no config action", action->type, path);
    /* The return value is not looked at, so a config action cannot hold back the ones after it. */
    run_action (scenario, action);
    crv_validate_action_unref (action);
  }
}

static void
add_actions (CrvValidateScenario *scenario, GList *structures, const gchar *origin)
{
  /* Copies are queued because load_item frees its list afterwards, while the test file's list
     stays with its owner and can serve another pipeline. */
  for (GList *l = structures; l; l = l->next)
    g_queue_push_tail (&scenario->actions, make_action (scenario, crv_structure_copy (l->data), origin));
}

static void
take_description (CrvValidateScenario *scenario, const CrvStructure *description)
{
  /* With several scenarios, the first description is the one kept, but handles-states holds as
     soon as one of them sets it. */
  if (scenario->description == NULL)
    scenario->description = crv_structure_copy (description);
  gboolean handles = FALSE;
  if (crv_structure_get_boolean (description, "handles-states", &handles) && handles)
    scenario->handles_states = TRUE;
}

/* One item of CRV_VALIDATE_SCENARIO: "name" or "name->glob" (the glob
 * matches the pipeline's name). Returns the scenario's name, or NULL when
 * the item is not for this pipeline. */
static gchar *
load_item (CrvValidateScenario *scenario, const gchar *item, const gchar *pipeline_name)
{
  gchar **parts = g_strsplit (item, "->", 2);
  gchar *name = g_strstrip (parts[0]);
  /* With "seek->play*", a pipeline named play0 loads the scenario and one named main skips it. An
     item without "->" applies to each pipeline. */
  if (parts[1] && !g_pattern_match_simple (g_strstrip (parts[1]), pipeline_name)) {
    g_strfreev (parts);
    return NULL;
  }
  gchar *path = _crv_validate_scenario_find_file (name);
  if (path == NULL) {
    gchar **folders = _crv_validate_scenario_search_path ();
    gchar *where = g_strjoinv (", ", folders);
    crv_validate_abort ("Could not find scenario \"%s\" (searched: %s)", name, where);
  }
  GError *error = NULL;
  GList *structures = crv_validate_utils_structs_parse_from_filename (path, &error, NULL);
  if (error)
    crv_validate_abort ("Could not load scenario %s: %s", path, error->message);
  if (structures == NULL || !crv_structure_has_name (structures->data, "description"))
    crv_validate_abort ("Scenario %s does not begin with a description line", path);
  gboolean is_config = FALSE;
  crv_structure_get_boolean (structures->data, "is-config", &is_config);
  /* A config scenario's description is not taken over, so a handles-states field in it has no
     effect. */
  if (is_config) {
    run_config (scenario, structures->next, path);
  } else {
    take_description (scenario, structures->data);
    add_actions (scenario, structures->next, path);
  }
  crv_validate_utils_structs_free (structures);
  g_free (path);
  /* name points into parts, so it is copied before parts is freed. */
  gchar *ret = g_strdup (name);
  g_strfreev (parts);
  return ret;
}

static gboolean tick (gpointer data);
static void check_seek_time (CrvValidateScenario *scenario);

/* Returns a full reference that the caller owns. Call it on the thread whose default main context
   is to run the actions. */
CrvValidateScenario *
_crv_validate_scenario_new_for_pipeline (CrvElement *pipeline, CrvValidateRunner *runner)
{
  CrvValidateScenario *scenario = g_object_new (CRV_TYPE_VALIDATE_SCENARIO, NULL);
  g_object_ref_sink (scenario);
  /* Pipeline, context and runner are set before the items are loaded, because load_item already
     runs config actions, and those may report or ask for the pipeline. */
  g_weak_ref_set (&scenario->pipeline, pipeline);
  scenario->context = g_main_context_ref_thread_default ();
  crv_validate_reporter_set_runner (CRV_VALIDATE_REPORTER (scenario), runner);

  GPtrArray *names = g_ptr_array_new_with_free_func (g_free);
  const gchar *env = g_getenv ("CRV_VALIDATE_SCENARIO");
  /* config actions may report while the scenario is being made */
  crv_validate_reporter_set_name (CRV_VALIDATE_REPORTER (scenario), env ? env : "(none)");
  gchar **items = g_strsplit (env ? env : "", G_SEARCHPATH_SEPARATOR_S, -1);
  for (guint i = 0; items[i]; i++) {
    if (*g_strstrip (items[i]) == '\0')
      continue;
    gchar *name = load_item (scenario, items[i], CRV_OBJECT_NAME (pipeline));
    if (name)
      g_ptr_array_add (names, name);
  }
  g_strfreev (items);
  /* The test file's actions go behind those of the environment's scenarios, and its description
     counts only if none came before. */
  if (crv_validate_has_test_file ()) {
    take_description (scenario, _crv_validate_test_file_get_meta ());
    add_actions (scenario, _crv_validate_test_file_get_actions (), _crv_validate_test_file_get_path ());
    g_ptr_array_add (names, g_path_get_basename (_crv_validate_test_file_get_path ()));
  }
  g_ptr_array_add (names, NULL);
  /* The closing NULL is part of len, so more than 1 means at least one name. Items "a" and "b"
     that both apply give "a:b". */
  gchar *name = names->len > 1 ? g_strjoinv (":", (gchar **) names->pdata) : g_strdup ("(none)");
  crv_object_set_name (CRV_OBJECT (scenario), name);
  crv_validate_reporter_set_name (CRV_VALIDATE_REPORTER (scenario), name);
  g_free (name);
  g_ptr_array_unref (names);
  if (scenario->handles_states)
    scenario->target_state = CRV_STATE_NULL;

  scenario->timer = g_timeout_source_new (TICK_MS);
  /* No reference is taken for the callback, so a running timer does not keep the scenario alive;
     scenario_dispose stops it instead. */
  g_source_set_callback (scenario->timer, tick, scenario, NULL);
  g_source_attach (scenario->timer, scenario->context);
  return scenario;
}

/* ---- running ------------------------------------------------------------------- */

static gint
run_action (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  gchar *text = crv_structure_to_string (action->structure);
  crv_validate_printf (NULL, "Executing %s\n", text);
  g_free (text);
  /* Passes on the action function's return value, which tells tick whether the action is finished,
     goes on later or has failed. */
  return _crv_validate_action_type_get_function (_crv_validate_action_get_action_type (action)) (scenario, action);
}

static gchar *
remaining_names (CrvValidateScenario *scenario)
{
  GString *names = g_string_new (NULL);
  /* The current action comes first, as it was started before the ones still queued. */
  if (scenario->current)
    g_string_append (names, scenario->current->name);
  for (GList *l = scenario->actions.head; l; l = l->next)
    g_string_append_printf (names, "%s%s", names->len ? ", " : "", ((CrvValidateAction *) l->data)->name);
  return g_string_free (names, FALSE);
}

/* Also the last step of end_run. The target state and the ended flag are set even when the
   pipeline is already gone. */
void
_crv_validate_scenario_request_null (CrvValidateScenario *scenario)
{
  CrvElement *pipeline = crv_validate_scenario_get_pipeline (scenario);
  _crv_validate_scenario_set_target_state (scenario, CRV_STATE_NULL);
  /* the program ends the run on this request: nothing more runs */
  scenario->ended = TRUE;
  if (pipeline == NULL)
    return;
  crv_element_post_message (pipeline, crv_message_new_request_state (CRV_OBJECT (scenario), CRV_STATE_NULL));
  crv_object_unref (pipeline);
}

static void
end_run (CrvValidateScenario *scenario, const gchar *why)
{
  /* Only the first ending counts: an error after an end of stream adds no second report, and
     neither does an end that follows a request for NULL. */
  if (scenario->ended)
    return;
  stop_timer (scenario);
  /* An action still going on counts as not executed: two queued and one current make 3. */
  guint left = g_queue_get_length (&scenario->actions) + (scenario->current ? 1 : 0);
  if (left > 0) {
    gchar *names = remaining_names (scenario);
    crv_validate_report (CRV_VALIDATE_REPORTER (scenario), CRV_VALIDATE_ISSUE_SCENARIO_NOT_ENDED,
        "%s came with %u action%s not executed: %s", why, left, left == 1 ? "" : "s", names);
    g_free (names);
  }
  _crv_validate_scenario_request_null (scenario);
}

/* Ready once the pipeline has prerolled, or at once when the scenario
 * sets the states itself. */
static gboolean
ready_for (CrvValidateScenario *scenario, CrvValidateAction *action, CrvElement *pipeline)
{
  CrvClockTime when = _crv_validate_action_get_playback_time (action);
  if (when == CRV_CLOCK_TIME_NONE)
    return scenario->handles_states || g_atomic_int_get (&scenario->prerolled);
  /* A timed action waits for the preroll even when the scenario handles the states, since it needs
     a position to compare with. */
  if (!g_atomic_int_get (&scenario->prerolled))
    return FALSE;
  gint64 position = -1;
  /* An action at 2 s stays queued at 1.99 s and runs on the first tick that sees 2 s or more. A
     failed query just means another try at the next tick. */
  return crv_element_query_position (pipeline, CRV_FORMAT_TIME, &position) && position >= 0
      && (CrvClockTime) position >= when;
}

static void
print_position (CrvValidateScenario *scenario, CrvElement *pipeline)
{
  CrvValidateMonitor *monitor = g_object_get_data (G_OBJECT (pipeline), "validate-monitor");
  /* Printed only when the pipeline's monitor asks for positions, and not before there has been a
     preroll. */
  if (monitor == NULL || !(_crv_validate_monitor_get_verbosity (monitor) & CRV_VALIDATE_VERBOSITY_POSITION)
      || !g_atomic_int_get (&scenario->prerolled))
    return;
  gint64 position = -1, duration = -1;
  crv_element_query_position (pipeline, CRV_FORMAT_TIME, &position);
  crv_element_query_duration (pipeline, CRV_FORMAT_TIME, &duration);
  crv_validate_printf (NULL, "<position: %" CRV_TIME_FORMAT " duration: %" CRV_TIME_FORMAT " />\n",
      CRV_TIME_ARGS ((CrvClockTime) position), CRV_TIME_ARGS ((CrvClockTime) duration));
}

/* Runs what is due; one action that goes on later holds the rest. */
static gboolean
tick (gpointer data)
{
  CrvValidateScenario *scenario = data;
  /* This reference is held to the end of the tick, so an action cannot take the pipeline away
     under the loop. */
  CrvElement *pipeline = crv_validate_scenario_get_pipeline (scenario);
  if (pipeline == NULL) {
    g_clear_pointer (&scenario->timer, g_source_unref);
    return G_SOURCE_REMOVE;
  }
  print_position (scenario, pipeline);
  /* Comes before the loop because it may end the run, and the loop must then see ended. */
  check_seek_time (scenario);
  /* Actions that are due run back to back in one tick. Only the head is looked at, so an action
     waiting for its time also holds back later ones with an earlier time. */
  while (!scenario->ended && scenario->current == NULL && !g_queue_is_empty (&scenario->actions)) {
    CrvValidateAction *action = g_queue_peek_head (&scenario->actions);
    if (!ready_for (scenario, action, pipeline))
      break;
    g_queue_pop_head (&scenario->actions);
    gint ret = run_action (scenario, action);
    /* The reference popped from the queue moves to current here; in the other cases it is dropped
       below. */
    if (ret == CRV_VALIDATE_EXECUTE_ACTION_ASYNC) {
      scenario->current = action;
      break;
    }
    crv_validate_action_unref (action);
    if (ret == CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED) {
      /* the pipeline is gone: nothing more can run */
      g_queue_clear_full (&scenario->actions, (GDestroyNotify) crv_validate_action_unref);
      break;
    }
  }
  /* A scenario that handles the states starts with NULL as its target, so once its queue is empty
     it ends here unless an action has set PLAYING. With PLAYING as the target, the end is left to
     an end of stream or an error. */
  if (!scenario->ended && scenario->current == NULL && g_queue_is_empty (&scenario->actions)
      && crv_validate_scenario_get_target_state (scenario) != CRV_STATE_PLAYING
      && (scenario->handles_states || g_atomic_int_get (&scenario->prerolled))) {
    /* nothing will move the pipeline on: the run would never end */
    crv_validate_printf (scenario, "All actions done, the pipeline is left in %s: ending the run",
        crv_state_get_name (crv_validate_scenario_get_target_state (scenario)));
    end_run (scenario, "The end of the actions");
  }
  crv_object_unref (pipeline);
  /* Also right after end_run has destroyed the timer: GLib does not bring a destroyed source back. */
  return G_SOURCE_CONTINUE;
}

/* Always from the scenario's loop, never inside the call that posted or
 * finished: an action may change states, which must not nest. */
static void
run_later (CrvValidateScenario *scenario, GSourceFunc func, gpointer data, GDestroyNotify notify)
{
  GSource *source = g_idle_source_new ();
  g_source_set_callback (source, func, data, notify);
  g_source_attach (source, scenario->context);
  g_source_unref (source);
}

static gboolean
finish_current (gpointer data)
{
  CrvValidateAction *action = data;
  CrvValidateScenario *scenario = crv_validate_action_get_scenario (action);
  /* The action may already have been let go by a finished seek, a time limit or an earlier call.
     Comparing with current makes a late call do nothing instead of releasing the next action. */
  if (scenario && scenario->current == action) {
    scenario->current = NULL;
    crv_validate_action_unref (action);
  }
  g_clear_object (&scenario);
  return G_SOURCE_REMOVE;
}

/* May be called before the action's function has returned ASYNC: the idle source runs only after
   tick has stored the action as current. */
void
crv_validate_action_set_done (CrvValidateAction *action)
{
  CrvValidateScenario *scenario = crv_validate_action_get_scenario (action);
  if (scenario == NULL)
    return;
  /* The queued source holds its own reference, so the action outlives the wait even if the
     scenario lets go of it. */
  run_later (scenario, finish_current, crv_validate_action_ref (action), (GDestroyNotify) crv_validate_action_unref);
  g_object_unref (scenario);
}

/* Starts the wait for a preroll. A further seek replaces the name and starts the time limit again. */
void
_crv_validate_scenario_seek_sent (CrvValidateScenario *scenario)
{
  g_free (scenario->seeking);
  scenario->seeking = g_strdup (scenario->current ? scenario->current->name : "seek");
  /* Both values are in microseconds, so the limit adds 10,000,000. The monotonic clock is not
     moved by changes to the system time. */
  scenario->seek_deadline = g_get_monotonic_time () + SEEK_TIME_LIMIT;
}

static void
check_seek_time (CrvValidateScenario *scenario)
{
  /* Without a current action nothing is held up by the seek, so no limit applies. */
  if (scenario->seeking == NULL || scenario->current == NULL || g_get_monotonic_time () < scenario->seek_deadline)
    return;
  crv_validate_report (CRV_VALIDATE_REPORTER (scenario), CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR,
      "%s: the pipeline did not preroll again within %d s of the seek", scenario->seeking,
      (gint) (SEEK_TIME_LIMIT / G_TIME_SPAN_SECOND));
  g_clear_pointer (&scenario->seeking, g_free);
  /* Released before end_run, so that the seek just reported is not listed again among the actions
     not executed. */
  g_clear_pointer (&scenario->current, crv_validate_action_unref);
  /* a pipeline that cannot preroll would hold the run for ever */
  end_run (scenario, "A seek that did not complete");
}

typedef struct {
  CrvValidateScenario *scenario;
  CrvMessageType type;
} Event;

static void
event_free (gpointer data)
{
  Event *event = data;
  /* The event's reference keeps the scenario alive until the event has been handled or dropped
     with its source. */
  g_object_unref (event->scenario);
  g_free (event);
}

static gboolean
on_event (gpointer data)
{
  Event *event = data;
  CrvValidateScenario *scenario = event->scenario;
  switch (event->type) {
    case CRV_MESSAGE_ASYNC_DONE:
      /* Without a pending seek, as at the first preroll, an asynchronous action stays current
         until it is set done. */
      if (scenario->seeking && scenario->current) {
        g_clear_pointer (&scenario->seeking, g_free);
        CrvValidateAction *done = scenario->current;
        scenario->current = NULL;
        crv_validate_action_unref (done);
      }
      /* what is due runs now, before an end of stream queued behind */
      if (scenario->timer)
        tick (scenario);
      break;
    case CRV_MESSAGE_EOS:
      /* Queued behind earlier events in the same context, so a preroll that was posted first is
         handled first. */
      end_run (scenario, "The end of stream");
      break;
    case CRV_MESSAGE_ERROR:
      end_run (scenario, "An error");
      break;
    default:
      break;
  }
  return G_SOURCE_REMOVE;
}

/* May run on whichever thread posts the message. It touches only the atomic prerolled flag and
   leaves the rest to on_event. */
void
_crv_validate_scenario_handle_message (CrvValidateScenario *scenario, CrvMessage *message)
{
  CrvElement *pipeline = crv_validate_scenario_get_pipeline (scenario);
  /* Only the comparison is needed later, so the reference is dropped at once. */
  gboolean from_pipeline = pipeline && CRV_MESSAGE_SRC (message) == CRV_OBJECT (pipeline);
  g_clear_pointer (&pipeline, crv_object_unref);
  CrvMessageType type = CRV_MESSAGE_TYPE (message);
  if (type == CRV_MESSAGE_STATE_CHANGED && from_pipeline) {
    CrvState old_state, new_state, pending;
    crv_message_parse_state_changed (message, &old_state, &new_state, &pending);
    /* Only the first arrival in PAUSED or above stands in for a preroll. Later state changes are
       ignored, so a pending seek is completed only by a real ASYNC_DONE. */
    if (new_state < CRV_STATE_PAUSED || g_atomic_int_get (&scenario->prerolled))
      return;
    /* a live pipeline gets there without an ASYNC_DONE */
    type = CRV_MESSAGE_ASYNC_DONE;
  }
  /* An end of stream or an error counts whatever its source; ASYNC_DONE counts only from the
     pipeline, as one from a child says nothing about the whole. */
  if (!(type == CRV_MESSAGE_EOS || type == CRV_MESSAGE_ERROR || (type == CRV_MESSAGE_ASYNC_DONE && from_pipeline)))
    return;
  if (type == CRV_MESSAGE_ASYNC_DONE)
    g_atomic_int_set (&scenario->prerolled, TRUE);
  Event *event = g_new0 (Event, 1);
  event->scenario = g_object_ref (scenario);
  event->type = type;
  run_later (scenario, on_event, event, event_free);
}
