/* The console key reader: a worker thread reads the terminal's keys and hands
 * each to the current handler on the main loop. */
#include "crv-play-kb.h"

#include <corvane/corvane.h>

#include "crv-play-kb-install.h"

typedef struct {
  GThread *thread;
  CrvCompatConsoleInput *input; /* the terminal, with its stop signal that stays set */
} CrvPlayKbReader;

/* Kept for the process: keys queued before a removal meet whatever handler
 * is current when they are dispatched. */
static CrvCompatKeyQueue *key_queue;

static void
dispatch_key (const CrvCompatKey *key, gpointer data)
{
  (void) data;
  crv_play_kb_deliver (key->text);
}

static gpointer
crv_play_kb_win32_thread (gpointer data)
{
  CrvPlayKbReader *kb = data;
  CrvCompatConsoleResult result;
  CrvCompatKey key;

  while ((result = crv_compat_console_input_next_key (kb->input, &key)) == CRV_COMPAT_CONSOLE_KEY)
    crv_compat_key_queue_push (key_queue, &key);
  if (result == CRV_COMPAT_CONSOLE_ENDED)
    CRV_WARNING ("WaitForMultipleObject Failed");
  return NULL;
}

static gpointer
start_reader (CrvCompatConsoleInput *input)
{
  CrvPlayKbReader *kb = g_new0 (CrvPlayKbReader, 1);

  kb->input = input;
  if (key_queue == NULL)
    key_queue = crv_compat_key_queue_new (dispatch_key, NULL);
  kb->thread = g_thread_new ("crv-play-kb", crv_play_kb_win32_thread, kb);
  return kb;
}

static void
stop_reader (gpointer data)
{
  CrvPlayKbReader *kb = data;

  crv_compat_console_input_stop (kb->input);
  g_thread_join (kb->thread);
  crv_compat_console_input_close (kb->input);
  g_free (kb);
}

static const CrvPlayKbReaderClass thread_reader = { start_reader, stop_reader };

gboolean
crv_play_kb_set_key_handler (CrvPlayKbFunc kb_func, gpointer user_data)
{
  return crv_play_kb_install (&thread_reader, kb_func, user_data);
}
