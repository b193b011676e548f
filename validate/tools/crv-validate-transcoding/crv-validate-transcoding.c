/* crv-validate-transcoding-1.0: transcodes one URI to another with an
 * encoding profile while the validation library's monitors watch the
 * transcoder's pipeline, and ends with the runner's test result. */
#include "crv-validate-transcoding.h"
#include "validate-tool.h"

#include <corvane/transcoder/transcoder.h>
#include <locale.h>
#include <string.h>

#include "crv-compat-cmdline.h"

#define PROGRAM_NAME "crv-validate-transcoding-1.0"
#define DEFAULT_PROFILE "application/ogg:video/x-theora:audio/x-vorbis"

/* The strings are owned and may be NULL. A non-NULL output_file also selects the listing of
   scenarios, even when list_scenarios is unset. */
typedef struct {
  gchar *output_format;
  gchar *scenario;
  gchar *configs;
  gchar *output_file;
  gboolean list_scenarios;
  gboolean inspect_action_type;
  gboolean force_reencoding;
  gboolean eos_on_shutdown;
} Options;

static void
options_clear (Options *options)
{
  g_free (options->output_format);
  g_free (options->scenario);
  g_free (options->configs);
  g_free (options->output_file);
}

/* With help set, the library's option group is added so that its options appear in the help text.
   In a normal run crv_init() has already been given the command line before this context is used. */
static GOptionContext *
make_context (Options *o, gboolean help)
{
  /* GLib copies this table but stores the addresses inside *o, so the Options must outlive the
     parse. */
  const GOptionEntry entries[] = {
    { "output-format", 'o', 0, G_OPTION_ARG_STRING, &o->output_format,
      "Set the properties to use for the encoding profile (in case of transcoding.) For example:\n"
      "video/mpegts:video/x-raw-yuv,width=1920,height=1080->video/x-h264:audio/x-ac3\n"
      "A preset name can be used by adding +presetname, eg:\n"
      "video/webm:video/x-vp8+mypreset:audio/x-vorbis\n"
      "The presence property of the profile can be specified with |<presence>, eg:\n"
      "video/webm:video/x-vp8|<presence>:audio/x-vorbis\n", "properties-values" },
    { "set-scenario", 0, 0, G_OPTION_ARG_FILENAME, &o->scenario,
      "Let you set a scenario, it can be a full path to a scenario file or the name of the scenario (name of "
      "the file without the '.scenario' extension).", NULL },
    { "set-configs", 0, 0, G_OPTION_ARG_STRING, &o->configs,
      "Select a config scenario (one including 'is-config=true' in its description). Specify multiple ones "
      "using ':' as separator. This option overrides the CRV_VALIDATE_SCENARIO environment variable.", NULL },
    { "list-scenarios", 'l', 0, G_OPTION_ARG_NONE, &o->list_scenarios,
      "List the available scenarios that can be run", NULL },
    { "inspect-action-type", 't', 0, G_OPTION_ARG_NONE, &o->inspect_action_type,
      "Inspect the available action types with which to write scenarios if no parameter passed, it will list "
      "all available action types otherwise will print the full description of the wanted types", NULL },
    { "scenarios-defs-output-file", 0, 0, G_OPTION_ARG_FILENAME, &o->output_file,
      "The output file to store scenarios details. Implies --list-scenarios", NULL },
    { "force-reencoding", 'r', 0, G_OPTION_ARG_NONE, &o->force_reencoding,
      "Whether to try to force reencoding, meaning trying to only remux if possible(default: TRUE)", NULL },
    { "eos-on-shutdown", 'e', 0, G_OPTION_ARG_NONE, &o->eos_on_shutdown,
      "If an EOS event should be sent to the pipeline if an interrupt is received, instead of forcing the "
      "pipeline to stop. Sending an EOS will allow the transcoding to finish the files properly before "
      "exiting.", NULL },
    { NULL, 0, 0, 0, NULL, NULL, NULL }
  };
  GOptionContext *context = g_option_context_new ("[input-uri] [output-uri]");
  g_option_context_set_summary (context,
      "Transcodes input-uri to output-uri, using the given encoding profile. The pipeline will be monitored for "
      "possible issues detection using the crv-validate lib.\nCan also perform file conformance tests after "
      "transcoding to make sure the result is correct");
  g_option_context_add_main_entries (context, entries, NULL);
  if (help)
    g_option_context_add_group (context, crv_init_get_option_group ());
  return context;
}

/* Looks at the raw words, because the answer is needed before anything is parsed. Only the exact
   words "--help" and "-h" count, at any position after the program name, so "--help-all" does not. */
static gboolean
asks_for_help (gint argc, gchar **argv)
{
  for (gint i = 1; i < argc; i++)
    if (strcmp (argv[i], "--help") == 0 || strcmp (argv[i], "-h") == 0)
      return TRUE;
  return FALSE;
}

