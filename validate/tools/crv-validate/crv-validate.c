/* crv-validate-1.0: runs a pipeline under the validation library's
 * monitors and scenarios, and ends with the runner's test result. */
#include "crv-validate.h"
#include "validate-tool.h"

#include <locale.h>
#include <string.h>

#include "crv-compat-cmdline.h"

/* Parses the command line, then either answers a listing request or builds a pipeline from the
   remaining words and plays it under a monitor until the main loop quits. real_main makes the
   choice; given a test file, it is entered again through restart_with_test_file with the words
   that file supplies. validate_run is shared with the bus handler and survives that restart, while
   each parse fills its own Options. run sets things up in the order runner, pipeline, monitor, bus
   watch, PLAYING, and takes them down after the loop ends. */
#define PROGRAM_NAME "crv-validate-1.0"

/* A global starts zeroed, so exit_status 0 reads as no failure so far. run leaves pipeline and
   loop NULL again when it returns. */
ValidateRun validate_run;

/* Option targets: one set per parse, so a restart starts clean. */
typedef struct {
  gchar *test_file;
  gchar *scenario;
  gchar *configs;
  gchar *verbosity;
  gchar *output_file;
  gchar *media_info;
  gboolean list_scenarios;
  gboolean use_fakesinks;
  gboolean inspect_action_type;
  gboolean print_issue_types;
} Options;

/* Frees only the strings, which the option parser allocates; g_free accepts NULL, so options that
   were not given need no test. Call it after the last use, since run and restart_with_test_file
   borrow these strings. */
static void
options_clear (Options *options)
{
  g_free (options->test_file);
  g_free (options->scenario);
  g_free (options->configs);
  g_free (options->verbosity);
  g_free (options->output_file);
  g_free (options->media_info);
}

/* Binds each option to a field of o, which therefore has to stay in place until parsing is over.
   GLib copies the entries, so the array itself may be local. The caller frees the context. */
static GOptionContext *
make_context (Options *o)
{
  const GOptionEntry entries[] = {
    { "set-test-file", 0, 0, G_OPTION_ARG_FILENAME, &o->test_file, "Let you set a all container testfile", NULL },
    { "set-scenario", 0, 0, G_OPTION_ARG_FILENAME, &o->scenario,
      "Let you set a scenario, it can be a full path to a scenario file or the name of the scenario (name of "
      "the file without the '.scenario' extension).", NULL },
    { "list-scenarios", 'l', 0, G_OPTION_ARG_NONE, &o->list_scenarios,
      "List the available scenarios that can be run", NULL },
    { "use-fakesinks", 'm', 0, G_OPTION_ARG_NONE, &o->use_fakesinks,
      "Use fakesinks when possible. This will have effect when using test files.", NULL },
    { "verbosity", 'v', 0, G_OPTION_ARG_STRING, &o->verbosity,
      "Set overall verbosity as defined by CrvValidateVerbosityFlags as a string", NULL },
    { "scenarios-defs-output-file", 0, 0, G_OPTION_ARG_FILENAME, &o->output_file,
      "The output file to store scenarios details. Implies --list-scenarios", NULL },
    { "inspect-action-type", 't', 0, G_OPTION_ARG_NONE, &o->inspect_action_type,
      "Inspect the available action types with which to write scenarios. Specify an action type if you want "
      "its full description. If no action type is given the full list of available ones gets printed.Note "
      "that passing \"all\" as action type name, makes it output the full documentation for all types.", NULL },
    { "print-issue-types", 0, 0, G_OPTION_ARG_NONE, &o->print_issue_types,
      "List all known issue types and their descriptions.", NULL },
    { "set-media-info", 0, 0, G_OPTION_ARG_FILENAME, &o->media_info,
      "Set a media_info XML file descriptor to share information about the media file that will be reproduced.",
      NULL },
    { "set-configs", 0, 0, G_OPTION_ARG_STRING, &o->configs,
      "Select a config scenario (one including 'is-config=true' in its description). Specify multiple ones "
      "using ':' as separator. This option overrides the CRV_VALIDATE_SCENARIO environment variable.", NULL },
    { NULL, 0, 0, 0, NULL, NULL, NULL }
  };
  GOptionContext *context = g_option_context_new ("PIPELINE-DESCRIPTION");
  g_option_context_add_main_entries (context, entries, NULL);
  g_option_context_set_summary (context,
      "Runs a crv launch pipeline, adding monitors to it to identify issues in the used elements. At the end a "
      "report will be printed. To view issues as they are created, set the env var CRV_DEBUG=validate:2 and "
      "it will be printed as corvane debugging");
  return context;
}

