/* The playlist: URIs made from command-line words and playlist lines;
 * folders are walked in the framework's file-name order. */
#include "crv-play.h"

#include <glib/gstdio.h>
#include <stdint.h>
#include <string.h>

/* Folders already being walked, by device and inode, so a link back to one
 * of them ends the walk instead of recursing for ever. */
typedef struct {
  GPtrArray *playlist;
  GHashTable *walking;
} PlaylistWalk;

static void add_entry (PlaylistWalk *walk, const gchar *entry);

GPtrArray *
play_playlist_new (void)
{
  return g_ptr_array_new_with_free_func (g_free);
}

static gint
compare_names (gconstpointer a, gconstpointer b)
{
  return crv_util_filename_compare (*(const gchar *const *) a, *(const gchar *const *) b);
}

static gchar *
folder_key (const gchar *path)
{
  GStatBuf info;

  if (g_stat (path, &info) != 0)
    return NULL;
  return g_strdup_printf ("%ju:%ju", (uintmax_t) info.st_dev, (uintmax_t) info.st_ino);
}

static void
add_folder (PlaylistWalk *walk, const gchar *folder, GDir *dir)
{
  gchar *key = folder_key (folder);
  GPtrArray *paths;
  const gchar *name;

  if (key == NULL || g_hash_table_contains (walk->walking, key)) {
    g_free (key);
    return;
  }
  g_hash_table_add (walk->walking, key);

  paths = g_ptr_array_new_with_free_func (g_free);
  while ((name = g_dir_read_name (dir)) != NULL)
    g_ptr_array_add (paths, g_build_filename (folder, name, NULL));
  g_ptr_array_sort (paths, compare_names);
  for (guint i = 0; i < paths->len; i++)
    add_entry (walk, g_ptr_array_index (paths, i));
  g_ptr_array_unref (paths);

  g_hash_table_remove (walk->walking, key);
}

static void
add_entry (PlaylistWalk *walk, const gchar *entry)
{
  GDir *dir;
  gchar *uri;

  if (crv_uri_is_valid (entry)) {
    g_ptr_array_add (walk->playlist, g_strdup (entry));
    return;
  }
  dir = g_dir_open (entry, 0, NULL);
  if (dir != NULL) {
    add_folder (walk, entry, dir);
    g_dir_close (dir);
    return;
  }
  uri = crv_filename_to_uri (entry, NULL);
  if (uri == NULL) {
    g_warning ("Could not make URI out of filename '%s'", entry);
    return;
  }
  g_ptr_array_add (walk->playlist, uri);
}

void
play_playlist_add (GPtrArray *playlist, const gchar *entry)
{
  PlaylistWalk walk = { playlist, g_hash_table_new_full (g_str_hash, g_str_equal, g_free, NULL) };

  add_entry (&walk, entry);
  g_hash_table_unref (walk.walking);
}

/* Lines end at "\n"; a "\r" before it belongs to the line end, as playlists
 * written on Windows end their lines with both. */
gboolean
play_playlist_add_file (GPtrArray *playlist, const gchar *file_name, GError **error)
{
  gchar *contents = NULL;
  gchar **lines;

  if (!g_file_get_contents (file_name, &contents, NULL, error))
    return FALSE;
  lines = g_strsplit (contents, "\n", 0);
  g_free (contents);
  for (guint i = 0; lines[i] != NULL; i++) {
    gsize length = strlen (lines[i]);

    if (length > 0 && lines[i][length - 1] == '\r')
      lines[i][length - 1] = '\0';
    if (lines[i][0] == '\0')
      continue;
    CRV_CAT_LOG_OBJECT (play_debug, NULL, "Playlist[%d]: %s", (gint) i + 1, lines[i]);
    play_playlist_add (playlist, lines[i]);
  }
  g_strfreev (lines);
  return TRUE;
}

void
play_playlist_shuffle (GPtrArray *playlist)
{
  if (playlist->len < 2)
    return;
  for (guint i = playlist->len - 1; i >= 1; i--) {
    guint j = (guint) g_random_int_range (0, (gint32) i + 1);
    gpointer held = playlist->pdata[i];

    playlist->pdata[i] = playlist->pdata[j];
    playlist->pdata[j] = held;
  }
}
