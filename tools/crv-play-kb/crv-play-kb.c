/* The console key reader: a worker thread reads the terminal's keys and hands
 * each to the current handler on the main loop. */
#include "crv-play-kb.h"

#include <corvane/corvane.h>
#include <stdio.h>

#include "crv-compat-keys.h"
#include "crv-compat-terminal.h"

typedef struct {
  GThread *thread;
  CrvCompatConsoleInput *input; /* the terminal, with its stop signal that stays set */
} CrvPlayKbReader;

static CrvPlayKbFunc kb_callback;
static gpointer kb_callback_data;
static CrvPlayKbReader *reader;
/* Kept for the process: keys queued before a removal meet whatever handler
 * is current when they are dispatched. */
static CrvCompatKeyQueue *key_queue;

static void
dispatch_key (const CrvCompatKey *key, gpointer data)
{
  (void) data;
  if (kb_callback != NULL)
    kb_callback (key->text, kb_callback_data);
}

static gpointer
crv_play_kb_win32_thread (gpointer data)
{
  CrvPlayKbReader *kb = data;
  CrvCompatConsoleResult result;
  CrvCompatKey key;

  if (kb_callback == NULL)
    return NULL;
  while ((result = crv_compat_console_input_next_key (kb->input, &key)) == CRV_COMPAT_CONSOLE_KEY)
    crv_compat_key_queue_push (key_queue, &key);
  if (result == CRV_COMPAT_CONSOLE_ENDED)
    CRV_WARNING ("WaitForMultipleObject Failed");
  return NULL;
}

static void
stop_reader (void)
{
  crv_compat_console_input_stop (reader->input);
  g_thread_join (reader->thread);
  crv_compat_console_input_close (reader->input);
  g_clear_pointer (&reader, g_free);
}

gboolean
crv_play_kb_set_key_handler (CrvPlayKbFunc kb_func, gpointer user_data)
{
  GError *error = NULL;
  CrvPlayKbReader *kb;

  if (!crv_compat_isatty (crv_compat_fileno (stdin))) {
    CRV_INFO ("stdin is not connected to a terminal");
    return FALSE;
  }
  if (reader != NULL)
    stop_reader ();
  if (kb_func == NULL) {
    kb_callback = NULL;
    kb_callback_data = user_data;
    return TRUE;
  }

  kb = g_new0 (CrvPlayKbReader, 1);
  kb->input = crv_compat_console_input_open (&error);
  if (kb->input == NULL) {
    if (g_error_matches (error, CRV_COMPAT_CONSOLE_INPUT_ERROR, CRV_COMPAT_CONSOLE_INPUT_ERROR_STOP_PIPE))
      CRV_WARNING ("Couldn't create event handle");
    else
      CRV_WARNING ("Couldn't get console handle");
    CRV_INFO ("%s", error->message);
    g_error_free (error);
    g_free (kb);
    return FALSE;
  }
  kb_callback = kb_func;
  kb_callback_data = user_data;
  if (key_queue == NULL)
    key_queue = crv_compat_key_queue_new (dispatch_key, NULL);
  kb->thread = g_thread_new ("crv-play-kb", crv_play_kb_win32_thread, kb);
  reader = kb;
  return TRUE;
}
