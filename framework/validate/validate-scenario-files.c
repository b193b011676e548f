/* Scenario files: the search path, lookup by name or path, and the
 * listing of what is available. */
#define _GNU_SOURCE
#include "validate-private.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* Finds scenario files and lists them. The search path is built afresh on each call from the
   environment, the user's data folder and the library's own folder, and its order decides which of
   two files with the same name wins. Lookup of a single name and the full listing both walk that
   path, and crv_validate_list_scenarios feeds the paths from either one to list_one, which prints
   them and gathers the text for the output file. */
#define SCENARIO_SUFFIX ".scenario"

/* The library's own scenarios: share/corvane-1.0/validate/scenarios beside
 * its lib folder, in the build tree and in an installation alike. */
static gchar *
builtin_folder (void)
{
  Dl_info info;
  /* Asks the dynamic linker which loaded object contains this very function, which gives the
     library's path without a configured prefix. */
  if (dladdr ((const void *) builtin_folder, &info) == 0 || info.dli_fname == NULL)
    return NULL;
  gchar *library = g_canonicalize_filename (info.dli_fname, NULL);
  gchar *lib_folder = g_path_get_dirname (library);
  gchar *folder = g_build_filename (lib_folder, "..", "share", "corvane-1.0", "validate", "scenarios", NULL);
  /* Folds the ".." away: a library in /usr/lib gives /usr/share/corvane-1.0/validate/scenarios.
     The folder is not checked for existence here. */
  gchar *canonical = g_canonicalize_filename (folder, NULL);
  g_free (folder);
  g_free (lib_folder);
  g_free (library);
  return canonical;
}

/* Returns a NULL-terminated array that the caller frees with g_strfreev. Folders from the
   environment come first, so they can override the user's and the built-in scenarios. */
gchar **
_crv_validate_scenario_search_path (void)
{
  GPtrArray *folders = g_ptr_array_new ();
  const gchar *env = g_getenv ("CRV_VALIDATE_SCENARIOS_PATH");
  if (env) {
    gchar **parts = g_strsplit (env, G_SEARCHPATH_SEPARATOR_S, -1);
    for (guint i = 0; parts[i]; i++)
      if (*parts[i])
        g_ptr_array_add (folders, g_strdup (parts[i]));
    g_strfreev (parts);
  }
  g_ptr_array_add (folders, g_build_filename (g_get_user_data_dir (), "corvane-1.0", "validate", "scenarios", NULL));
  gchar *builtin = builtin_folder ();
  if (builtin)
    g_ptr_array_add (folders, builtin);
  g_ptr_array_add (folders, NULL);
  return (gchar **) g_ptr_array_free (folders, FALSE);
}

static gboolean
is_path (const gchar *name)
{
  return strchr (name, G_DIR_SEPARATOR) != NULL || g_str_has_suffix (name, SCENARIO_SUFFIX);
}

/* Returns a new canonical path, or NULL for a missing, NULL or empty name. "dir/play" is tried
   only as written, "play.scenario" first as written and then along the search path, and "play"
   only along the search path, as play.scenario. */
gchar *
_crv_validate_scenario_find_file (const gchar *name)
{
  if (name == NULL || *name == '\0')
    return NULL;
  if (is_path (name)) {
    if (g_file_test (name, G_FILE_TEST_IS_REGULAR))
      return g_canonicalize_filename (name, NULL);
    /* A name with a folder in it says where the file is, so it is not looked for elsewhere. */
    if (strchr (name, G_DIR_SEPARATOR))
      return NULL;
  }
  gchar *file_name = g_str_has_suffix (name, SCENARIO_SUFFIX) ? g_strdup (name)
      : g_strconcat (name, SCENARIO_SUFFIX, NULL);
  gchar **folders = _crv_validate_scenario_search_path ();
  gchar *found = NULL;
  for (guint i = 0; folders[i] && !found; i++) {
    gchar *candidate = g_build_filename (folders[i], file_name, NULL);
    if (g_file_test (candidate, G_FILE_TEST_IS_REGULAR))
      found = g_canonicalize_filename (candidate, NULL);
    g_free (candidate);
  }
  g_strfreev (folders);
  g_free (file_name);
  return found;
}

/* The scenario's name: its file name without the suffix. */
static gchar *
scenario_name (const gchar *path)
{
  gchar *base = g_path_get_basename (path);
  if (g_str_has_suffix (base, SCENARIO_SUFFIX))
    base[strlen (base) - strlen (SCENARIO_SUFFIX)] = '\0';
  return base;
}

/* Prints one scenario and adds its line to the output; FALSE when it does
 * not read. */
