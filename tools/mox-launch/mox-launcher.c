/* MOXLauncher: the application object of mox-launch-1.0. It handles its
 * command line itself, builds everything in its startup handler and tears
 * it down in its shutdown handler. */
#include "mox-launcher.h"

#include <corvane/validate/validate.h>
#include <stdio.h>
#include <stdlib.h>

/* Turns the command line into a set of options, and those into a timeline that is played, rendered
   or only saved. launcher_local_command_line parses the words and stores the timeline description,
   then registers the application; registering runs launcher_startup, which builds the pipeline
   from the stored options. launcher_shutdown saves, stops the pipeline and collects the validation
   result. The stages share the private block, above all exit_code: once it is non-zero, shutdown
   saves no project. parse_command_line also serves the words carried by a scenario, and then
   leaves sinks chosen on the first command line in force. */
#define PARAMETER_STRING "- plays or renders a timeline."

G_DEFINE_TYPE_WITH_PRIVATE (MOXLauncher, mox_launcher, G_TYPE_APPLICATION)

static const gchar description_text[] =
    "  `mox-launch-1.0` creates a multimedia timeline and plays it back,\n"
    "  or renders it to the specified format.\n\n"
    "  It can load a timeline from an existing project, or create one\n"
    "  using the 'Timeline description format', specified in the section\n"
    "  of the same name.\n\n"
    "  Updating an existing project can be done through `--set-scenario`\n"
    "  if mox-launch-1.0 has been compiled with crv-validate, see\n"
    "  `mox-launch-1.0 --inspect-action-type` for the available commands.\n\n"
    "  By default, mox-launch-1.0 is in \"playback-mode\".";

/* ---- printers ---- */

static void
print_colored (gboolean to_stderr, guint color, const gchar *format, va_list args)
{
  /* The message is formatted first and then printed through "%s", so a percent sign in the
     finished text is not read as a format again. */
  gchar *message = g_strdup_vprintf (format, args);
  gboolean ansi = crv_debug_get_color_mode () == CRV_DEBUG_COLOR_MODE_UNIX;
  gchar *color_text = ansi ? crv_debug_construct_term_color (color) : g_strdup ("");
  gchar *text = g_strdup_printf ("%s%s\n%s", color_text, message, ansi ? "\033[00m" : "");
  if (to_stderr)
    crv_printerr ("%s", text);
  else
    crv_print ("%s", text);
  g_free (text);
  g_free (color_text);
  g_free (message);
}

#define DEFINE_PRINTER(name, to_stderr, color) \
  void name (const gchar *format, ...) \
  { \
    va_list args; \
    va_start (args, format); \
    print_colored (to_stderr, color, format, args); \
    va_end (args); \
  }

DEFINE_PRINTER (print_error, TRUE, CRV_DEBUG_FG_RED)
DEFINE_PRINTER (print_ok, FALSE, CRV_DEBUG_FG_GREEN)
DEFINE_PRINTER (print_warning, TRUE, CRV_DEBUG_FG_YELLOW)

gboolean
launcher_fatal (MOXLauncher *launcher, const gchar *format, ...)
{
  /* Ends the run without ending the process: the message only takes the look of a GLib error,
     where g_error itself would abort. The application is told to quit, so launcher_shutdown can
     still stop the pipeline, and the exit code set here keeps it from saving the project. */
  va_list args;
  va_start (args, format);
  gchar *message = g_strdup_vprintf (format, args);
  va_end (args);
  const GLogField fields[] = {
    { "GLIB_DOMAIN", G_LOG_DOMAIN, -1 },
    { "MESSAGE", message, -1 },
  };
  gchar *line = g_log_writer_format_fields (G_LOG_LEVEL_ERROR, fields, G_N_ELEMENTS (fields), FALSE);
  fprintf (stderr, "%s\n", line);
  fflush (stderr);
  g_free (line);
  g_free (message);
  launcher->priv->exit_code = 1;
  g_application_quit (G_APPLICATION (launcher));
  return FALSE;
}