static gint real_main (gint argc, gchar **argv);

/* Runs the test file's "args" as this program's own words. */
static gint
restart_with_test_file (Options *options)
{
  const CrvStructure *meta = crv_validate_setup_test_file (options->test_file, options->use_fakesinks);
  gchar **args = crv_validate_utils_get_strv (meta, "args");
  if (args == NULL) {
    gchar *text = crv_structure_to_string (meta);
    crv_validate_abort ("No 'args' in .validatetest meta structure: %s", text);
  }
  guint count = g_strv_length (args);
  /* Two extra slots: the program name in front and the NULL that ends the list. Three args give
     five slots, with the words in 1 to 3 and slot 4 left NULL by g_new0. */
  gchar **words = g_new0 (gchar *, count + 2);
  words[0] = g_strdup (PROGRAM_NAME);
  for (guint i = 0; i < count; i++)
    words[i + 1] = g_strdup (args[i]);
  /* The count includes the program name, as in main. An empty args list gives 1, which makes
     real_main print the help and return 1. */
  gint ret = real_main ((gint) count + 1, words);
  g_strfreev (words);
  g_strfreev (args);
  return ret;
}

/* playbin in any case at the start of a word. */
static gboolean
mentions_playbin (gchar **words)
{
  /* Only the first seven characters of each word count, so "playbin3" and a whole description in
     one word such as "PlayBin uri=x" match too. */
  for (guint i = 0; words[i]; i++)
    if (g_ascii_strncasecmp (words[i], "playbin", 7) == 0)
      return TRUE;
  return FALSE;
}

/* The pipeline of the words, or NULL with the exit code set. */
static CrvElement *
build_pipeline (gchar **words, gint *code)
{
  GError *error = NULL;
  CrvElement *element;
  /* A single word is taken as a whole description quoted in the shell, such as 'a ! b', and parsed
     as text; several words go to the parser as a list. */
  if (g_strv_length (words) == 1) {
    crv_validate_printf (NULL, "**-> Pipeline: '%s'**\n", words[0]);
    element = crv_parse_launch (words[0], &error);
  } else {
    element = crv_parse_launchv ((const gchar **) words, &error);
  }
  if (element == NULL) {
    crv_validate_printf (NULL, "Failed to create pipeline: %s\n", error ? error->message : "unknown reason");
    g_clear_error (&error);
    *code = 1;
    return NULL;
  }
  /* An element can come back together with an error. That counts as a failure too, so the element
     is released instead of being run. */
  if (error) {
    /* Only a missing element can lead to a skipped test, and only while missing plugins are not
       set to count as failures; other parse errors go straight to the message below. */
    if (g_error_matches (error, CRV_PARSE_ERROR, CRV_PARSE_ERROR_NO_SUCH_ELEMENT)
        && !crv_validate_fail_on_missing_plugin ())
      crv_validate_skip_test ("missing plugin: %s", error->message);
    g_printerr ("Erroneous pipeline: %s\n", error->message ? error->message : "unknown reason");
    g_error_free (error);
    crv_object_unref (element);
    *code = 1;
    return NULL;
  }
  /* A description may yield a bare element or a bin. Wrapping it lets run rely on having a
     pipeline, whose properties and bus it uses. */
  if (!CRV_IS_PIPELINE (element)) {
    CrvElement *pipeline = crv_pipeline_new ("");
    crv_bin_add (CRV_BIN (pipeline), element);
    element = pipeline;
  }
  return element;
}

/* Starts the pipeline unless the scenario does; FALSE when PLAYING is
 * refused. */
static gboolean
start_pipeline (CrvValidateMonitor *monitor)
{
  gboolean handles_states = FALSE;
  g_object_get (monitor, "handles-states", &handles_states, NULL);
  /* The scenario sets the states itself here, so PLAYING must not be requested as well; TRUE still
     makes run enter the main loop. */
  if (handles_states) {
    crv_validate_printf (NULL, "**-> Letting scenario handle set state**\n");
    return TRUE;
  }
  switch (crv_element_set_state (validate_run.pipeline, CRV_STATE_PLAYING)) {
    case CRV_STATE_CHANGE_FAILURE:
      crv_validate_printf (NULL, "Pipeline failed to go to PLAYING state\n");
      crv_element_set_state (validate_run.pipeline, CRV_STATE_NULL);
      /* Recorded here because run skips the loop and the runner's result after FALSE and returns
         this value. A shell on a POSIX system sees -1 as 255. */
      validate_run.exit_status = -1;
      return FALSE;
    /* Not a failure: the change goes on while the main loop runs. The carriage return lets the
       next message overwrite this one. */
    case CRV_STATE_CHANGE_ASYNC:
      crv_validate_printf (NULL, "Prerolling...\r");
      break;
    case CRV_STATE_CHANGE_NO_PREROLL:
      crv_validate_printf (NULL, "Pipeline is live.\n");
      break;
    default:
      break;
  }
  crv_validate_printf (NULL, "**-> Pipeline started**\n");
  return TRUE;
}

