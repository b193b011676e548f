/* The console key reader: a worker thread only waits for the terminal and
 * asks the main loop to read; the main loop reads the keys and hands each to
 * the current handler. One read is pending at a time, and each of its
 * dispatches hands over one key, so a burst of keys neither floods the loop
 * with callbacks nor starves its other sources. */
#include "mox-launcher.h"

#include "crv-play-kb-install.h"

typedef struct {
  CrvCompatConsoleInput *input; /* the installer's, read on the main loop */
  GMutex lock;
  GCond drained;
  gboolean closing;      /* with lock */
  gboolean read_pending; /* with lock: the main loop has reads to do */
} CrvPlayKbReader;

static void
finish_read (CrvPlayKbReader *kb)
{
  g_mutex_lock (&kb->lock);
  kb->read_pending = FALSE;
  g_cond_signal (&kb->drained);
  g_mutex_unlock (&kb->lock);
}

/* One key per dispatch; the source stays while keys wait. */
static gboolean
read_console_key (gpointer data)
{
  CrvPlayKbReader *kb = data;
  CrvCompatKey key;

  if (crv_compat_console_input_read_key (kb->input, &key) != CRV_COMPAT_CONSOLE_KEY) {
    finish_read (kb);
    return G_SOURCE_REMOVE;
  }
  crv_play_kb_deliver (key.text);
  /* the handler may have removed or replaced the reader */
  return crv_play_kb_is_current (kb) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

static gpointer
create_reader (CrvCompatConsoleInput *input)
{
  CrvPlayKbReader *kb = g_new0 (CrvPlayKbReader, 1);

  kb->input = input;
  g_mutex_init (&kb->lock);
  g_cond_init (&kb->drained);
  return kb;
}

/* Waits for input, then for the main loop to have read all of it. */
static CrvCompatConsoleResult
wait_for_keys (gpointer data, CrvCompatConsoleInput *input)
{
  CrvPlayKbReader *kb = data;
  CrvCompatConsoleResult result;

  while ((result = crv_compat_console_input_wait (input)) == CRV_COMPAT_CONSOLE_READY) {
    g_mutex_lock (&kb->lock);
    if (kb->closing) {
      g_mutex_unlock (&kb->lock);
      return CRV_COMPAT_CONSOLE_STOPPED;
    }
    kb->read_pending = TRUE;
    g_idle_add (read_console_key, kb);
    while (kb->read_pending && !kb->closing)
      g_cond_wait (&kb->drained, &kb->lock);
    g_mutex_unlock (&kb->lock);
  }
  return result;
}

static void
wake_reader (gpointer data)
{
  CrvPlayKbReader *kb = data;

  g_mutex_lock (&kb->lock);
  kb->closing = TRUE;
  g_cond_signal (&kb->drained);
  g_mutex_unlock (&kb->lock);
}

static void
destroy_reader (gpointer data)
{
  CrvPlayKbReader *kb = data;

  /* a read posted but not yet begun still names the record */
  while (g_source_remove_by_user_data (kb))
    ;
  g_mutex_clear (&kb->lock);
  g_cond_clear (&kb->drained);
  g_free (kb);
}

static const CrvPlayKbReaderClass main_loop_reader = { create_reader, wait_for_keys, wake_reader, destroy_reader };

gboolean
crv_play_kb_set_key_handler (CrvPlayKbFunc kb_func, gpointer user_data)
{
  return crv_play_kb_install (&main_loop_reader, kb_func, user_data);
}
