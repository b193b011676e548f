/* The validation glue. Without validation the position printer runs;
 * with it the pipeline runs under the validation library's monitors and
 * a scenario or test file may carry the launcher's own words. */
#include "mox-launcher.h"

#include <corvane/validate/validate.h>
#include <string.h>

/* Runs the pipeline with or without the validation library and turns the outcome into an exit
   code. activate_validation either starts a position timer or creates a runner and a monitor, and
   finish_validation ends whichever is there; the two communicate through data set on the pipeline
   object, so both need the same one. During a validated run, on_bin_add_post reports decoders
   placed in the wrong kind of track, and on_report_added dumps the pipeline graph for critical
   reports. Other functions apply a test file's metadata and list the action types. */
#define POSITION_INTERVAL_MS 200
#define WRONG_DECODER_ISSUE "mox::wrong-decoder-added"

static void
on_report_added (CrvValidateRunner *runner, CrvValidateReport *report, CrvElement *pipeline)
{
  /* The pipeline is a plain pointer here, as g_signal_connect takes no reference. It has to live
     as long as the runner can report, which is why finish_validation asks the runner for its
     result before releasing the pipeline. */
  if (crv_validate_report_get_level (report) == CRV_VALIDATE_REPORT_LEVEL_CRITICAL)
    crv_debug_bin_to_dot_file_with_ts (CRV_BIN (pipeline), CRV_DEBUG_GRAPH_SHOW_ALL, "mox-launch--validate-error");
}

static void
register_wrong_decoder_issue (void)
{
  crv_validate_issue_register (crv_validate_issue_new (g_quark_from_static_string (WRONG_DECODER_ISSUE),
      "Wrong decoder type added to track.",
      "In a specific track type we should never create decoders for some other types (No audio decoder should "
      "be added in a Video track).",
      CRV_VALIDATE_REPORT_LEVEL_CRITICAL));
}

static MOXTrack *
track_holding (CrvElement *element)
{
  /* Climbs from parent to parent until it meets a track, holding one reference at a time: the next
     parent is fetched before the current one is released. The track comes back with a reference
     that the caller must drop; NULL means there is no track above the element. */
  CrvObject *parent = crv_object_get_parent (CRV_OBJECT (element));
  while (parent && !MOX_IS_TRACK (parent)) {
    CrvObject *next = crv_object_get_parent (parent);
    crv_object_unref (parent);
    parent = next;
  }
  return parent ? MOX_TRACK (parent) : NULL;
}

/* Runs in the thread that adds the element; a decoder must decode the
 * kind of its track. */
static void
on_bin_add_post (CrvTracer *tracer, guint64 timestamp, CrvBin *bin, CrvElement *element, gboolean success)
{
  CrvValidateMonitor *monitor = g_object_get_data (G_OBJECT (element), "validate-monitor");
  if (monitor == NULL || !CRV_IS_VALIDATE_ELEMENT_MONITOR (monitor)
      || !crv_validate_element_monitor_is_decoder (CRV_VALIDATE_ELEMENT_MONITOR (monitor)))
    return;
  MOXTrack *track = track_holding (element);
  if (track == NULL)
    return;
  const gchar *klass = crv_element_class_get_metadata (CRV_ELEMENT_GET_CLASS (element), CRV_ELEMENT_METADATA_KLASS);
  if (klass == NULL)
    klass = "";
  GQuark issue = g_quark_from_static_string (WRONG_DECODER_ISSUE);
  MOXTrackType type = mox_track_get_track_type (track);
  /* Still images count as video: a class of `Codec/Decoder/Image` passes in a video track and is
     reported in an audio one. Tracks of other types are not checked. */
  if (type == MOX_TRACK_TYPE_AUDIO && !strstr (klass, "Audio"))
    crv_validate_report (CRV_VALIDATE_REPORTER (monitor), issue, "Adding non audio decoder %s in audio track %s.",
        CRV_ELEMENT_NAME (element), CRV_ELEMENT_NAME (track));
  else if (type == MOX_TRACK_TYPE_VIDEO && !strstr (klass, "Video") && !strstr (klass, "Image"))
    crv_validate_report (CRV_VALIDATE_REPORTER (monitor), issue, "Adding non video decoder %s in video track %s.",
        CRV_ELEMENT_NAME (element), CRV_ELEMENT_NAME (track));
  crv_object_unref (track);
}

