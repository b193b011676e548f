/* Installing and removing the key handler, shared by the console key
 * readers: the terminal's input, the worker thread and the debug messages
 * are the same; how the worker reads keys and hands them over differs. */
#pragma once

#include "crv-compat-keys.h"
#include "crv-play-kb.h"

G_BEGIN_DECLS

typedef struct {
  /* The reader's record for the opened input (any pointer but NULL). */
  gpointer (*create) (CrvCompatConsoleInput *input);
  /* On the worker thread: reads until the input is stopped or ends, and
   * says which. */
  CrvCompatConsoleResult (*read_keys) (gpointer reader, CrvCompatConsoleInput *input);
  /* Before the input is stopped: releases a worker waiting on the record
   * (NULL when the worker waits only on the input). */
  void (*wake) (gpointer reader);
  /* Once the worker has ended, before the input is closed: frees the record
   * (NULL when the record stays). */
  void (*destroy) (gpointer reader);
} CrvPlayKbReaderClass;

/* crv_play_kb_set_key_handler with readers of that class. */
gboolean crv_play_kb_install (const CrvPlayKbReaderClass *reader_class, CrvPlayKbFunc kb_func, gpointer user_data);

/* On the main loop: hands a key to the current handler, if any. */
void crv_play_kb_deliver (const gchar *key_text);

/* Whether the record is still the installed reader's (a handler may have
 * removed or replaced it). */
gboolean crv_play_kb_is_current (gconstpointer reader);

G_END_DECLS
