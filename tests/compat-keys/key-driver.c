/* Test driver of the terminal key layer: prints every key it reads as
 * "key <virtual key> <text in hex, or ->", quits on 'q'. Keys are read by a
 * worker thread and queued to the main loop, or, with --main-loop, read on the
 * main loop after a worker has waited for them. */

#include "crv-compat-keys.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs a worker thread against the terminal input and a main loop that prints what arrives. In
   queue mode the worker reads keys itself; in main-loop mode it only waits, then hands the input
   over and sleeps until the main loop has emptied it. On the way out the input is stopped and the
   worker released and joined before the queue and the input go away. */
static gboolean read_on_main_loop;
static gboolean exit_on_q;
static gboolean reopen;

static const GOptionEntry options[] = {
  { "main-loop", 0, 0, G_OPTION_ARG_NONE, &read_on_main_loop, "Read the keys on the main loop", NULL },
  { "exit-on-q", 0, 0, G_OPTION_ARG_NONE, &exit_on_q, "Call exit() on 'q' with the input still open", NULL },
  { "reopen", 0, 0, G_OPTION_ARG_NONE, &reopen, "Open, close and open the input again", NULL },
  { NULL }
};

static GMainLoop *loop;
static CrvCompatConsoleInput *input;

/* The hand-over between the waiting worker and the main loop. */
static GMutex handover_lock;
static GCond handover_done;
/* True while the main loop has the input. Like quitting, it is changed only with the lock held. */
static gboolean handed_over;
static gboolean quitting;

static void
print_line (const char *line)
{
  fputs (line, stdout);
  fputc ('\n', stdout);
  fflush (stdout);
}

/* Runs on the main loop in both modes, so it may quit the loop directly. */
static void
handle_key (const CrvCompatKey *key, gpointer user_data)
{
  GString *line = g_string_new (NULL);

  (void) user_data;
  g_string_printf (line, "key %u ", key->virtual_key);
  if (key->text[0] == '\0')
    g_string_append_c (line, '-');
  /* The cast keeps bytes above 7f at two digits: c3 would print as ffffffc3 where char is signed. */
  for (const char *c = key->text; *c != '\0'; c++)
    g_string_append_printf (line, "%02x", (guint8) *c);
  print_line (line->str);
  g_string_free (line, TRUE);
  if (strcmp (key->text, "q") == 0) {
    if (exit_on_q)
      exit (0);
    g_main_loop_quit (loop);
  }
}

/* After the keys still queued. */
static gboolean
on_input_ended (gpointer data)
{
  (void) data;
  print_line ("ended");
  g_main_loop_quit (loop);
  return G_SOURCE_REMOVE;
}

static void
report_end (CrvCompatConsoleResult result)
{
  /* The low priority lets key callbacks of higher priority run before the loop is quit. Other
     results post nothing. */
  if (result == CRV_COMPAT_CONSOLE_ENDED)
    g_idle_add_full (G_PRIORITY_LOW, on_input_ended, NULL, NULL);
}

static gpointer
read_keys (gpointer data)
{
  CrvCompatKeyQueue *queue = data;
  CrvCompatConsoleResult result;
  CrvCompatKey key;

  while ((result = crv_compat_console_input_next_key (input, &key)) == CRV_COMPAT_CONSOLE_KEY)
    crv_compat_key_queue_push (queue, &key);
  report_end (result);
  return NULL;
}

/* Reads one key a call and stays installed while there are more, then gives the input back to the
   worker. */
static gboolean
read_key_on_main_loop (gpointer data)
{
  CrvCompatKey key;

  (void) data;
  if (crv_compat_console_input_read_key (input, &key) == CRV_COMPAT_CONSOLE_KEY) {
    handle_key (&key, NULL);
    return G_SOURCE_CONTINUE;
  }
  g_mutex_lock (&handover_lock);
  handed_over = FALSE;
  g_cond_signal (&handover_done);
  g_mutex_unlock (&handover_lock);
  return G_SOURCE_REMOVE;
}

static gpointer
wait_for_keys (gpointer data)
{
  CrvCompatConsoleResult result;

  (void) data;
  while ((result = crv_compat_console_input_wait (input)) == CRV_COMPAT_CONSOLE_READY) {
    g_mutex_lock (&handover_lock);
    /* Set before the idle source is added and under the lock, so the main loop cannot clear it too
       early. Waiting for it to clear also keeps the worker from adding a second source for the
       same keys. */
    handed_over = TRUE;
    g_idle_add (read_key_on_main_loop, NULL);
    /* The loop covers wakeups without a signal, and quitting covers a main loop that ended before
       the input was emptied. */
    while (handed_over && !quitting)
      g_cond_wait (&handover_done, &handover_lock);
    g_mutex_unlock (&handover_lock);
  }
  report_end (result);
  return NULL;
}

int
main (int argc, char **argv)
{
  GOptionContext *context = g_option_context_new ("- print the keys read from the terminal");
  GError *error = NULL;
  CrvCompatKeyQueue *queue = NULL;
  GThread *worker;

  g_option_context_add_main_entries (context, options, NULL);
  if (!g_option_context_parse (context, &argc, &argv, &error)) {
    fprintf (stderr, "%s\n", error->message);
    return 2;
  }
  g_option_context_free (context);

  input = crv_compat_console_input_open (&error);
  if (input != NULL && reopen) {
    crv_compat_console_input_close (input);
    input = crv_compat_console_input_open (&error);
  }
  if (input == NULL) {
    /* A missing terminal is an answer and not a failure, hence status 0. */
    printf ("not available: %s\n", error->message);
    g_error_free (error);
    return 0;
  }
  loop = g_main_loop_new (NULL, FALSE);
  if (read_on_main_loop) {
    worker = g_thread_new ("key-waiter", wait_for_keys, NULL);
  } else {
    queue = crv_compat_key_queue_new (handle_key, NULL);
    worker = g_thread_new ("key-reader", read_keys, queue);
  }
  print_line ("ready");
  g_main_loop_run (loop);

  /* Comes before the join, as the worker may be blocked on the input. */
  crv_compat_console_input_stop (input);
  g_mutex_lock (&handover_lock);
  /* After "q" the idle source does not run again, so handed_over may stay set; without this flag
     the worker would wait for ever and the join with it. */
  quitting = TRUE;
  g_cond_signal (&handover_done);
  g_mutex_unlock (&handover_lock);
  g_thread_join (worker);
  crv_compat_key_queue_free (queue);
  crv_compat_console_input_close (input);
  g_main_loop_unref (loop);
  print_line ("closed");
  return 0;
}
