/* crv-launch-1.0: builds a pipeline from its description and runs it. */

#include "crv-launch.h"

#include <glib/gi18n.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include "crv-compat-cmdline.h"
#include "crv-compat-console.h"
#include "crv-compat-terminal.h"
#include "crv-compat-timer.h"

#define PROGRAM_NAME "crv-launch-1.0"
/* Ten position updates a second. */
#define POSITION_INTERVAL_MS 100
/* Position texts are cut to "h:mm:ss.d". */
#define POSITION_TEXT_LENGTH 9

/* PAUSED stays the target until a request for PLAYING has been accepted. The start time without a
   value tells teardown that PLAYING was never requested, so there is no elapsed time to report. */
LaunchRun launch_run = {
  .desired_state = CRV_STATE_PAUSED,
  .start_time = CRV_CLOCK_TIME_NONE,
};
LaunchOptions launch_options;

/* The period granted by the system, or 0 when there is nothing to give back. */
static guint timer_period;

/* What the run set up and the teardown takes down again. */
typedef struct {
  /* For the three ids, 0 means not installed, and teardown skips that step. */
  guint bus_watch_id;
  guint position_id;
  gulong deep_notify_id;
  /* Stays FALSE when the pipeline fails to reach PAUSED; teardown then leaves the property watch
     alone. */
  gboolean loop_ran;
} LaunchSetup;

/* The clock is read before the state change, so the elapsed time printed by teardown includes the
   switch to PLAYING. A refusal records exit status -1 and leaves desired_state as it was; it does
   not quit the main loop, so that remains for the caller to do. */
void
launch_go_to_playing (void)
{
  LAUNCH_PRINT (_("Setting pipeline to PLAYING ...\n"));
  launch_run.start_time = crv_util_get_timestamp ();
  if (crv_element_set_state (launch_run.pipeline, CRV_STATE_PLAYING) == CRV_STATE_CHANGE_FAILURE) {
    crv_printerr (_("ERROR: pipeline doesn't want to play.\n"));
    g_atomic_int_set (&launch_run.exit_status, -1);
  } else {
    g_atomic_int_set (&launch_run.desired_state, CRV_STATE_PLAYING);
  }
}

static void
request_timer_precision (void)
{
  timer_period = crv_compat_time_request_precision ();
  if (timer_period != 0)
    LAUNCH_PRINT (_("Use Windows high-resolution clock, precision: %u ms\n"), timer_period);
}

static void
release_timer_precision (void)
{
  if (timer_period != 0)
    crv_compat_time_end_period (timer_period);
  /* Cleared so that a second call gives nothing back twice. */
  timer_period = 0;
}

/* Set when teardown begins: from then on the pipeline is going away. */
static gint tearing_down;

/* Runs on the console helper thread. During teardown an event is only used
 * up, so that the next one ends a hung teardown at once; teardown waits for
 * a call in progress before it releases the pipeline. */
static gboolean
console_control_handler (guint event)
{
  (void) event;

  /* The pipeline is not stopped from this thread. The handler only posts an application message,
     and the bus carries the interrupt over to the code that handles the pipeline's messages. */
  if (launch_run.pipeline != NULL && !g_atomic_int_get (&tearing_down)) {
    CrvStructure *s;

    LAUNCH_PRINT ("handling interrupt.\n");
    s = crv_structure_new ("CrvLaunchInterrupt",
        "message", G_TYPE_STRING, "Pipeline interrupted", NULL);
    crv_element_post_message (launch_run.pipeline,
        crv_message_new_application (CRV_OBJECT (launch_run.pipeline), s));
  }

  /* The next event gets the default handling, which ends the process. */
  crv_compat_set_console_ctrl_handler (console_control_handler, FALSE);
  return TRUE;
}

/* "h:mm:ss.d" of a media time, "99:99:99." without a value. */
static gchar *
position_text (CrvClockTime time)
{
  /* 83.456 s is formatted as "0:01:23.456000000" and cut after nine characters to "0:01:23.4". A
     two-digit hour takes the place of the tenth. */
  gchar *text = g_strdup_printf ("%" CRV_TIME_FORMAT, CRV_TIME_ARGS (time));

  if (strlen (text) > POSITION_TEXT_LENGTH)
    text[POSITION_TEXT_LENGTH] = '\0';
  return text;
}

/* Timer callback on the main loop. It returns TRUE on each path, because FALSE would remove the
   source and leave teardown with a stale id. */