/* ---- command line ---- */

static gboolean
parse_track_types (const gchar *option_name, const gchar *value, gpointer data, GError **error)
{
  /* crv_value_deserialize reads the text according to the type of the GValue, so the value must be
     initialised as track-type flags first. If the text can't be read, track_types keeps what it
     had, and FALSE makes GOption fail the whole parse. */
  ParsedOptions *options = data;
  GValue flags = G_VALUE_INIT;
  g_value_init (&flags, MOX_TYPE_TRACK_TYPE);
  gboolean read = crv_value_deserialize (&flags, value);
  if (read)
    options->track_types = g_value_get_flags (&flags);
  g_value_unset (&flags);
  return read;
}

static gboolean
parse_test_file (const gchar *option_name, const gchar *value, gpointer data, GError **error)
{
  ParsedOptions *options = data;
  g_free (options->testfile);
  options->testfile = g_strdup (value);
  return mox_validate_setup_test_file (value, options->mute, error);
}

static const gchar validate_help[] =
    "mox-launch-1.0 exposes crv-validate functionalities, such as scenarios. Scenarios describe actions to "
    "execute, such as seeks or setting of properties. MOX implements editing-specific actions such as adding or "
    "removing clips. See crv-validate-1.0 --help for more info about validate and scenarios, and "
    "--inspect-action-type.";

static void
add_main_group (GOptionContext *context, ParsedOptions *o)
{
  /* The table can live on the stack because GOption copies the entries. It does not copy the texts
     or the targets: those have to be static strings and fields that outlive the context. */
  const GOptionEntry entries[] = {
    { "disable-mixing", 0, 0, G_OPTION_ARG_NONE, &o->disable_mixing,
      "Do not use mixing elements to mix layers together.", NULL },
    { "track-types", 't', 0, G_OPTION_ARG_CALLBACK, (gpointer) parse_track_types,
      "Specify the track types to be created. When loading a project, only relevant tracks will be added to "
      "the timeline.", "<track-types>" },
    { "video-caps", 0, 0, G_OPTION_ARG_STRING, &o->video_track_caps,
      "Specify the track restriction caps of the video track.", NULL },
    { "audio-caps", 0, 0, G_OPTION_ARG_STRING, &o->audio_track_caps,
      "Specify the track restriction caps of the audio track.", NULL },
    { "set-test-file", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer) parse_test_file,
      "mox-launch-1.0 exposes crv-validate functionalities, such as test files and scenarios. Scenarios "
      "describe actions to execute, such as seeks or setting of properties. MOX implements editing-specific "
      "actions such as adding or removing clips. See crv-validate-1.0 --help for more info about validate and "
      "scenarios, and --inspect-action-type.", "</test/file/path>" },
    { "set-scenario", 0, 0, G_OPTION_ARG_STRING, &o->scenario, validate_help, "<scenario_name>" },
    { "enable-validate", 0, 0, G_OPTION_ARG_NONE, &o->enable_validate, "Run inside CrvValidate.", NULL },
    { "embed-nesteds", 0, 0, G_OPTION_ARG_NONE, &o->embed_nesteds, "Embed nested timelines when saving.", NULL },
    { "no-interactive", 0, G_OPTION_FLAG_REVERSE, G_OPTION_ARG_NONE, &o->interactive,
      "Disable interactive control via the keyboard", NULL },
    { "ignore-eos", 0, 0, G_OPTION_ARG_NONE, &o->ignore_eos, "Ignore EOS.", NULL },
    { NULL }
  };
  /* The options travel as the group's user data and reach parse_track_types and parse_test_file
     that way. add_group passes NULL there, so an option whose callback needs ParsedOptions belongs
     in this group. */
  GOptionGroup *group = g_option_group_new ("launcher", "launcher options", "Main launcher options", o, NULL);
  g_option_group_add_entries (group, entries);
  g_option_context_set_main_group (context, group);
}