static gboolean
list_one (const gchar *path, GString *output)
{
  GError *error = NULL;
  GList *structures = crv_validate_utils_structs_parse_from_filename (path, &error, NULL);
  if (error) {
    g_printerr ("Could not read scenario %s: %s\n", path, error->message);
    g_error_free (error);
    return FALSE;
  }
  gchar *name = scenario_name (path);
  /* Works on a copy because name and path are added below. A file that is empty or starts with
     something else still gets a line, from an empty description. */
  CrvStructure *description = structures && crv_structure_has_name (structures->data, "description")
      ? crv_structure_copy (structures->data) : crv_structure_new_empty ("description");
  const gchar *summary = crv_structure_get_string (description, "summary");
  g_print ("\"%s\" (%s)\n", name, path);
  if (summary)
    g_print ("  %s\n", summary);
  /* Set after the summary has been printed, since that string belongs to the description being
     changed. */
  crv_structure_set (description, "name", G_TYPE_STRING, name, "path", G_TYPE_STRING, path, NULL);
  gchar *line = crv_structure_to_string (description);
  g_string_append_printf (output, "%s\n", line);
  g_free (line);
  crv_structure_free (description);
  crv_validate_utils_structs_free (structures);
  g_free (name);
  return TRUE;
}

static gint
compare_strings (gconstpointer a, gconstpointer b)
{
  /* g_ptr_array_sort passes pointers to the array's slots, not the strings themselves, hence the
     extra dereference. */
  return g_strcmp0 (*(const gchar **) a, *(const gchar **) b);
}

/* Every scenario of the search path, a name found first hiding later ones. */
static GPtrArray *
all_scenario_files (void)
{
  GPtrArray *paths = g_ptr_array_new_with_free_func (g_free);
  GHashTable *seen = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, NULL);
  gchar **folders = _crv_validate_scenario_search_path ();
  for (guint i = 0; folders[i]; i++) {
    GDir *dir = g_dir_open (folders[i], 0, NULL);
    /* A folder on the search path need not exist. */
    if (dir == NULL)
      continue;
    GPtrArray *names = g_ptr_array_new_with_free_func (g_free);
    const gchar *entry;
    while ((entry = g_dir_read_name (dir)) != NULL)
      if (g_str_has_suffix (entry, SCENARIO_SUFFIX))
        g_ptr_array_add (names, g_strdup (entry));
    g_dir_close (dir);
    /* Directory order is arbitrary; sorting makes the listing repeatable within each folder, while
       the folders keep their search order. */
    g_ptr_array_sort (names, compare_strings);
    for (guint j = 0; j < names->len; j++) {
      const gchar *entry_name = g_ptr_array_index (names, j);
      if (g_hash_table_contains (seen, entry_name))
        continue;
      /* Needs its own copy, as names is freed at the end of each folder while seen lasts across
         all of them. */
      g_hash_table_add (seen, g_strdup (entry_name));
      g_ptr_array_add (paths, g_build_filename (folders[i], entry_name, NULL));
    }
    g_ptr_array_unref (names);
  }
  g_strfreev (folders);
  g_hash_table_unref (seen);
  return paths;
}

/* Returns 0 when everything worked and 1 when a scenario was not found or not read, or the output
   could not be written. A failure does not stop the rest from being listed. With no names given,
   it lists the whole search path. */
gint
crv_validate_list_scenarios (gchar **scenarios, gint num_scenarios, gchar *output_file)
{
  gint ret = 0;
  GString *output = g_string_new (NULL);
  GPtrArray *paths;
  if (num_scenarios > 0) {
    paths = g_ptr_array_new_with_free_func (g_free);
    for (gint i = 0; i < num_scenarios; i++) {
      gchar *path = _crv_validate_scenario_find_file (scenarios[i]);
      if (path == NULL) {
        g_printerr ("Could not find scenario \"%s\"\n", scenarios[i]);
        ret = 1;
        continue;
      }
      /* The array takes over the path and frees it. */
      g_ptr_array_add (paths, path);
    }
  } else {
    paths = all_scenario_files ();
  }
  g_print ("Full list of scenarios (%u):\n\n", paths->len);
  for (guint i = 0; i < paths->len; i++)
    if (!list_one (g_ptr_array_index (paths, i), output))
      ret = 1;
  g_ptr_array_unref (paths);
  if (output_file) {
    GError *error = NULL;
    /* Written even after earlier failures, with the lines of the scenarios that could be read. */
    if (!g_file_set_contents (output_file, output->str, (gssize) output->len, &error)) {
      g_printerr ("Could not write the scenario list to %s: %s\n", output_file, error->message);
      g_error_free (error);
      ret = 1;
    }
  }
  g_string_free (output, TRUE);
  return ret;
}