/* A scenario or test file may bring the launcher's words: they are parsed
 * as a command line of their own and give the timeline. */
static void
take_scenario_description (MOXLauncher *launcher, CrvValidateMonitor *monitor, ParsedOptions *options)
{
  CrvValidateScenario *scenario = crv_validate_bin_monitor_get_scenario (CRV_VALIDATE_BIN_MONITOR (monitor));
  const CrvStructure *description = scenario ? crv_validate_scenario_get_description (scenario) : NULL;
  if (description == NULL)
    return;
  gchar **words = crv_validate_utils_get_strv (description, "mox-options");
  if (words == NULL)
    words = crv_validate_utils_get_strv (description, "args");
  gboolean ignore_eos;
  if (crv_structure_get_boolean (description, "ignore-eos", &ignore_eos))
    options->ignore_eos = ignore_eos;
  if (words == NULL)
    return;
  guint count = g_strv_length (words);
  /* Two extra slots are needed: one in front, because parsing skips the first word as the program
     name, and one for the closing NULL. Three words give five slots, with the words at 1 to 3 and
     NULL at 4. */
  gchar **command_line = g_new0 (gchar *, count + 2);
  command_line[0] = g_strdup ("something");
  for (guint i = 0; i < count; i++)
    command_line[i + 1] = g_strdup (words[i]);
  /* The NULL context makes parse_command_line keep sinks that were already chosen. It writes to
     the launcher's own options, so `options` has to be that same structure for the description
     built next to match them. */
  parse_command_line (launcher, &command_line, NULL, NULL, NULL);
  g_free (options->timeline_description);
  options->timeline_description = build_timeline_description (command_line, options);
  g_strfreev (command_line);
  g_strfreev (words);
}

gboolean
activate_validation (MOXPipeline *pipeline, MOXLauncher *launcher, ParsedOptions *options)
{
  if (!options->enable_validate) {
    /* Without a monitor to change the pipeline's state, that is left to the launcher. The timer
       holds the pipeline as a plain pointer, so its id is kept on the pipeline for
       finish_validation to stop it before the release. */
    options->needs_set_state = TRUE;
    guint id = g_timeout_add (POSITION_INTERVAL_MS, print_position, pipeline);
    g_object_set_data (G_OBJECT (pipeline), "pposition-id", GUINT_TO_POINTER (id));
    return TRUE;
  }
  crv_validate_init ();
  if (options->testfile) {
    if (options->scenario)
      return !launcher_fatal (launcher, "Can not specify scenario and testfile at the same time");
    if (!options->mute) {
      CrvStructure *globals = crv_structure_new ("globals",
          "videosink", G_TYPE_STRING, options->videosink ? options->videosink : "autovideosink",
          "audiosink", G_TYPE_STRING, options->audiosink ? options->audiosink : "autoaudiosink", NULL);
      crv_validate_set_globals (globals);
      crv_structure_free (globals);
    }
  } else if (options->scenario && g_strcmp0 (options->scenario, "none") != 0) {
    /* The scenario is tied to a pipeline name pattern: `seek` becomes `seek->moxpipeline*`. The
       value replaces an inherited one and has to be set before the monitor below is created and
       asked for its scenario. */
    gchar *value = g_strconcat (options->scenario, "->moxpipeline*", NULL);
    g_setenv ("CRV_VALIDATE_SCENARIO", value, TRUE);
    g_free (value);
  }
  mox_validate_register_action_types ();
  register_wrong_decoder_issue ();

  CrvValidateRunner *runner = crv_validate_runner_new ();
  crv_tracing_register_hook (CRV_TRACER (runner), "bin-add-post", G_CALLBACK (on_bin_add_post));
  g_signal_connect (runner, "report-added", G_CALLBACK (on_report_added), pipeline);
  CrvValidateMonitor *monitor = crv_validate_monitor_factory_create (CRV_OBJECT (pipeline), runner, NULL);
  take_scenario_description (launcher, monitor, options);
  crv_validate_reporter_set_handle_g_logs (CRV_VALIDATE_REPORTER (monitor));
  gboolean handles_states = FALSE;
  g_object_get (monitor, "handles-states", &handles_states, NULL);
  options->needs_set_state = !handles_states;
  /* The library already keeps the monitor on the pipeline as "validate-monitor". */
  g_object_set_data (G_OBJECT (pipeline), "runner-monitor", runner);
  return TRUE;
}