static void
add_group (GOptionContext *context, const gchar *name, const gchar *description, const gchar *help,
    const GOptionEntry *entries)
{
  GOptionGroup *group = g_option_group_new (name, description, help, NULL, NULL);
  g_option_group_add_entries (group, entries);
  g_option_context_add_group (context, group);
}

static void
add_other_groups (GOptionContext *context, ParsedOptions *o)
{
  const GOptionEntry project[] = {
    { "load", 'l', 0, G_OPTION_ARG_STRING, &o->load_path,
      "Load project from file. The project can be saved again with the --save option.", "<path>" },
    { "save", 's', 0, G_OPTION_ARG_STRING, &o->save_path,
      "Save project to file before rendering. It can then be loaded with the --load option", "<path>" },
    { "save-only", 0, 0, G_OPTION_ARG_STRING, &o->save_only_path,
      "Same as save project, except exit as soon as the timeline is saved instead of playing it back", "<path>" },
    { NULL }
  };
  const GOptionEntry rendering[] = {
    { "outputuri", 'o', 0, G_OPTION_ARG_STRING, &o->outputuri,
      "If set, mox-launch-1.0 will render the timeline instead of playing it back. If no format `--format` is "
      "specified, the outputuri extension will be used to determine an encoding format, or default to "
      "theora+vorbis in ogg if that doesn't work out.", "<URI>" },
    { "format", 'f', 0, G_OPTION_ARG_STRING, &o->format,
      "Set an encoding profile on the command line. See mox-launch-1.0 help profile for more information. "
      "This will have no effect if no outputuri has been specified.", "<profile>" },
    { "encoding-profile", 'e', 0, G_OPTION_ARG_STRING, &o->encoding_profile,
      "Set an encoding profile from a preset file. See mox-launch-1.0 help profile for more information. "
      "This will have no effect if no outputuri has been specified.", "<profile-name>" },
    { "profile-from", 0, 0, G_OPTION_ARG_STRING, &o->profile_from,
      "Use clip with name <clip-name> to determine the topology and profile of the rendered output. This will "
      "have no effect if no outputuri has been specified.", "<clip-name>" },
    { "container-profile", 0, 0, G_OPTION_ARG_STRING, &o->container_profile,
      "Set a container profile for rendering. Applies after --format, --encoding-profile and profile-from, "
      "potentially overriding the existing top level container profile", "<container-profile>" },
    { "forward-tags", 0, 0, G_OPTION_ARG_NONE, &o->forward_tags, "Forward tags from input files to the output",
      NULL },
    { "smart-rendering", 0, 0, G_OPTION_ARG_NONE, &o->smart_rendering,
      "Avoid reencoding when rendering. This option implies --disable-mixing.", NULL },
    { NULL }
  };
  const GOptionEntry playback[] = {
    { "videosink", 'v', 0, G_OPTION_ARG_STRING, &o->videosink, "Set the videosink used for playback.",
      "<videosink>" },
    { "audiosink", 'a', 0, G_OPTION_ARG_STRING, &o->audiosink, "Set the audiosink used for playback.",
      "<audiosink>" },
    { "mute", 'm', 0, G_OPTION_ARG_NONE, &o->mute, "Mute playback output. This has no effect when rendering.",
      NULL },
    { NULL }
  };
  const GOptionEntry informative[] = {
    { "inspect-action-type", 0, 0, G_OPTION_ARG_NONE, &o->inspect_action_types,
      "Inspect the available action types that can be defined in a scenario set with --set-scenario. Will "
      "list all action-types if action-type is empty.", "<[action-type]>" },
    { "list-transitions", 0, 0, G_OPTION_ARG_NONE, &o->list_transitions,
      "List all valid transition types and exit. See mox-launch-1.0 help transition for more information.",
      NULL },
    { NULL }
  };
  add_group (context, "project", "Project Options", "Show project-related options", project);
  add_group (context, "rendering", "Rendering Options", "Show rendering options", rendering);
  add_group (context, "playback", "Playback Options", "Show playback options", playback);
  add_group (context, "informative", "Informative Options", "Show informative options", informative);
}

