/* The pipeline's bus messages and the position printer. */
#include "mox-launcher.h"

#include <corvane/validate/validate.h>

/* Reacts to what the pipeline reports while it runs and prints how far it has got. on_bus_message,
   connected by prepare_run, writes a graph dump on errors, warnings, end of stream and the
   pipeline's own state changes. It quits the application on an error, at end of stream unless
   ignore_eos is set, and when a validate scenario asks for the NULL state; only the error sets
   exit_code. print_position works apart from the bus, as a source that keeps repeating. */
static void
dump (CrvElement *pipeline, const gchar *name)
{
  crv_debug_bin_to_dot_file_with_ts (CRV_BIN (pipeline), CRV_DEBUG_GRAPH_SHOW_ALL, name);
}

void
on_bus_message (CrvBus *bus, CrvMessage *message, GApplication *application)
{
  MOXLauncherPrivate *priv = MOX_LAUNCHER (application)->priv;
  CrvElement *pipeline = CRV_ELEMENT (priv->pipeline);
  if (pipeline == NULL)
    return;
  switch (CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_ERROR: {
      GError *error = NULL;
      gchar *debug = NULL;
      crv_message_parse_error (message, &error, &debug);
      dump (pipeline, "mox-launch-error");
      print_error ("ERROR from element %s: %s\n",
          CRV_MESSAGE_SRC (message) ? CRV_OBJECT_NAME (CRV_MESSAGE_SRC (message)) : "unknown",
          error ? error->message : "");
      print_error ("Debugging info: %s\n", debug ? debug : "none");
      g_clear_error (&error);
      g_free (debug);
      priv->exit_code = 1;
      g_application_quit (application);
      break;
    }
    case CRV_MESSAGE_EOS:
      dump (pipeline, "mox-launch.eos");
      if (!priv->options.ignore_eos) {
        print_ok ("\nDone\n");
        g_application_quit (application);
      }
      break;
    case CRV_MESSAGE_WARNING:
      dump (pipeline, "mox-launch.warning");
      break;
    case CRV_MESSAGE_STATE_CHANGED: {
      /* Elements inside the pipeline post this message too; without the test there would be a dump
         for each of their changes as well. */
      if (CRV_MESSAGE_SRC (message) != CRV_OBJECT (pipeline))
        break;
      CrvState old_state, new_state;
      crv_message_parse_state_changed (message, &old_state, &new_state, NULL);
      gchar *name = g_strdup_printf ("mox-launch.%s_%s", crv_state_get_name (old_state),
          crv_state_get_name (new_state));
      dump (pipeline, name);
      g_free (name);
      break;
    }
    case CRV_MESSAGE_REQUEST_STATE: {
      CrvState state;
      crv_message_parse_request_state (message, &state);
      if (CRV_IS_VALIDATE_SCENARIO (CRV_MESSAGE_SRC (message)) && state == CRV_STATE_NULL) {
        crv_validate_printf (CRV_MESSAGE_SRC (message), "State change request NULL, quitting application\n");
        g_application_quit (application);
      }
      break;
    }
    default:
      break;
  }
}

static void
append_time (GString *out, const gchar *label, CrvClockTime time)
{
  /* An unset time is shown as 99:99:99.999999999, a value no real minute or second can reach. */
  gboolean none = time == CRV_CLOCK_TIME_NONE;
  g_string_append_printf (out, "%s%u:%02u:%02u.%09u", label,
      none ? 99u : (guint) (time / (CRV_SECOND * 3600)), none ? 99u : (guint) ((time / (CRV_SECOND * 60)) % 60),
      none ? 99u : (guint) ((time / CRV_SECOND) % 60), none ? 999999999u : (guint) (time % CRV_SECOND));
}

gboolean
print_position (gpointer pipeline)
{
  gint64 position = 0, duration = -1;
  if (!crv_element_query_position (CRV_ELEMENT (pipeline), CRV_FORMAT_TIME, &position))
    position = 0;
  /* An unknown duration becomes -1, which the unsigned cast turns into the unset clock time, while
     an unknown position counts as zero. */
  if (!crv_element_query_duration (CRV_ELEMENT (pipeline), CRV_FORMAT_TIME, &duration))
    duration = -1;
  GString *line = g_string_new (NULL);
  append_time (line, "<position: ", (CrvClockTime) position);
  append_time (line, " duration: ", (CrvClockTime) duration);
  /* The carriage return without a newline lets the next call overwrite this line. */
  g_string_append (line, "/>\r");
  crv_print ("%s", line->str);
  g_string_free (line, TRUE);
  return G_SOURCE_CONTINUE;
}
