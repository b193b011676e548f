/* The bus handler of crv-validate-1.0 (the bus's "message" signal, on the
 * main loop). */
#include "crv-validate.h"

/* Works on the shared validate_run.pipeline, so that pipeline must be set before messages arrive. */
static void
dump (const gchar *name)
{
  crv_debug_bin_to_dot_file_with_ts (CRV_BIN (validate_run.pipeline), CRV_DEBUG_GRAPH_SHOW_ALL, name);
}

/* The source, the parsed error and the debug text are each allowed to be absent. The path, the
   error and the debug text are owned here and freed at the end. */
static void
on_warning (CrvMessage *message)
{
  GError *error = NULL;
  gchar *debug = NULL;
  CrvObject *src = CRV_MESSAGE_SRC (message);
  gchar *path = src ? crv_object_get_path_string (src) : NULL;
  dump ("crv-validate.warning");
  crv_message_parse_warning (message, &error, &debug);
  crv_validate_printf (NULL, "WARNING: from element %s: %s\n", path ? path : "(NULL)",
      error ? error->message : "(NULL)");
  if (debug)
    crv_validate_printf (NULL, "Additional debug info:\n%s\n", debug);
  g_clear_error (&error);
  g_free (debug);
  g_free (path);
}

/* Decides which state the end of buffering should lead to. The answer is PLAYING unless the
   monitor handles states, is a bin monitor and has a scenario; then the scenario's own target
   counts. */
static CrvState
buffering_target (CrvValidateMonitor *monitor)
{
  gboolean handles_states = FALSE;
  g_object_get (monitor, "handles-states", &handles_states, NULL);
  if (!handles_states || !CRV_IS_VALIDATE_BIN_MONITOR (monitor))
    return CRV_STATE_PLAYING;
  CrvValidateScenario *scenario = crv_validate_bin_monitor_get_scenario (CRV_VALIDATE_BIN_MONITOR (monitor));
  if (scenario == NULL)
    return CRV_STATE_PLAYING;
  CrvState target = crv_validate_scenario_get_target_state (scenario);
  g_object_unref (scenario);
  return target;
}

/* Pauses on the first level below 100 and resumes at 100, with validate_run.buffering remembering
   the pause between messages. For 40, 70, 100 the first pauses, the second changes nothing and the
   third may resume. A 100 without an earlier pause is ignored. */
static void
on_buffering (CrvMessage *message, CrvValidateMonitor *monitor)
{
  CrvState target = buffering_target (monitor);
  gint percent = 0;
  CrvBufferingMode mode = CRV_BUFFERING_STREAM;
  if (!validate_run.buffering)
    crv_validate_printf (NULL, "\n");
  crv_message_parse_buffering (message, &percent);
  crv_message_parse_buffering_stats (message, &mode, NULL, NULL, NULL);
  /* In live mode neither the pipeline state nor the flag is touched. */
  if (mode == CRV_BUFFERING_LIVE)
    return;
  if (percent == 100) {
    if (validate_run.buffering) {
      validate_run.buffering = FALSE;
      /* When a scenario wants another state, such as PAUSED, the flag is cleared but the pipeline
         is left for the scenario to move. */
      if (target == CRV_STATE_PLAYING)
        crv_element_set_state (validate_run.pipeline, CRV_STATE_PLAYING);
    }
  } else if (!validate_run.buffering) {
    crv_element_set_state (validate_run.pipeline, CRV_STATE_PAUSED);
    validate_run.buffering = TRUE;
  }
}

static void
on_state_changed (CrvMessage *message)
{
  /* State messages from elements inside the pipeline arrive here too. Without this test each of
     them would write a graph of its own. */
  if (CRV_MESSAGE_SRC (message) != CRV_OBJECT (validate_run.pipeline))
    return;
  CrvState old_state, new_state, pending;
  crv_message_parse_state_changed (message, &old_state, &new_state, &pending);
  crv_debug_log (CRV_CAT_DEFAULT, CRV_LEVEL_DEBUG, __FILE__, G_STRFUNC, __LINE__, NULL,
      "State changed (old: %s, new: %s, pending: %s)", crv_state_get_name (old_state),
      crv_state_get_name (new_state), crv_state_get_name (pending));
  /* The old and new state names go into the graph's name, which tells the dumps of different
     transitions apart. */
  gchar *name = g_strdup_printf ("crv-validate.%s_%s", crv_state_get_name (old_state),
      crv_state_get_name (new_state));
  dump (name);
  g_free (name);
}

/* Runs on the main loop, so quitting data->loop ends the program's wait. The pipeline and the
   buffering flag come from the shared validate_run, while the loop and monitor come with the data. */
void
bus_callback (CrvBus *bus, CrvMessage *message, BusCallbackData *data)
{
  (void) bus;
  switch (CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_ERROR:
      /* The graph is saved before the shared end-of-run code below, so it shows the pipeline as it
         was when the error was handled. */
      dump ("crv-validate.error");
      /* fall through */
    case CRV_MESSAGE_EOS:
      /* With a scenario or a test file, the scenario ends the run. */
      if (g_getenv ("CRV_VALIDATE_SCENARIO") == NULL && !validate_run.is_test_file)
        g_main_loop_quit (data->loop);
      break;
    case CRV_MESSAGE_WARNING:
      on_warning (message);
      break;
    case CRV_MESSAGE_BUFFERING:
      on_buffering (message, data->monitor);
      break;
    case CRV_MESSAGE_STATE_CHANGED:
      on_state_changed (message);
      break;
    case CRV_MESSAGE_LATENCY:
      crv_bin_recalculate_latency (CRV_BIN (validate_run.pipeline));
      break;
    case CRV_MESSAGE_REQUEST_STATE: {
      CrvState state = CRV_STATE_VOID_PENDING;
      crv_message_parse_request_state (message, &state);
      /* Only a scenario asking for the NULL state ends the run. Requests from other sources or for
         other states are ignored. */
      if (CRV_IS_VALIDATE_SCENARIO (CRV_MESSAGE_SRC (message)) && state == CRV_STATE_NULL) {
        crv_validate_printf (CRV_MESSAGE_SRC (message), "State change request NULL, quitting mainloop\n");
        g_main_loop_quit (data->loop);
      }
      break;
    }
    default:
      break;
  }
}