static void
set_summary (GOptionContext *context, gchar **words, gint argc)
{
  /* The words after the first two are passed as the help topic: for `mox-launch-1.0 help clip`,
     argc is 3 and one word, `clip`, goes to the formatter. With fewer than three words it gets
     none. */
  gchar *help = argc >= 3 ? mox_command_line_formatter_get_help (argc - 2, words + 2)
                          : mox_command_line_formatter_get_help (0, NULL);
  gchar *summary = g_strdup_printf ("%s\n\nTimeline description format:\n\n%s", description_text, help);
  g_option_context_set_summary (context, summary);
  g_free (summary);
  g_free (help);
}

/* Parses words into the launcher's options and takes the recognised ones out of the array. A
   caller that brings a context keeps it, gets NULL on failure and can print help from it
   afterwards. With a NULL context this is a further parse, for a scenario's words: it makes and
   frees its own context and puts the requested sinks on a pipeline that already exists. */
gchar **
parse_command_line (MOXLauncher *launcher, gchar ***words, gint *argc, GOptionContext *context, GError **error)
{
  ParsedOptions *o = &launcher->priv->options;
  gboolean own_context = context == NULL;
  gchar *previous_videosink = NULL, *previous_audiosink = NULL;
  if (own_context) {
    /* Sinks from the first command line win over a scenario's. They are taken out here so that the
       parse writes into empty fields, and put back below. With A from the command line and B from
       the scenario, B is freed and A returns; with none from the command line, B stays. */
    previous_videosink = g_steal_pointer (&o->videosink);
    previous_audiosink = g_steal_pointer (&o->audiosink);
    context = g_option_context_new (PARAMETER_STRING);
  }
  gint count = argc ? *argc : (gint) g_strv_length (*words);
  set_summary (context, *words, count);
  add_main_group (context, o);
  g_option_context_add_group (context, crv_init_get_option_group ());
  g_option_context_add_group (context, mox_init_get_option_group ());
  add_other_groups (context, o);
  /* Option-like words that no group knows stay in the array instead of failing the parse, since
     build_timeline_description works on what is left. */
  g_option_context_set_ignore_unknown_options (context, TRUE);
  gboolean parsed = g_option_context_parse_strv (context, words, error);
  /* A test file or a scenario, whether from an option or the environment, needs validation, so it
     is switched on even without --enable-validate. Nothing here switches it off again. */
  if (o->testfile || o->scenario || g_getenv ("CRV_VALIDATE_SCENARIO"))
    o->enable_validate = TRUE;
  if (!own_context)
    return parsed ? *words : NULL;
  g_option_context_free (context);
  if (previous_videosink) {
    g_free (o->videosink);
    o->videosink = previous_videosink;
  }
  if (previous_audiosink) {
    g_free (o->audiosink);
    o->audiosink = previous_audiosink;
  }
  /* Only a parse with its own context comes this far. The pipeline may already exist by then, so
     the sinks are applied to it at once. */
  if (launcher->priv->pipeline && !set_requested_sinks (launcher))
    CRV_ERROR ("could not set the requested sinks");
  return *words;
}

