/* crv-discoverer-1.0: asks the discoverer about each file, folder or URI
 * of the command line and prints what it finds. */
#include <corvane/corvane.h>
#include <corvane/pbutils/pbutils.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <locale.h>

#include "crv-compat-cmdline.h"
#include "discoverer-print.h"

/* Turns command line words into URIs, has a discoverer examine them and prints each result. A word
   may be a URI, a folder or a file; handle_word and handle_folder call each other to walk folder
   trees, and both end in discover_uri. In synchronous mode that call prints at once. In
   asynchronous mode it only queues, on_discovered prints from the main loop, and the count of
   outstanding results decides when the loop ends. One Run on real_main's stack is shared by all of
   these and must outlive the loop. */
typedef struct {
  CrvDiscoverer *discoverer;
  gboolean async;
  DiscovererPrintOptions print;
  GHashTable *open_folders; /* device:inode of the folders walked into */
  guint queued;             /* asynchronous results still to come */
  /* Made in asynchronous mode only; NULL otherwise. */
  GMainLoop *loop;
  /* The vector left after option parsing, with the program name at index 0; borrowed from main,
     which frees it. */
  gchar **words;
} Run;

/* Declared ahead because handle_folder and handle_word call each other. */
static void handle_word (Run *run, const gchar *word);

static gchar *
folder_key (const gchar *path)
{
  GStatBuf info;
  /* g_stat follows links, so a link to a folder gets the same key as the folder itself. On failure
     there is no key and the folder is walked without the loop check. */
  if (g_stat (path, &info) != 0)
    return NULL;
  return g_strdup_printf ("%" G_GUINT64_FORMAT ":%" G_GUINT64_FORMAT, (guint64) info.st_dev, (guint64) info.st_ino);
}

/* Every entry in listing order; a folder met again below itself (a link
 * loop) is not walked twice. Returns FALSE when path is no folder. */
static gboolean
handle_folder (Run *run, const gchar *path)
{
  GDir *dir = g_dir_open (path, 0, NULL);
  if (!dir)
    return FALSE;
  gchar *key = folder_key (path);
  /* If a/b links back to a, the key of a is already in the table when a/b is opened. TRUE is
     returned so that handle_word does not go on to treat the folder as a file. */
  if (key && g_hash_table_contains (run->open_folders, key)) {
    g_free (key);
    g_dir_close (dir);
    return TRUE;
  }
  if (key)
    g_hash_table_add (run->open_folders, key);
  const gchar *entry;
  while ((entry = g_dir_read_name (dir))) {
    gchar *child = g_strjoin (G_DIR_SEPARATOR_S, path, entry, NULL);
    handle_word (run, child);
    g_free (child);
  }
  g_dir_close (dir);
  if (key)
    g_hash_table_remove (run->open_folders, key);
  return TRUE;
}

static void
discover_uri (Run *run, const gchar *uri)
{
  if (run->async) {
    crv_discoverer_discover_uri_async (run->discoverer, uri);
    /* Counted up for each queued URI and down in on_discovered. */
    run->queued++;
    return;
  }
  GError *error = NULL;
  g_print ("Analyzing %s\n", uri);
  CrvDiscovererInfo *info = crv_discoverer_discover_uri (run->discoverer, uri, &error);
  /* Runs for failures too: info may then be NULL, and the printer falls back on the error. */
  discoverer_print_result (&run->print, info, error);
  if (info)
    crv_discoverer_info_unref (info);
  g_clear_error (&error);
}

static void
handle_word (Run *run, const gchar *word)
{
  /* URIs are tried first, then folders; whatever remains is taken as a file name. Nothing here
     checks that the file exists, so a missing one shows up in the discoverer's result. */
  if (crv_uri_is_valid (word)) {
    discover_uri (run, word);
    return;
  }
  if (handle_folder (run, word))
    return;
  gchar *cwd = g_get_current_dir ();
  /* g_filename_to_uri accepts absolute paths only, so "a.mkv" given in /tmp becomes /tmp/a.mkv
     first. */
  gchar *path = g_path_is_absolute (word) ? g_strdup (word) : g_build_filename (cwd, word, NULL);
  g_free (cwd);
  GError *error = NULL;
  gchar *uri = g_filename_to_uri (path, NULL, &error);
  g_free (path);
  if (!uri) {
    g_warning ("Couldn't convert filename to URI: %s\n", error->message);
    g_error_free (error);
    return;
  }
  discover_uri (run, uri);
  g_free (uri);
}

static void
on_discovered (CrvDiscoverer *discoverer, CrvDiscovererInfo *info, GError *error, gpointer data)
{
  Run *run = data;
  (void) discoverer;
  discoverer_print_result (&run->print, info, error);
  /* The test for more than zero keeps the unsigned count from wrapping round; the last expected
     result ends the loop. */
  if (run->queued > 0 && --run->queued == 0)
    g_main_loop_quit (run->loop);
}