gint
finish_validation (MOXPipeline *pipeline)
{
  /* Takes over the caller's reference to the pipeline. Both pointers are read first, since they
     are stored on the object that is about to be released. A runner marks a validated run and
     gives the result; without one the result is 0. */
  CrvValidateMonitor *monitor = g_object_get_data (G_OBJECT (pipeline), "validate-monitor");
  CrvValidateRunner *runner = g_object_get_data (G_OBJECT (pipeline), "runner-monitor");
  gint result = 0;
  if (runner) {
    result = crv_validate_runner_exit (runner, TRUE);
    crv_object_unref (pipeline);
    g_object_unref (runner);
  } else {
    guint id = GPOINTER_TO_UINT (g_object_get_data (G_OBJECT (pipeline), "pposition-id"));
    if (id)
      g_source_remove (id);
    crv_object_unref (pipeline);
  }
  if (monitor) {
    crv_validate_reporter_purge_reports (CRV_VALIDATE_REPORTER (monitor));
    g_object_unref (monitor);
  }
  return result;
}

static guint
highest_compositor_rank (void)
{
  GList *factories = crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_ELEMENT_FACTORY);
  guint highest = 0;
  for (GList *l = factories; l; l = l->next) {
    const gchar *klass = crv_element_factory_get_metadata (l->data, CRV_ELEMENT_METADATA_KLASS);
    if (klass && strstr (klass, "Compositor"))
      highest = MAX (highest, crv_plugin_feature_get_rank (l->data));
  }
  crv_plugin_feature_list_free (factories);
  return highest;
}

/* A test file may name the compositor the tracks should mix with: it is
 * ranked above every other. Problems only reach the debug log. */
void
process_mox_meta (const gchar *testfile)
{
  if (testfile == NULL)
    return;
  GList *structures = crv_validate_utils_structs_parse_from_filename (testfile, NULL, NULL);
  const CrvStructure *meta = NULL;
  for (GList *l = structures; l && meta == NULL; l = l->next)
    if (crv_structure_has_name (l->data, "meta"))
      meta = l->data;
  const gchar *fields = meta ? crv_structure_get_string (meta, "mox") : NULL;
  if (fields) {
    /* The field holds only the inner part of a structure, so a name and an end are added before
       parsing: `compositor-factory=x` becomes `mox,compositor-factory=x;`. */
    gchar *text = g_strdup_printf ("mox,%s;", fields);
    CrvStructure *mox = crv_structure_from_string (text, NULL);
    g_free (text);
    const gchar *name = mox ? crv_structure_get_string (mox, "compositor-factory") : NULL;
    if (mox == NULL) {
      CRV_WARNING ("Failed to parse `mox` meta: %s", fields);
    } else if (name) {
      CrvElementFactory *factory = crv_element_factory_find (name);
      if (factory == NULL) {
        CRV_WARNING ("Could not find compositor factory: %s", name);
      } else {
        /* With 256 as the highest rank found, the named factory gets 257. It may itself be the one
           that was found, and then still goes up by one. */
        guint highest = highest_compositor_rank ();
        crv_plugin_feature_set_rank (CRV_PLUGIN_FEATURE (factory), highest + 1);
        CRV_INFO ("Setting compositor factory '%s' rank to %d (max was %d)", name, highest + 1, highest);
        crv_object_unref (factory);
      }
    }
    if (mox)
      crv_structure_free (mox);
  }
  /* Freed last, because meta and fields point into this list. */
  crv_validate_utils_structs_free (structures);
}

gint
mox_validate_print_action_types (const gchar **names, gint count)
{
  /* MOX's own action types have to be registered before the library prints, or they would be
     missing from the list. The return value serves as the exit status of --inspect-action-type. */
  mox_validate_register_action_types ();
  if (!crv_validate_print_action_types (names, count)) {
    CRV_ERROR ("Could not print all wanted types");
    return 1;
  }
  return 0;
}

gboolean
mox_validate_setup_test_file (const gchar *path, gboolean use_fakesinks, GError **error)
{
  crv_validate_setup_test_file (path, use_fakesinks);
  return TRUE;
}