static gboolean
print_position (gpointer data)
{
  const gchar line_end = (gchar) GPOINTER_TO_INT (data);
  /* Preset to -1, so that a value the pipeline does not supply counts as unknown. */
  gint64 position = -1, duration = -1;
  gchar *pos_text, *dur_text;

  /* Prints no position while the pipeline is buffering. */
  if (launch_run.buffering)
    return TRUE;

  crv_element_query_position (launch_run.pipeline, CRV_FORMAT_TIME, &position);
  crv_element_query_duration (launch_run.pipeline, CRV_FORMAT_TIME, &duration);
  if (position < 0)
    return TRUE;

  pos_text = position_text ((CrvClockTime) position);
  dur_text = position_text ((CrvClockTime) duration);
  /* A percentage needs a positive duration, which also rules out dividing by zero, and a position
     not beyond it, which keeps the result at 100 or below. 30 s of 120 s prints "(25.0 %)". With
     an unknown duration only the two times are printed. */
  if (duration > 0 && duration >= position)
    crv_print ("%s / %s (%.1f %%)%c", pos_text, dur_text,
        (gdouble) position * 100.0 / (gdouble) duration, line_end);
  else
    crv_print ("%s / %s%c", pos_text, dur_text, line_end);
  g_free (pos_text);
  g_free (dur_text);
  return TRUE;
}

/* Returns the timer's source id, or 0 when no position is to be printed. On a terminal, '\r' makes
   each update overwrite the last one; in a file or pipe that would run together, so forced output
   gets a line per update. no_position wins over force_position. */
static guint
start_position_printer (gboolean no_position, gboolean force_position)
{
  gchar line_end;

  if (no_position)
    return 0;
  if (crv_compat_isatty (STDOUT_FILENO))
    line_end = '\r';
  else if (force_position)
    line_end = '\n';
  else
    return 0;
  return g_timeout_add (POSITION_INTERVAL_MS, print_position, GINT_TO_POINTER (line_end));
}

static void
print_version (void)
{
  gchar *version = crv_version_string ();

  g_print ("%s version %d.%d.%d\n", g_get_prgname (), 1, 29, 2);
  g_print ("%s\n", version);
  g_print ("%s\n", "Unknown package origin");
  g_free (version);
}

/* Builds the top-level pipeline from the words; 0, or the exit code. */
static gint
build_pipeline (gchar **words)
{
  GError *err = NULL;
  CrvElement *element;

  element = crv_parse_launchv ((const gchar **) words, &err);
  /* No element at all: the parser may or may not have explained why, so err is checked before its
     message is used. */
  if (element == NULL) {
    if (err != NULL)
      crv_printerr (_("ERROR: pipeline could not be constructed: %s.\n"),
          launch_or_null (err->message));
    else
      crv_printerr (_("ERROR: pipeline could not be constructed.\n"));
    g_clear_error (&err);
    return 1;
  }
  /* The parser can return an element and an error together. Although the text says WARNING, this
     counts as failure: the partly built element is released and the program exits with 1. */
  if (err != NULL) {
    crv_printerr (_("WARNING: erroneous pipeline: %s\n"), launch_or_null (err->message));
    g_clear_error (&err);
    crv_object_unref (element);
    return 1;
  }

  /* A description may yield a single element or a plain bin. It is wrapped, so that the rest of
     the program can count on a top-level pipeline with its own bus. */
  if (!CRV_IS_PIPELINE (element)) {
    CrvElement *pipeline = crv_element_factory_make ("pipeline", NULL);

    if (pipeline == NULL) {
      crv_printerr (_("ERROR: the 'pipeline' element wasn't found.\n"));
      crv_object_unref (element);
      return 1;
    }
    crv_bin_add (CRV_BIN (pipeline), element);
    element = pipeline;
  }
  /* This reference belongs to the run state; teardown drops it. */
  launch_run.pipeline = element;
  return 0;
}

/* Undoes the set-up in an order that matters: what still uses the pipeline is stopped first, the
   pipeline then goes to NULL, and its reference is dropped last. It serves both the failed start
   and the normal end, so each step checks whether its part was set up. */