static void
on_finished (CrvDiscoverer *discoverer, gpointer data)
{
  (void) discoverer;
  /* A second way out of the loop besides the count; quitting twice does no harm. */
  g_main_loop_quit (((Run *) data)->loop);
}

/* Queues every word; with nothing queued there is nothing to wait for. */
static gboolean
queue_words (gpointer data)
{
  Run *run = data;
  /* Starts at 1 to pass over the program name. */
  for (gchar **word = run->words + 1; *word; word++)
    handle_word (run, *word);
  if (run->queued == 0)
    g_main_loop_quit (run->loop);
  /* Runs once; the idle source is dropped afterwards. */
  return G_SOURCE_REMOVE;
}

static int
real_main (gchar **argv)
{
  gboolean async = FALSE, use_cache = FALSE, print_cache_dir = FALSE;
  gint timeout = 10;
  Run run = { 0 };
  const GOptionEntry options[] = {
    {"async", 'a', 0, G_OPTION_ARG_NONE, &async, "Run asynchronously", NULL},
    {"use-cache", 0, 0, G_OPTION_ARG_NONE, &use_cache, "Use CrvDiscovererInfo from our cache.", NULL},
    {"print-cache-dir", 0, 0, G_OPTION_ARG_NONE, &print_cache_dir,
        "Print the directory of the discoverer cache.", NULL},
    {"timeout", 't', 0, G_OPTION_ARG_INT, &timeout, "Specify timeout (in seconds, default 10)", "T"},
    {"toc", 'c', 0, G_OPTION_ARG_NONE, &run.print.print_toc, "Output TOC (chapters and editions)", NULL},
    {"verbose", 'v', 0, G_OPTION_ARG_NONE, &run.print.verbose, "Verbose properties", NULL},
    {NULL}
  };
  GError *err = NULL;

  setlocale (LC_ALL, "");
  GOptionContext *ctx = g_option_context_new ("- discover files synchronously with CrvDiscoverer");
  g_option_context_add_main_entries (ctx, options, NULL);
  g_option_context_add_group (ctx, crv_init_get_option_group ());
  /* Removes the options it knows from argv in place, so what follows the program name afterwards
     are the words to discover. */
  if (!g_option_context_parse_strv (ctx, &argv, &err)) {
    g_print ("Error initializing: %s\n", err->message);
    g_clear_error (&err);
    g_option_context_free (ctx);
    return 1;
  }
  g_option_context_free (ctx);

  if (g_strv_length (argv) < 2) {
    g_print ("usage: %s <uris>\n", argv[0]);
    return -1;
  }

  if (print_cache_dir) {
    gchar *cache_dir = g_build_filename (g_get_user_cache_dir (), "corvane-1.0", "discoverer", NULL);
    g_print ("\nCrvDiscoverer cache directory:\n\n    %s\n\n", cache_dir);
    g_free (cache_dir);
    return 0;
  }

  /* The timeout is widened to 64 bits before the multiplication, since 10 s in nanoseconds,
     10000000000, does not fit in 32. */
  run.discoverer = crv_discoverer_new ((CrvClockTime) ((gint64) timeout * CRV_SECOND), &err);
  if (!run.discoverer) {
    g_print ("Error initializing: %s\n", err->message);
    g_clear_error (&err);
    return 1;
  }
  g_object_set (run.discoverer, "use-cache", use_cache, NULL);
  run.async = async;
  run.words = argv;
  run.open_folders = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, NULL);

  if (!async) {
    for (gchar **word = argv + 1; *word; word++)
      handle_word (&run, *word);
  } else {
    run.loop = g_main_loop_new (NULL, FALSE);
    /* The idle call waits for the main loop, so by the time words are queued the signals are
       connected and the discoverer has started. Queued from within the loop, an empty run can also
       quit it. */
    g_idle_add (queue_words, &run);
    g_signal_connect (run.discoverer, "discovered", G_CALLBACK (on_discovered), &run);
    g_signal_connect (run.discoverer, "finished", G_CALLBACK (on_finished), &run);
    crv_discoverer_start (run.discoverer);
    g_main_loop_run (run.loop);
    /* Stopped before the loop is released, as the signal handlers still refer to it. */
    crv_discoverer_stop (run.discoverer);
    g_main_loop_unref (run.loop);
  }

  g_hash_table_destroy (run.open_folders);
  g_object_unref (run.discoverer);
  return 0;
}

int
main (int argc, char *argv[])
{
  gchar **words = crv_compat_get_command_line (argc, argv);
  int code = real_main (words);
  g_strfreev (words);
  return code;
}
