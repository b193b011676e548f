/* The console key reader: a worker thread reads the terminal's keys and hands
 * each to the current handler on the main loop. */
#include "crv-play-kb.h"

#include "crv-play-kb-install.h"

/* Kept for the process: keys queued before a removal meet whatever handler
 * is current when they are dispatched. */
static CrvCompatKeyQueue *key_queue;

static void
dispatch_key (const CrvCompatKey *key, gpointer data)
{
  (void) data;
  crv_play_kb_deliver (key->text);
}

/* The record is the key queue: the worker needs nothing else. */
static gpointer
create_reader (CrvCompatConsoleInput *input)
{
  (void) input;
  if (key_queue == NULL)
    key_queue = crv_compat_key_queue_new (dispatch_key, NULL);
  return key_queue;
}

static CrvCompatConsoleResult
read_keys (gpointer queue, CrvCompatConsoleInput *input)
{
  CrvCompatConsoleResult result;
  CrvCompatKey key;

  while ((result = crv_compat_console_input_next_key (input, &key)) == CRV_COMPAT_CONSOLE_KEY)
    crv_compat_key_queue_push (queue, &key);
  return result;
}

static const CrvPlayKbReaderClass thread_reader = { create_reader, read_keys, NULL, NULL };

gboolean
crv_play_kb_set_key_handler (CrvPlayKbFunc kb_func, gpointer user_data)
{
  return crv_play_kb_install (&thread_reader, kb_func, user_data);
}