static void
teardown (const LaunchSetup *setup)
{
  CrvElement *pipeline;

  /* Must come first: an interrupt arriving from here on posts nothing to a pipeline that is being
     shut down. */
  g_atomic_int_set (&tearing_down, TRUE);

  /* print_position queries the global pipeline, so its timer has to go before the pipeline does. */
  if (setup->position_id != 0)
    g_source_remove (setup->position_id);

  if (CRV_CLOCK_TIME_IS_VALID (launch_run.start_time) && !launch_options.quiet) {
    CrvClockTime elapsed = crv_util_get_timestamp () - launch_run.start_time;

    crv_print (_("Execution ended after %u:%02u:%02u.%09u\n"), CRV_TIME_ARGS (elapsed));
  }

  if (setup->deep_notify_id != 0 && setup->loop_ran)
    crv_element_remove_property_notify_watch (launch_run.pipeline, setup->deep_notify_id);

  LAUNCH_PRINT (_("Setting pipeline to NULL ...\n"));
  /* The elements are shut down while the reference is still held, well before the unref below. */
  crv_element_set_state (launch_run.pipeline, CRV_STATE_NULL);

  if (setup->bus_watch_id != 0)
    g_source_remove (setup->bus_watch_id);
  g_main_loop_unref (launch_run.loop);
  launch_run.loop = NULL;

  release_timer_precision ();

  /* Removes a handler that saw no event, and waits for a call in progress. */
  crv_compat_set_console_ctrl_handler (console_control_handler, FALSE);

  LAUNCH_PRINT (_("Freeing pipeline ...\n"));
  pipeline = launch_run.pipeline;
  /* Cleared before the unref, so that the global never points to a freed object;
     console_control_handler tests it for NULL. */
  launch_run.pipeline = NULL;
  crv_object_unref (pipeline);
  crv_deinit ();
}