static gboolean
launcher_local_command_line (GApplication *application, gchar ***arguments, gint *exit_status)
{
  /* Returning TRUE tells GApplication that the words are dealt with. Only the branch that
     registers the application leads to launcher_startup; the help text, parse errors and
     --inspect-action-type end the run with *exit_status alone. */
  MOXLauncher *launcher = MOX_LAUNCHER (application);
  ParsedOptions *o = &launcher->priv->options;
  GOptionContext *context = g_option_context_new (PARAMETER_STRING);
  *exit_status = 0;
  gint argc = (gint) g_strv_length (*arguments);
  crv_init (&argc, arguments);
  GError *error = NULL;
  if (!parse_command_line (launcher, arguments, &argc, context, &error)) {
    crv_init (NULL, NULL);
    g_option_context_free (context);
    if (error)
      print_error ("Error initializing: %s\n", error->message);
    else
      print_error ("Error parsing command line arguments\n");
    g_clear_error (&error);
    *exit_status = 1;
    return TRUE;
  }
  if (o->inspect_action_types) {
    g_option_context_free (context);
    /* Recognised options are gone from the array by now. `mox-launch-1.0 --inspect-action-type
       seek` leaves two words, so n is 2 and one name, `seek`, is passed, starting after the
       program name. */
    gint n = (gint) g_strv_length (*arguments);
    *exit_status = mox_validate_print_action_types ((const gchar **) *arguments + 1, n > 0 ? n - 1 : 0);
    return TRUE;
  }
  if (o->load_path || o->scenario || o->testfile || o->list_transitions || argc > 1) {
    g_option_context_free (context);
    /* The description has to be stored before g_application_register, because registering emits
       startup and launcher_startup reads it to build the pipeline. */
    o->timeline_description = build_timeline_description (*arguments, o);
    if (!g_application_register (application, NULL, &error)) {
      *exit_status = 1;
      g_clear_error (&error);
      return FALSE;
    }
    return TRUE;
  }
  gchar *help = g_option_context_get_help (context, TRUE, NULL);
  crv_print ("%s", help);
  g_free (help);
  g_option_context_free (context);
  *exit_status = 1;
  return TRUE;
}

/* ---- startup and shutdown ---- */

static void
remove_key_handler (void)
{
  crv_play_kb_set_key_handler (NULL, NULL);
}

static void
list_transitions (void)
{
  GEnumClass *klass = g_type_class_ref (MOX_TYPE_VIDEO_STANDARD_TRANSITION_TYPE);
  for (guint i = 0; i < klass->n_values; i++)
    crv_print ("%s\n", klass->values[i].value_nick);
  g_type_class_unref (klass);
}

static void
launcher_startup (GApplication *application)
{
  /* Each way through, failed or not, ends at `done`, because GApplication requires a startup
     handler to chain up to the parent class. A failure is recorded in exit_code, since the handler
     has no return value. */
  MOXLauncher *launcher = MOX_LAUNCHER (application);
  MOXLauncherPrivate *priv = launcher->priv;
  ParsedOptions *o = &priv->options;
  if (!mox_init ()) {
    print_error ("Error initializing MOX\n");
    priv->exit_code = 1;
    goto done;
  }
  /* Keys control playback, so they are read only when nothing is rendered. Removing the handler is
     left to atexit, and is registered only once the handler is in place. */
  if (o->interactive && o->outputuri == NULL) {
    if (crv_play_kb_set_key_handler (keyboard_cb, launcher)) {
      crv_print ("Press 'k' to see a list of keyboard shortcuts.\n");
      atexit (remove_key_handler);
    } else {
      crv_print ("Interactive keyboard handling in terminal not available.\n");
    }
  }
  if (o->list_transitions) {
    list_transitions ();
    goto done;
  }
  /* Sinks are set before prepare_run, which is skipped if they fail. With --save-only both are
     left out, because nothing is played or rendered. */
  if (!_create_pipeline (launcher, o->timeline_description)) {
    priv->exit_code = 1;
  } else if (o->save_only_path) {
    /* A project reports "loaded" only later, so the application is held to keep the main loop
       running until then. Without --load no hold is taken here, and the saving falls to
       launcher_shutdown. */
    if (o->load_path)
      g_application_hold (application);
  } else if (!set_requested_sinks (launcher) || !prepare_run (launcher)) {
    priv->exit_code = 1;
  }
done:
  G_APPLICATION_CLASS (mox_launcher_parent_class)->startup (application);
}

