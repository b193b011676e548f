/* mox-launch-1.0: builds an editing timeline from a project or a
 * description and plays it. */
#include "mox-launcher.h"

#include <locale.h>

int
main (int argc, char *argv[])
{
  setlocale (LC_ALL, "");
  MOXLauncher *launcher = mox_launcher_new ();
  gint result = g_application_run (G_APPLICATION (launcher), argc, argv);
  if (result == 0)
    result = mox_launcher_get_exit_code (launcher);
  g_object_unref (launcher);
  mox_deinit ();
  crv_deinit ();
  return result;
}
