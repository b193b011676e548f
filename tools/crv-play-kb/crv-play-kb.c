/* The console key reader. The reader thread itself is not built yet, so on
 * a terminal it answers that it cannot be started. */
#include "crv-play-kb.h"

#include <corvane/corvane.h>
#include <stdio.h>

#include "crv-compat-terminal.h"

static CrvPlayKbFunc kb_callback;
static gpointer kb_callback_data;

gboolean
crv_play_kb_set_key_handler (CrvPlayKbFunc kb_func, gpointer user_data)
{
  if (!crv_compat_isatty (crv_compat_fileno (stdin))) {
    CRV_INFO ("stdin is not connected to a terminal");
    return FALSE;
  }
  if (kb_func == NULL) {
    kb_callback = NULL;
    kb_callback_data = user_data;
    return TRUE;
  }
  CRV_WARNING ("Couldn't get console handle");
  return FALSE;
}
