/* The "set-subtitle" action: points a playbin's subtitle URI at a file
 * named after the media it plays. */
#include "crv-validate.h"

#include <gio/gio.h>

/* Handles one action by reading the URI the pipeline is playing, deriving a sibling file's URI
   from it and writing that to the pipeline's "suburi" property. The handler runs only once
   register_set_subtitle has tied it to the action name. It holds a pipeline reference from the
   first call on, so every return after the NULL check has to drop it. Missing parameters and
   pipelines without a current URI are reported on the scenario and end the action with an error
   value. */
static gint
set_subtitle (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  CrvElement *pipeline = crv_validate_scenario_get_pipeline (scenario);
  if (pipeline == NULL) {
    crv_validate_report (CRV_VALIDATE_REPORTER (scenario), CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR,
        "Can't execute a '%s' action after the pipeline has been destroyed.", action->type);
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED;
  }
  const gchar *subtitle_file = crv_structure_get_string (action->structure, "subtitle-file");
  if (subtitle_file == NULL) {
    crv_validate_report (CRV_VALIDATE_REPORTER (scenario), CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR,
        "No 'subtitle-file' specified in 'set-subtile'");
    crv_object_unref (pipeline);
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  /* Optional: NULL just means no folder goes into the name, so it is not reported. */
  const gchar *subtitle_dir = crv_structure_get_string (action->structure, "subtitle-dir");
  gchar *current_uri = NULL;
  /* Looked up first because g_object_get warns about a property the class lacks. An element
     without it leaves current_uri NULL and ends in the report below. */
  if (g_object_class_find_property (G_OBJECT_GET_CLASS (pipeline), "current-uri"))
    g_object_get (pipeline, "current-uri", &current_uri, NULL);
  if (current_uri == NULL) {
    crv_validate_report (CRV_VALIDATE_REPORTER (scenario), CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR,
        "'%s' needs a pipeline playing a URI, and %s has no current URI", action->type,
        CRV_OBJECT_NAME (pipeline));
    crv_object_unref (pipeline);
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }

  GFile *media = g_file_new_for_uri (current_uri);
  GFile *folder = g_file_get_parent (media);
  gchar *base = g_file_get_basename (media);
  gchar *name = subtitle_dir ? g_strconcat (subtitle_dir, G_DIR_SEPARATOR_S, base, subtitle_file, NULL)
      : g_strconcat (base, subtitle_file, NULL);
  /* With no parent folder the name is taken as a local path, relative to the working directory if
     it is not absolute. */
  GFile *subtitle = folder ? g_file_get_child (folder, name) : g_file_new_for_path (name);
  gchar *uri = g_file_get_uri (subtitle);
  crv_validate_printf (action, "Setting subtitle file to: %s", uri);
  g_object_set (pipeline, "suburi", uri, NULL);

  g_free (uri);
  g_object_unref (subtitle);
  g_free (name);
  g_free (base);
  g_clear_object (&folder);
  g_object_unref (media);
  g_free (current_uri);
  crv_object_unref (pipeline);
  return CRV_VALIDATE_EXECUTE_ACTION_OK;
}

/* The registration passes no row count, so the row with a NULL name must stay last. */
static const CrvValidateActionParameter set_subtitle_parameters[] = {
  { "subtitle-file", "Sets a subtitles file on a playbin pipeline", TRUE, "string (A URI)", NULL, NULL, { NULL } },
  { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }
};

void
register_set_subtitle (void)
{
  /* Static, so it starts FALSE and survives between calls; a later call returns before registering
     the same name again. */
  static gboolean registered;
  if (registered)
    return;
  registered = TRUE;
  crv_validate_register_action_type ("set-subtitle", "validate-launcher", set_subtitle, set_subtitle_parameters,
      "Action to set a subtitle file to use on a playbin pipeline.\n"
      "The subtitles file that will be used should be specified\n"
      "relative to the playbin URI in use thanks to the subtitle-file\n"
      "action property. You can also specify a folder with subtitle-dir\n"
      "For example if playbin.uri='file://some/uri.mov'\n"
      "and action looks like 'set-subtitle, subtitle-file=en.srt'\n"
      "the subtitle URI will be set to 'file:///some/uri.mov.en.srt'\n",
      CRV_VALIDATE_ACTION_TYPE_NONE);
}