/* Transcodes the two URIs under the monitors; the final status. */
static gint
transcode (const gchar *input, const gchar *output, const Options *options)
{
  /* Borrowed from the options or from the literal default, so it is never freed here. */
  const gchar *profile = options->output_format;
  if (profile == NULL) {
    crv_debug_log (CRV_CAT_DEFAULT, CRV_LEVEL_INFO, __FILE__, G_STRFUNC, __LINE__, NULL,
        "Creating default encoding profile");
    profile = DEFAULT_PROFILE;
  }
  CrvTranscoder *transcoder = crv_transcoder_new (input, output, profile);
  /* Re-encoding is always forced: the option can only confirm it. */
  crv_transcoder_set_avoid_reencoding (transcoder, !options->force_reencoding);

  /* The runner has to exist before the monitor, which is created with it. If there is none, the
     transcoder and the pipeline reference are dropped and nothing is run. */
  CrvValidateRunner *runner = crv_validate_runner_new ();
  CrvElement *pipeline = crv_transcoder_get_pipeline (transcoder);
  if (runner == NULL) {
    crv_object_unref (pipeline);
    g_object_unref (transcoder);
    g_printerr ("Failed to setup Validate Runner\n");
    return 1;
  }
  crv_validate_spin_on_fault_signals ();
  /* The monitor is attached to the pipeline before the transcoder runs, so that it can watch from
     the start. */
  CrvValidateMonitor *monitor = crv_validate_monitor_factory_create (CRV_OBJECT (pipeline), runner, NULL);
  crv_validate_reporter_set_handle_g_logs (CRV_VALIDATE_REPORTER (monitor));

  gint status = 0;
  GError *error = NULL;
  /* A failed run does not return early: the runner's result is still collected and all objects are
     released below. */
  if (!crv_transcoder_run (transcoder, &error)) {
    status = -1;
    crv_debug_log (CRV_CAT_DEFAULT, CRV_LEVEL_ERROR, __FILE__, G_STRFUNC, __LINE__, NULL, "\nFAILURE: %s",
        error->message);
    g_error_free (error);
  }

  /* The result is taken while the transcoder, pipeline and monitor are still alive. The monitor's
     reports are then purged before its reference goes, and the runner is released last. */
  gint result = crv_validate_runner_exit (runner, TRUE);
  g_object_unref (transcoder);
  crv_object_unref (pipeline);
  crv_validate_reporter_purge_reports (CRV_VALIDATE_REPORTER (monitor));
  g_object_unref (monitor);
  g_object_unref (runner);
  /* A failed run takes precedence over the runner's result: -1 and 3 give -1, while 0 and 3 give
     3. The two are not added, so they can't cancel out. */
  return status != 0 ? status : result;
}

/* Works in a fixed order: library setup, option parsing, scenario environment, validation setup,
   then one of listing, inspecting or transcoding. Each exit after the parse clears the options. */
static gint
real_main (gint argc, gchar **argv)
{
  /* Re-encoding starts as TRUE and the remaining fields start as zero or NULL, so options_clear()
     is valid on every path. */
  Options options = { .force_reencoding = TRUE };
  GError *error = NULL;

  setlocale (LC_ALL, "");
  gboolean help = asks_for_help (argc, argv);
  /* Skipped for a help request, where the option group added by make_context() takes its place. */
  if (!help)
    crv_init (&argc, &argv);
  g_set_prgname (PROGRAM_NAME);
  GOptionContext *context = make_context (&options, help);
  gboolean parsed = g_option_context_parse (context, &argc, &argv, &error);
  g_option_context_free (context);
  if (!parsed) {
    g_printerr ("Error initializing: %s\n", error->message);
    g_error_free (error);
    options_clear (&options);
    return 1;
  }
  /* GLib prints the help and exits inside the parse when it meets the option. This is reached when
     the word was consumed differently, as in "-o -h", where "-h" becomes the output format. The
     library was not initialised in that case, so the run must end here. */
  if (help) {
    options_clear (&options);
    return 0;
  }

  /* The variable has to be in place before crv_validate_init(), since it is the channel through
     which the library receives the scenario and configs. */
  crv_validate_tool_set_scenario (options.scenario, options.configs);
  crv_validate_init ();
  /* The words left after the options are passed on without the program name. Listing comes before
     inspecting, so it wins when both are requested. */
  if (options.list_scenarios || options.output_file) {
    gint ret = crv_validate_list_scenarios (argv + 1, argc - 1, options.output_file) == 0 ? 0 : 1;
    options_clear (&options);
    return ret;
  }
  /* Registered before the inspection branch so that the printed action types include this one. */
  register_set_restriction ();
  if (options.inspect_action_type) {
    gint ret = crv_validate_print_action_types ((const gchar **) argv + 1, argc - 1) ? 0 : -1;
    options_clear (&options);
    return ret;
  }
  /* The program name plus two URIs make 3. The message subtracts the name again, so a single URI
     is reported as "1 arguments received, 2 expected". */
  if (argc != 3) {
    g_printerr ("%i arguments received, 2 expected.\nYou should run the test using:\n"
                "    ./crv-validate-transcoding-1.0 <input-uri> <output-uri> [options]\n", argc - 1);
    options_clear (&options);
    return 1;
  }

  gint status = transcode (argv[1], argv[2], &options);
  options_clear (&options);
  crv_validate_deinit ();
  crv_deinit ();
  g_print ("\n=======> Test %s (Return value: %i)\n\n", status != 0 ? "FAILED" : "PASSED", status);
  return status;
}

int
main (int argc, char *argv[])
{
  /* The input and output URIs used during the run are strings from this array, so it is freed only
     after real_main() has returned. */
  gchar **words = crv_compat_get_command_line (argc, argv);
  gint ret = real_main ((gint) g_strv_length (words), words);
  g_strfreev (words);
  return ret;
}