/* The stored description the pipeline is checked against; FALSE when the
 * file does not read. */
static gboolean
use_media_info (CrvValidateMonitor *monitor, CrvValidateRunner *runner, const gchar *path)
{
  GError *error = NULL;
  CrvValidateMediaDescriptorParser *descriptor = crv_validate_media_descriptor_parser_new (runner, path, &error);
  if (descriptor == NULL) {
    crv_debug_log (CRV_CAT_DEFAULT, CRV_LEVEL_ERROR, __FILE__, G_STRFUNC, __LINE__, NULL,
        "Could not use %s as a media-info file (error: %s)", path, error ? error->message : "Unknown error");
    g_clear_error (&error);
    return FALSE;
  }
  crv_validate_monitor_set_media_descriptor (monitor, descriptor);
  /* Drops the reference made by the constructor, once the monitor has been given the descriptor. */
  g_object_unref (descriptor);
  return TRUE;
}

/* Runs the pipeline to its end; returns the exit status. */
static gint
run (gchar **pipeline_words, const Options *options)
{
  /* A copy owned by this function; g_auto frees it on each return path. */
  g_auto (GStrv) words = g_strdupv (pipeline_words);
  CrvValidateRunner *runner = crv_validate_runner_new ();
  if (runner == NULL) {
    g_printerr ("Failed to setup Validate Runner\n");
    return 1;
  }
  gint code = 0;
  validate_run.pipeline = build_pipeline (words, &code);
  if (validate_run.pipeline == NULL) {
    g_object_unref (runner);
    return code;
  }
  /* With automatic flushing off, run flushes the bus itself after the pipeline has gone back to
     NULL. */
  g_object_set (validate_run.pipeline, "auto-flush-bus", FALSE, NULL);
  crv_validate_spin_on_fault_signals ();
  /* Known only to runs whose description names playbin, and registered before the monitor is
     created. */
  if (mentions_playbin (words))
    register_set_subtitle ();

  CrvValidateMonitor *monitor = crv_validate_monitor_factory_create (CRV_OBJECT (validate_run.pipeline), runner,
      NULL);
  if (options->verbosity)
    crv_util_set_object_arg (G_OBJECT (monitor), "verbosity", options->verbosity);
  crv_validate_reporter_set_handle_g_logs (CRV_VALIDATE_REPORTER (monitor));
  /* Nothing but the pipeline, monitor and runner exists yet, so this exit releases just those
     three and leaves the loop and bus alone. */
  if (options->media_info && !use_media_info (monitor, runner, options->media_info)) {
    g_clear_pointer (&validate_run.pipeline, crv_object_unref);
    g_object_unref (monitor);
    g_object_unref (runner);
    return 1;
  }

  validate_run.loop = g_main_loop_new (NULL, FALSE);
  /* Lives on this stack frame while the signal handler holds its address, so the handler has to be
     disconnected before run returns. */
  BusCallbackData data = { validate_run.loop, monitor };
  CrvBus *bus = crv_element_get_bus (validate_run.pipeline);
  crv_bus_add_signal_watch (bus);
  gulong handler = g_signal_connect (bus, "message", G_CALLBACK (bus_callback), &data);
  crv_validate_printf (NULL, "**-> Starting pipeline**\n");

  if (start_pipeline (monitor)) {
    /* Blocks until the loop is quit; the bus handler receives the loop through data for that
       purpose. */
    g_main_loop_run (validate_run.loop);
    crv_element_set_state (validate_run.pipeline, CRV_STATE_NULL);
    /* Waits without a time limit for the change to NULL before the bus is flushed and the runner
       asked for its result. */
    crv_element_get_state (validate_run.pipeline, NULL, NULL, CRV_CLOCK_TIME_NONE);
    crv_bus_set_flushing (bus, TRUE);
    gint result = crv_validate_runner_exit (runner, TRUE);
    /* A status set earlier wins over the runner's. With exit_status 0 and a result of 3 the run
       returns 3; with exit_status -1 it stays -1. */
    if (validate_run.exit_status == 0) {
      validate_run.exit_status = result;
      if (result != 0)
        crv_validate_printf (NULL, "Returning %d as errors were found\n", result);
    }
  }
  /* Reached after a refused start as well, since the handler and watch were added before
     start_pipeline was called. */
  g_signal_handler_disconnect (bus, handler);
  crv_bus_remove_signal_watch (bus);
  crv_object_unref (bus);

  g_clear_pointer (&validate_run.loop, g_main_loop_unref);
  g_clear_pointer (&validate_run.pipeline, crv_object_unref);
  g_object_unref (runner);
  /* The monitor is still referenced here, so its reports can be purged after the runner's
     reference is gone and before its own is dropped. */
  crv_validate_reporter_purge_reports (CRV_VALIDATE_REPORTER (monitor));
  g_object_unref (monitor);
  crv_validate_printf (NULL, "\n=======> Test %s (Return value: %i)\n\n",
      validate_run.exit_status != 0 ? "FAILED" : "PASSED", validate_run.exit_status);
  crv_validate_deinit ();
  crv_deinit ();
  return validate_run.exit_status;
}

