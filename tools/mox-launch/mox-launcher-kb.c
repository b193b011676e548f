/* The console key handler. Until the key reader runs here, installing a
 * handler only answers whether standard input is a terminal. */
#include "mox-launcher.h"
#include "crv-compat-terminal.h"

#include <stdio.h>

static CrvPlayKbFunc current_handler;
static gpointer current_data;

gboolean
crv_play_kb_set_key_handler (CrvPlayKbFunc handler, gpointer user_data)
{
  if (handler != NULL && !crv_compat_isatty (crv_compat_fileno (stdin)))
    return FALSE;
  current_handler = handler;
  current_data = user_data;
  return TRUE;
}

void
keyboard_cb (const gchar *key_input, gpointer user_data)
{
  GApplication *application = user_data;
  if (key_input[0] != '\0' && key_input[1] == '\0' && (key_input[0] == 'q' || key_input[0] == 'Q' || key_input[0] == 27))
    g_application_quit (application);
}