static void
launcher_shutdown (GApplication *application)
{
  /* The steps depend on their order. The project is saved while the pipeline still exists, the
     pipeline goes to the NULL state before finish_validation releases it, and that function runs
     before crv_validate_deinit because it still calls into the validation library. */
  MOXLauncherPrivate *priv = MOX_LAUNCHER (application)->priv;
  /* A failed load or an early end never overwrites a project. */
  if (priv->timeline && priv->exit_code == 0)
    save_timeline_if_asked (MOX_LAUNCHER (application));
  gint result = 0;
  if (priv->pipeline) {
    crv_element_set_state (CRV_ELEMENT (priv->pipeline), CRV_STATE_NULL);
    CrvBus *bus = crv_pipeline_get_bus (CRV_PIPELINE (priv->pipeline));
    crv_bus_remove_signal_watch (bus);
    crv_object_unref (bus);
    /* finish_validation takes over the launcher's reference and drops it. Stealing the pointer
       clears the field, so nothing later can reach the released pipeline through it. */
    result = finish_validation (g_steal_pointer (&priv->pipeline));
  }
  crv_validate_deinit ();
  /* An earlier failure keeps its code: exit_code 1 with a result of 3 stays 1, while exit_code 0
     becomes 3. */
  if (priv->exit_code == 0)
    priv->exit_code = result;
  g_clear_pointer (&priv->timeline, crv_object_unref);
  g_clear_pointer (&priv->options.timeline_description, g_free);
  G_APPLICATION_CLASS (mox_launcher_parent_class)->shutdown (application);
}

static void
launcher_finalize (GObject *object)
{
  ParsedOptions *o = &MOX_LAUNCHER (object)->priv->options;
  /* The table holds the addresses of the fields, so that one loop can free each text and set its
     field to NULL. A new string option has to be added here; timeline_description is cleared in
     launcher_shutdown instead. */
  gchar **texts[] = {
    &o->load_path, &o->save_path, &o->save_only_path, &o->outputuri, &o->format, &o->encoding_profile,
    &o->profile_from, &o->container_profile, &o->videosink, &o->audiosink, &o->video_track_caps,
    &o->audio_track_caps, &o->scenario, &o->testfile,
  };
  for (guint i = 0; i < G_N_ELEMENTS (texts); i++)
    g_clear_pointer (texts[i], g_free);
  G_OBJECT_CLASS (mox_launcher_parent_class)->finalize (object);
}

static void
mox_launcher_class_init (MOXLauncherClass *klass)
{
  G_APPLICATION_CLASS (klass)->local_command_line = launcher_local_command_line;
  G_APPLICATION_CLASS (klass)->startup = launcher_startup;
  G_APPLICATION_CLASS (klass)->shutdown = launcher_shutdown;
  G_OBJECT_CLASS (klass)->finalize = launcher_finalize;
}

static void
mox_launcher_init (MOXLauncher *launcher)
{
  launcher->priv = mox_launcher_get_instance_private (launcher);
  /* Only defaults other than zero are set, as GObject fills the private block with zeros.
     interactive has to start as TRUE because --no-interactive is a reversed flag: giving it stores
     FALSE. */
  launcher->priv->options.track_types = MOX_TRACK_TYPE_AUDIO | MOX_TRACK_TYPE_VIDEO;
  launcher->priv->options.interactive = TRUE;
  launcher->priv->rate = 1.0;
  launcher->priv->target_state = CRV_STATE_PLAYING;
}

MOXLauncher *
mox_launcher_new (void)
{
  /* G_APPLICATION_NON_UNIQUE makes every process a primary instance, so the words are handled and
     the pipeline is built in this process and not passed to one already running. */
  return g_object_new (MOX_TYPE_LAUNCHER, "application-id", "org.corvane.MoxLaunch",
      "flags", G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE, NULL);
}

gint
mox_launcher_get_exit_code (MOXLauncher *launcher)
{
  /* Read this after g_application_run has returned, because launcher_shutdown can still replace a
     0 with the validation result. Parse errors are not recorded here, only in the status that
     launcher_local_command_line sets. */
  return launcher->priv->exit_code;
}