int
main (int argc, char *argv[])
{
  gboolean version = FALSE, no_fault = FALSE, no_position = FALSE, force_position = FALSE;
  gchar *prog_name = NULL;
  /* Cannot be static, because some entries hold the addresses of local variables. Options that
     other source files consult are stored directly in launch_options. */
  const GOptionEntry options[] = {
    {"tags", 't', 0, G_OPTION_ARG_NONE, &launch_options.tags,
        N_("Output tags (also known as metadata)"), NULL},
    {"toc", 'c', 0, G_OPTION_ARG_NONE, &launch_options.toc,
        N_("Output TOC (chapters and editions)"), NULL},
    {"verbose", 'v', 0, G_OPTION_ARG_NONE, &launch_options.verbose,
        N_("Output status information and property notifications"), NULL},
    {"quiet", 'q', 0, G_OPTION_ARG_NONE, &launch_options.quiet,
        N_("Do not print any progress information"), NULL},
    {"messages", 'm', 0, G_OPTION_ARG_NONE, &launch_options.messages,
        N_("Output messages"), NULL},
    {"exclude", 'X', 0, G_OPTION_ARG_STRING_ARRAY, &launch_options.exclude,
        N_("Do not output status information for the specified property "
            "if verbose output is enabled (can be used multiple times)"),
        N_("PROPERTY-NAME")},
    {"prog-name", 'p', 0, G_OPTION_ARG_STRING, &prog_name,
        N_("Set the name of the program"), N_("PROGRAM-NAME")},
    {"no-fault", 'f', 0, G_OPTION_ARG_NONE, &no_fault,
        N_("Do not install a fault handler"), NULL},
    {"eos-on-shutdown", 'e', 0, G_OPTION_ARG_NONE, &launch_options.eos_on_shutdown,
        N_("Force EOS on sources before shutting the pipeline down"), NULL},
    {"version", 0, 0, G_OPTION_ARG_NONE, &version,
        N_("Print version information and exit"), NULL},
    {"no-position", 0, 0, G_OPTION_ARG_NONE, &no_position,
        N_("Do not print current position of pipeline. "
            "If this option is unspecified, the position will be printed when stdout is a TTY. "
            "To enable printing position when stdout is not a TTY, "
            "use \"force-position\" option"), NULL},
    {"force-position", 0, 0, G_OPTION_ARG_NONE, &force_position,
        N_("Allow printing current position of pipeline even if stdout is not a TTY. "
            "This option has no effect if the \"no-position\" option is specified"), NULL},
    {NULL}
  };
  /* All zero means nothing is set up yet, which lets teardown run after a partial start. */
  LaunchSetup setup = { 0 };
  GOptionContext *ctx;
  GError *err = NULL;
  gchar **args;
  CrvBus *bus;
  gint code;

  /* The locale and text domain are set before parsing, so that --help and option errors can come
     out translated. */
  setlocale (LC_ALL, "");
  bindtextdomain ("corvane-1.0", CRV_LOCALEDIR);
  bind_textdomain_codeset ("corvane-1.0", "UTF-8");
  textdomain ("corvane-1.0");

  g_set_prgname (PROGRAM_NAME);
  /* The environment is changed before the framework's option group is parsed, so that start-up
     code reading these variables sees them. */
  g_setenv ("CRV_GL_XINITTHREADS", "1", TRUE);
  g_setenv ("CRV_XINITTHREADS", "1", TRUE);

  args = crv_compat_get_command_line (argc, argv);
  ctx = g_option_context_new ("PIPELINE-DESCRIPTION");
  g_option_context_add_main_entries (ctx, options, "corvane-1.0");
  g_option_context_add_group (ctx, crv_init_get_option_group ());
  /* Recognised options are removed from args in place; what remains is the program's name and the
     words of the description. */
  if (!g_option_context_parse_strv (ctx, &args, &err)) {
    if (err != NULL)
      crv_printerr ("Error initializing: %s\n", launch_or_null (err->message));
    else
      crv_printerr ("Error initializing: Unknown error!\n");
    g_clear_error (&err);
    g_option_context_free (ctx);
    g_strfreev (args);
    return 1;
  }
  g_option_context_free (ctx);
  (void) no_fault;

  /* g_set_prgname keeps its own copy, so the parsed string can be freed straight after. */
  if (prog_name != NULL)
    g_set_prgname (prog_name);
  g_free (prog_name);

  /* Answered before a pipeline is built, so --version needs no description. */
  if (version) {
    print_version ();
    g_strfreev (args);
    return 0;
  }

  /* The words after the program's own name are the description. */
  code = build_pipeline (args[0] != NULL ? args + 1 : args);
  g_strfreev (args);
  /* None of what teardown undoes has been set up at this point, so a plain return is enough. */
  if (code != 0)
    return code;

  launch_run.loop = g_main_loop_new (NULL, FALSE);
  request_timer_precision ();

  /* Added before the first state change, so that property changes during start-up are reported
     too. */
  if (launch_options.verbose)
    setup.deep_notify_id = crv_element_add_property_deep_notify_watch (launch_run.pipeline, NULL, TRUE);

  /* Both handlers are in place before PAUSED is requested, as the state change already posts
     messages. The sync handler runs on the posting thread, the watch on the main loop. Only the
     local bus reference is dropped here. */
  bus = crv_element_get_bus (launch_run.pipeline);
  crv_bus_set_sync_handler (bus, launch_bus_sync_handler, launch_run.pipeline, NULL);
  setup.bus_watch_id = crv_bus_add_watch (bus, launch_bus_watch, NULL);
  crv_object_unref (bus);

  LAUNCH_PRINT (_("Setting pipeline to PAUSED ...\n"));
  switch (crv_element_set_state (launch_run.pipeline, CRV_STATE_PAUSED)) {
    /* The loop has not run and no position timer exists, so teardown skips those parts; the status
       set here becomes the exit code. */
    case CRV_STATE_CHANGE_FAILURE:
      crv_printerr (_("Failed to set pipeline to PAUSED.\n"));
      g_atomic_int_set (&launch_run.exit_status, -1);
      teardown (&setup);
      return g_atomic_int_get (&launch_run.exit_status);
    case CRV_STATE_CHANGE_NO_PREROLL:
      LAUNCH_PRINT (_("Pipeline is live and does not need PREROLL ...\n"));
      launch_run.is_live = TRUE;
      break;
    case CRV_STATE_CHANGE_ASYNC:
      LAUNCH_PRINT (_("Pipeline is PREROLLING ...\n"));
      break;
    default:
      break;
  }

  /* Until this line an interrupt gets the system's default treatment and simply ends the process. */
  crv_compat_set_console_ctrl_handler (console_control_handler, TRUE);
  setup.position_id = start_position_printer (no_position, force_position);

  g_main_loop_run (launch_run.loop);
  setup.loop_ran = TRUE;

  teardown (&setup);
  g_strfreev (launch_options.exclude);
  /* Read only after teardown, so that an error recorded while shutting down still counts. */
  return g_atomic_int_get (&launch_run.exit_status);
}
