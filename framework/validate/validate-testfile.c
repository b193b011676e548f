/* Test files: a meta structure and the actions of the test, with their
 * variables expanded once. A test file may lead to another (its args can
 * name one); a chain that comes back to a file, or grows too deep, is
 * refused. */
#include "validate-private.h"

#include <string.h>

/* Loads a test file into one process-wide state: its path, its meta structure and its list of
   actions. crv_validate_setup_test_file checks the chain of files, expands the variables in each
   structure and then replaces the previous file's state. The getters lend out that state without
   copying, so what they return lasts until the next setup or clear. */
#define TEST_FILE_SUFFIX ".validatetest"
/* Test files leading to test files: more than this is taken for a loop. */
#define MAX_TEST_FILE_DEPTH 8

static GMutex lock;
static gchar *test_path;
static CrvStructure *test_meta;
static GList *test_actions;
/* Grows with each setup and is emptied only by _crv_validate_clear_test_file, so setting up the
   same file twice without a clear aborts. */
static GPtrArray *chain; /* canonical paths set up by this process */

static CrvStructure *
make_variables (const gchar *path, gboolean use_fakesinks)
{
  const CrvStructure *globals = _crv_validate_get_globals ();
  /* A copy, so that one test's variables do not leak into the globals. */
  CrvStructure *vars = globals ? crv_structure_copy (globals) : crv_structure_new_empty ("vars");
  gchar *dir = g_path_get_dirname (path);
  gchar *name = g_path_get_basename (path);
  if (g_str_has_suffix (name, TEST_FILE_SUFFIX))
    name[strlen (name) - strlen (TEST_FILE_SUFFIX)] = '\0';
  /* /t/seek.validatetest gives test-dir "/t" and test-name "seek". Globals of the same names are
     overwritten. */
  crv_structure_set (vars, "test-dir", G_TYPE_STRING, dir, "test-name", G_TYPE_STRING, name, NULL);
  static const struct { const gchar *field, *fallback; } sinks[] = {
    { "videosink", "autovideosink" }, { "audiosink", "autoaudiosink" },
  };
  for (guint i = 0; i < G_N_ELEMENTS (sinks); i++) {
    const gchar *given = crv_structure_get_string (vars, sinks[i].field);
    /* use_fakesinks wins over a sink given in the globals, which wins over the fallback. The value
       is duplicated because given belongs to vars, whose field is replaced next. */
    gchar *sink = g_strdup (use_fakesinks ? "fakesink" : given ? given : sinks[i].fallback);
    crv_structure_set (vars, sinks[i].field, G_TYPE_STRING, sink, NULL);
    g_free (sink);
  }
  g_free (dir);
  g_free (name);
  return vars;
}

const CrvStructure *
crv_validate_setup_test_file (const gchar *path, gboolean use_fakesinks)
{
  g_return_val_if_fail (path != NULL, NULL);
  /* Makes different spellings such as "a/../b" and "b" compare equal; symbolic links are not
     resolved. */
  gchar *canonical = g_canonicalize_filename (path, NULL);
  g_mutex_lock (&lock);
  if (chain == NULL)
    chain = g_ptr_array_new_with_free_func (g_free);
  for (guint i = 0; i < chain->len; i++)
    if (strcmp (g_ptr_array_index (chain, i), canonical) == 0)
      crv_validate_abort ("Test file %s leads back to itself", canonical);
  /* Eight files are accepted and a ninth aborts. */
  if (chain->len >= MAX_TEST_FILE_DEPTH)
    crv_validate_abort ("Test file %s is nested more than %d test files deep", canonical, MAX_TEST_FILE_DEPTH);
  g_ptr_array_add (chain, g_strdup (canonical));

  GError *error = NULL;
  GList *structures = crv_validate_utils_structs_parse_from_filename (canonical, &error, NULL);
  if (error)
    crv_validate_abort ("Could not read test file %s: %s", canonical, error->message);
  if (structures == NULL || !crv_structure_has_name (structures->data, "meta"))
    crv_validate_abort ("Test file %s does not begin with a meta structure", canonical);
  CrvStructure *vars = make_variables (canonical, use_fakesinks);
  /* Starts at the head, so the meta structure is expanded as well as the actions. */
  for (GList *l = structures; l; l = l->next)
    crv_validate_utils_expand_variables (l->data, vars, canonical);
  crv_structure_free (vars);

  /* The old state is dropped only now, when the new file has been read and expanded. */
  g_free (test_path);
  g_clear_pointer (&test_meta, crv_structure_free);
  crv_validate_utils_structs_free (test_actions);
  test_path = canonical;
  test_meta = structures->data;
  /* Frees only the first link: its structure lives on as test_meta, and the rest of the list
     becomes the actions, NULL if there are none. */
  test_actions = g_list_delete_link (structures, structures);
  g_mutex_unlock (&lock);
  return test_meta;
}

gboolean
crv_validate_has_test_file (void)
{
  g_mutex_lock (&lock);
  gboolean ret = test_path != NULL;
  g_mutex_unlock (&lock);
  return ret;
}

/* The list stays owned here; callers copy what they want to keep, as add_actions does. */
GList *
_crv_validate_test_file_get_actions (void)
{
  return test_actions;
}

const gchar *
_crv_validate_test_file_get_path (void)
{
  return test_path;
}

const CrvStructure *
_crv_validate_test_file_get_meta (void)
{
  return test_meta;
}

void
_crv_validate_clear_test_file (void)
{
  g_mutex_lock (&lock);
  g_clear_pointer (&test_path, g_free);
  g_clear_pointer (&test_meta, crv_structure_free);
  crv_validate_utils_structs_free (test_actions);
  /* Reset by hand, since freeing the list leaves the pointer as it was and the next setup would
     free it again. */
  test_actions = NULL;
  g_clear_pointer (&chain, g_ptr_array_unref);
  g_mutex_unlock (&lock);
}
