/* Installing and removing the key handler, shared by the console key
 * readers: they differ only in how their worker thread reads the terminal. */
#pragma once

#include "crv-compat-keys.h"
#include "crv-play-kb.h"

G_BEGIN_DECLS

typedef struct {
  /* Starts the worker thread "crv-play-kb" on the opened input, which the
   * returned reader owns from now on. */
  gpointer (*start) (CrvCompatConsoleInput *input);
  /* Stops and joins the worker, closes the input and frees the reader. */
  void (*stop) (gpointer reader);
} CrvPlayKbReaderClass;

/* crv_play_kb_set_key_handler with readers of that class. */
gboolean crv_play_kb_install (const CrvPlayKbReaderClass *reader_class, CrvPlayKbFunc kb_func, gpointer user_data);

/* On the main loop: hands a key to the current handler, if any. */
void crv_play_kb_deliver (const gchar *key_text);

/* Whether the reader is still the one installed (a handler may have removed
 * or replaced it). */
gboolean crv_play_kb_is_current (gconstpointer reader);

G_END_DECLS
