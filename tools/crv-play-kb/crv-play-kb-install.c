/*
 * Runs at most one console key reader at a time and passes its keys to the installed callback.
 * Installing stops the old reader, opens the terminal input, lets the reader class create its
 * record and starts a worker thread that reads keys until the input stops or ends. Keys come back
 * through crv_play_kb_deliver on the main loop, the thread that also changes the callback, so no
 * lock is used.
 */
#include "crv-play-kb-install.h"

#include <corvane/corvane.h>
#include <stdio.h>

#include "crv-compat-terminal.h"

static CrvPlayKbFunc kb_callback;
static gpointer kb_callback_data;
static const CrvPlayKbReaderClass *current_class;
static gpointer reader;
static CrvCompatConsoleInput *input;
static GThread *thread;

static gpointer
crv_play_kb_win32_thread (gpointer data)
{
  if (kb_callback == NULL)
    return NULL;
  /* A requested stop is silent; only input that ended by itself is logged. */
  if (current_class->read_keys (data, input) == CRV_COMPAT_CONSOLE_ENDED)
    CRV_WARNING ("WaitForMultipleObject Failed");
  return NULL;
}

/* The order is fixed: wake and stop release the worker, the join waits for it, and only then may
   its record and input go. */
static void
stop_reader (void)
{
  if (current_class->wake != NULL)
    current_class->wake (reader);
  crv_compat_console_input_stop (input);
  g_thread_join (g_steal_pointer (&thread));
  if (current_class->destroy != NULL)
    current_class->destroy (reader);
  reader = NULL;
  crv_compat_console_input_close (g_steal_pointer (&input));
}

/* The terminal's key input, or NULL after logging why there is none. */
static CrvCompatConsoleInput *
open_input (void)
{
  GError *error = NULL;
  CrvCompatConsoleInput *opened = crv_compat_console_input_open (&error);

  if (opened == NULL) {
    if (g_error_matches (error, CRV_COMPAT_CONSOLE_INPUT_ERROR, CRV_COMPAT_CONSOLE_INPUT_ERROR_STOP_PIPE))
      CRV_WARNING ("Couldn't create event handle");
    else
      CRV_WARNING ("Couldn't get console handle");
    CRV_INFO ("%s", error->message);
    g_error_free (error);
  }
  return opened;
}

gboolean
crv_play_kb_install (const CrvPlayKbReaderClass *reader_class, CrvPlayKbFunc kb_func, gpointer user_data)
{
  if (!crv_compat_isatty (crv_compat_fileno (stdin))) {
    CRV_INFO ("stdin is not connected to a terminal");
    return FALSE;
  }
  /* The old reader goes first, even if opening the new input then fails. */
  if (reader != NULL)
    stop_reader ();
  if (kb_func == NULL) {
    kb_callback = NULL;
    kb_callback_data = user_data;
    return TRUE;
  }

  input = open_input ();
  if (input == NULL)
    return FALSE;
  kb_callback = kb_func;
  kb_callback_data = user_data;
  current_class = reader_class;
  reader = reader_class->create (input);
  thread = g_thread_new ("crv-play-kb", crv_play_kb_win32_thread, reader);
  return TRUE;
}

void
crv_play_kb_deliver (const gchar *key_text)
{
  if (kb_callback != NULL)
    kb_callback (key_text, kb_callback_data);
}

gboolean
crv_play_kb_is_current (gconstpointer candidate)
{
  return candidate == reader;
}