static gint
real_main (gint argc, gchar **argv)
{
  /* Zeroed because the parser leaves the target of an option that was not given untouched, and
     NULL or FALSE is what the code below tests for. */
  Options options = { 0 };
  GError *error = NULL;

  setlocale (LC_ALL, "");
  g_set_prgname (PROGRAM_NAME);
  GOptionContext *context = make_context (&options);
  /* No words at all: help goes out before any library is initialised, and the status is 1 because
     nothing was run. */
  if (argc == 1) {
    gchar *help = g_option_context_get_help (context, TRUE, NULL);
    g_print ("%s", help);
    g_free (help);
    g_option_context_free (context);
    return 1;
  }
  if (!g_option_context_parse (context, &argc, &argv, &error)) {
    g_printerr ("Error initializing: %s\n", error->message);
    g_error_free (error);
    g_option_context_free (context);
    options_clear (&options);
    return 1;
  }
  /* GLib has already taken its options out of argv, so the library sees only the words left over
     and may change both count and array. */
  crv_init (&argc, &argv);
  crv_validate_init_debug ();

  if (options.test_file) {
    /* Set before the restart, whose own Options normally has no test file; this flag is what still
       tells that one was given. */
    validate_run.is_test_file = TRUE;
    if (options.scenario)
      crv_validate_abort ("Can not specify scenario and testfile at the same time");
    g_option_context_free (context);
    /* The nested call does its own crv_validate_init and the whole run, so its value is returned
       as it is. */
    gint ret = restart_with_test_file (&options);
    options_clear (&options);
    return ret;
  }

  /* Both choices are handed over before crv_validate_init is called; keep this order. */
  crv_validate_tool_set_scenario (options.scenario, options.configs);
  crv_validate_init ();

  gint ret;
  /* The first matching request wins: listing scenarios, then action types, then issue types, and
     only then a pipeline. An output file alone is enough to ask for the listing. */
  if (options.output_file || options.list_scenarios) {
    ret = crv_validate_list_scenarios (argv + 1, argc - 1, options.output_file) == 0 ? 0 : 1;
  } else if (options.inspect_action_type) {
    /* No pipeline is built on this path, so the action type is registered here for it to appear
       among those printed. */
    register_set_subtitle ();
    ret = 0;
    if (!crv_validate_print_action_types ((const gchar **) argv + 1, argc - 1)) {
      crv_debug_log (CRV_CAT_DEFAULT, CRV_LEVEL_ERROR, __FILE__, G_STRFUNC, __LINE__, NULL,
          "Could not print all wanted types");
      ret = -1;
    }
  } else if (options.print_issue_types) {
    crv_validate_print_issues ();
    ret = 0;
  } else if (argc < 2) {
    /* Options were given but no pipeline words. With only "-m", parsing leaves argc at 1 and the
       help is printed. */
    gchar *help = g_option_context_get_help (context, TRUE, NULL);
    crv_validate_printf (NULL, "%s", help);
    g_free (help);
    ret = 1;
  } else {
    ret = run (argv + 1, &options);
  }
  g_option_context_free (context);
  options_clear (&options);
  return ret;
}

int
main (int argc, char *argv[])
{
  /* A NULL-terminated list that this function frees; its length, program name included, serves as
     argc. */
  gchar **words = crv_compat_get_command_line (argc, argv);
  gint ret = real_main ((gint) g_strv_length (words), words);
  g_strfreev (words);
  return ret;
}
