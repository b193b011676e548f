/* crv-typefind-1.0: prints the media type that type finding assigns to files. */

#include <corvane/corvane.h>

#include <glib.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>
#include <locale.h>
#include <stdlib.h>

#include "crv-compat-cmdline.h"

/* Runs each named file through a small filesrc, typefind and fakesink pipeline and prints the caps
   found, or the reason for the failure. main parses the options and hands each name to
   typefind_file, which first offers it to walk_folder; that one calls typefind_file again for each
   entry, so the two recurse through folder trees. The Walk they share holds the folders open on
   the way down, which stops link loops. have_type_handler passes the caps back through a pointer
   to typefind_file's local variable. */
#define PROGRAM_NAME "crv-typefind-1.0"

/* The folders of the walk down to the current one, by device and inode:
 * a folder met again below itself is a link loop. */
typedef struct {
  /* Used as a set of folder_key strings, which it owns and frees. */
  GHashTable *open_folders;
} Walk;

static void typefind_file (Walk *walk, const gchar *filename);

/* Keeps its own copy of the caps, which typefind_file has to unref. If the signal comes more than
   once, the earlier copy is dropped and the last one wins. */
static void
have_type_handler (CrvElement *typefind, guint probability, CrvCaps *caps, gpointer user_data)
{
  CrvCaps **found_caps = user_data;

  (void) typefind;
  (void) probability;
  if (*found_caps != NULL)
    crv_caps_unref (*found_caps);
  *found_caps = (CrvCaps *) crv_mini_object_copy (CRV_MINI_OBJECT_CAST (caps));
}

/* Does not return NULL: a missing element ends the whole program with status 1, so callers need no
   check. */
static CrvElement *
make_element (const gchar *factory, const gchar *name)
{
  CrvElement *element = crv_element_factory_make (factory, name);

  if (element == NULL) {
    g_printerr ("Failed to create element of type '%s'; is its plugin installed?\n", factory);
    exit (1);
  }
  return element;
}

/* Inode numbers are unique only within one device, so both go into the key: device 5, inode 42
   gives "5:42". The caller owns the string. */
static gchar *
folder_key (const GStatBuf *info)
{
  return g_strdup_printf ("%" G_GUINT64_FORMAT ":%" G_GUINT64_FORMAT,
      (guint64) info->st_dev, (guint64) info->st_ino);
}

/* Returns TRUE when filename was a folder (walked or skipped as a loop). */
static gboolean
walk_folder (Walk *walk, const gchar *filename)
{
  /* Opening the name is also the test for a folder. A folder that cannot be opened returns FALSE
     like a plain file and so reaches the file source. */
  GDir *dir = g_dir_open (filename, 0, NULL);
  GStatBuf info;
  gchar *key = NULL;
  const gchar *entry;

  if (dir == NULL)
    return FALSE;

  if (g_stat (filename, &info) == 0) {
    key = folder_key (&info);
    /* If a/b links back to a, opening a/b finds the key of a in the set and stops there. TRUE
       keeps the caller from treating the folder as a file. */
    if (g_hash_table_contains (walk->open_folders, key)) {
      g_free (key);
      g_dir_close (dir);
      return TRUE;
    }
    /* The set takes over key; the pointer stays valid until the removal below frees it. */
    g_hash_table_add (walk->open_folders, key);
  }

  /* g_dir_read_name leaves out "." and "..", so the walk only goes down. Entries come in the order
     the file system gives them, unsorted. */
  while ((entry = g_dir_read_name (dir)) != NULL) {
    gchar *path = g_strjoin (G_DIR_SEPARATOR_S, filename, entry, NULL);

    typefind_file (walk, path);
    g_free (path);
  }
  g_dir_close (dir);
  /* Only folders still being walked stay in the set, so a folder reached by two separate paths is
     walked both times. */
  if (key != NULL)
    g_hash_table_remove (walk->open_folders, key);
  return TRUE;
}

static void
print_failure (CrvElement *pipeline, const gchar *filename)
{
  CrvBus *bus = crv_pipeline_get_bus (CRV_PIPELINE (pipeline));
  CrvMessage *msg = crv_bus_poll (bus, CRV_MESSAGE_ERROR, 0);

  if (msg != NULL) {
    GError *err = NULL;

    crv_message_parse_error (msg, &err, NULL);
    g_printerr ("%s - FAILED: %s\n", filename, err ? err->message : "(NULL)");
    g_clear_error (&err);
    crv_message_unref (msg);
  } else {
    g_printerr ("%s - FAILED: unknown error\n", filename);
  }
  crv_object_unref (bus);
}

