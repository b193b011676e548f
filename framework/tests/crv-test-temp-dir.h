// A fresh folder for one test's files, removed with them at the end.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

namespace crv_test {

struct TempDir {
  // The template ends in XXXXXX, as for g_dir_make_tmp.
  explicit TempDir (const char *name_template) : path (g_dir_make_tmp (name_template, nullptr)) {}
  TempDir (const TempDir &) = delete;
  TempDir &operator= (const TempDir &) = delete;
  // Only files are removed: a test that makes subfolders cleans them itself.
  ~TempDir ()
  {
    GDir *dir = g_dir_open (path, 0, nullptr);
    for (const gchar *name; dir && (name = g_dir_read_name (dir));) {
      gchar *file = g_build_filename (path, name, nullptr);
      g_unlink (file);
      g_free (file);
    }
    if (dir)
      g_dir_close (dir);
    g_rmdir (path);
    g_free (path);
  }

  gchar *path;
};

}  // namespace crv_test
