/* The console key reader of crv-play-1.0: hands each key to a handler on
 * the main loop. */
#pragma once

#include <glib.h>

G_BEGIN_DECLS

typedef void (*CrvPlayKbFunc) (const gchar *kb_input, gpointer user_data);

/* Installs the handler (NULL removes it); FALSE when standard input is not
 * a terminal or the reader cannot be started. Main thread only. */
gboolean crv_play_kb_set_key_handler (CrvPlayKbFunc kb_func, gpointer user_data);

G_END_DECLS