static void
typefind_file (Walk *walk, const gchar *filename)
{
  CrvElement *pipeline, *source, *typefind, *fakesink;
  CrvCaps *found_caps = NULL;
  CrvStateChangeResult sret;

  /* Anything that is no folder goes to the file source, which refuses what
   * it cannot read and says why. */
  if (walk_folder (walk, filename))
    return;

  pipeline = crv_pipeline_new ("pipeline");
  source = make_element ("filesrc", "source");
  typefind = make_element ("typefind", "typefind");
  fakesink = make_element ("fakesink", "fakesink");

  crv_bin_add_many (CRV_BIN (pipeline), source, typefind, fakesink, NULL);
  crv_element_link_many (source, typefind, fakesink, NULL);

  /* Connected before the state change, so that the signal cannot fire unheard. */
  g_signal_connect (typefind, "have-type", G_CALLBACK (have_type_handler), &found_caps);

  g_object_set (source, "location", filename, NULL);
  CRV_DEBUG ("Starting typefinding for %s", filename);

  crv_element_set_state (pipeline, CRV_STATE_PAUSED);
  /* Waits for the state change to finish; its final result, not that of crv_element_set_state,
     decides what is printed. found_caps is read only after this. */
  sret = crv_element_get_state (pipeline, NULL, NULL, CRV_CLOCK_TIME_NONE);

  switch (sret) {
    case CRV_STATE_CHANGE_SUCCESS:
      if (found_caps != NULL) {
        gchar *caps_str = crv_caps_to_string (found_caps);

        g_print ("%s - %s\n", filename, caps_str);
        g_free (caps_str);
        crv_caps_unref (found_caps);
      } else {
        g_print ("%s - %s\n", filename, "No type found");
      }
      break;
    /* One file's failure goes to stderr and the walk carries on with the next, unlike the default
       case, which ends the program. */
    case CRV_STATE_CHANGE_FAILURE:
      print_failure (pipeline, filename);
      break;
    default:
      g_printerr ("%s - FAILED: unexpected state change result %d\n", filename, (int) sret);
      exit (1);
  }

  /* The handler holds the address of found_caps, a local variable, so the pipeline is shut down
     before this function returns. */
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

int
main (int argc, char *argv[])
{
  gboolean print_version = FALSE;
  gchar **filenames = NULL;
  const GOptionEntry options[] = {
    {"version", 0, 0, G_OPTION_ARG_NONE, &print_version,
        N_("Print version information and exit"), NULL},
    {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_FILENAME_ARRAY, &filenames, NULL, NULL},
    {NULL}
  };
  GOptionContext *ctx;
  GError *err = NULL;
  gchar **args;
  Walk walk;

  setlocale (LC_ALL, "");
  bindtextdomain ("corvane-1.0", CRV_LOCALEDIR);
  bind_textdomain_codeset ("corvane-1.0", "UTF-8");
  textdomain ("corvane-1.0");

  g_set_prgname (PROGRAM_NAME);

  args = crv_compat_get_command_line (argc, argv);

  ctx = g_option_context_new ("FILES");
  g_option_context_add_main_entries (ctx, options, "corvane-1.0");
  /* The library's own options join the program's and are parsed in the same call, which comes
     before any element is made. */
  g_option_context_add_group (ctx, crv_init_get_option_group ());
  if (!g_option_context_parse_strv (ctx, &args, &err)) {
    g_print ("Error initializing: %s\n", err && err->message ? err->message : "(NULL)");
    g_clear_error (&err);
    g_option_context_free (ctx);
    g_strfreev (args);
    return 1;
  }
  g_option_context_free (ctx);

  if (print_version) {
    gchar *version = crv_version_string ();

    g_print ("%s version %d.%d.%d\n", g_get_prgname (), 1, 29, 2);
    g_print ("%s\n", version);
    g_print ("%s\n", "Unknown package origin");
    g_free (version);
    g_strfreev (args);
    return 0;
  }

  /* GLib leaves filenames NULL when no words remain after the options. */
  if (filenames == NULL || *filenames == NULL) {
    g_print ("Please give one or more filenames to %s\n\n", g_get_prgname ());
    g_strfreev (args);
    return 1;
  }

  /* One set serves all the arguments. Each walk takes its own keys out again, so naming the same
     folder twice lists it twice. */
  walk.open_folders = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, NULL);
  for (gchar **name = filenames; *name != NULL; name++)
    typefind_file (&walk, *name);
  g_hash_table_destroy (walk.open_folders);

  g_strfreev (filenames);
  g_strfreev (args);
  return 0;
}
