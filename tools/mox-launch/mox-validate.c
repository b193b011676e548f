/* The validation glue. Without validation the position printer runs;
 * the validation library's monitors, scenarios and test files join here. */
#include "mox-launcher.h"

#define POSITION_INTERVAL_MS 200

gboolean
activate_validation (MOXPipeline *pipeline, MOXLauncher *launcher, ParsedOptions *options)
{
  options->needs_set_state = TRUE;
  guint id = g_timeout_add (POSITION_INTERVAL_MS, print_position, pipeline);
  g_object_set_data (G_OBJECT (pipeline), "pposition-id", GUINT_TO_POINTER (id));
  return TRUE;
}

gint
finish_validation (MOXPipeline *pipeline)
{
  guint id = GPOINTER_TO_UINT (g_object_get_data (G_OBJECT (pipeline), "pposition-id"));
  if (id)
    g_source_remove (id);
  crv_object_unref (pipeline);
  return 0;
}

void
process_mox_meta (const gchar *testfile)
{
  (void) testfile;
}

gint
mox_validate_print_action_types (const gchar **names, gint count)
{
  CRV_ERROR ("Could not print all wanted types");
  return 1;
}

gboolean
mox_validate_setup_test_file (const gchar *path, gboolean use_fakesinks, GError **error)
{
  g_set_error (error, G_OPTION_ERROR, G_OPTION_ERROR_FAILED, "test files need the validation library: %s", path);
  return FALSE;
}
