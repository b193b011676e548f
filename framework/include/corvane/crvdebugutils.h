/* Graph dumps: the DOT text of a bin, written into the folder named by
 * CRV_DEBUG_DUMP_DOT_DIR. */
#pragma once

#include <corvane/crvbin.h>

G_BEGIN_DECLS

typedef enum {
  CRV_DEBUG_GRAPH_SHOW_MEDIA_TYPE = (1 << 0),
  CRV_DEBUG_GRAPH_SHOW_CAPS_DETAILS = (1 << 1),
  CRV_DEBUG_GRAPH_SHOW_NON_DEFAULT_PARAMS = (1 << 2),
  CRV_DEBUG_GRAPH_SHOW_STATES = (1 << 3),
  CRV_DEBUG_GRAPH_SHOW_FULL_PARAMS = (1 << 4),
  CRV_DEBUG_GRAPH_SHOW_ALL = 15,
  CRV_DEBUG_GRAPH_SHOW_VERBOSE = (gint) 0xffffffff
} CrvDebugGraphDetails;

gchar *crv_debug_bin_to_dot_data (CrvBin *bin, CrvDebugGraphDetails details);
/* Writes <dir>/<file_name>.dot under a temporary name first, then renames
 * it into place; nothing when CRV_DEBUG_DUMP_DOT_DIR is not set. */
void crv_debug_bin_to_dot_file (CrvBin *bin, CrvDebugGraphDetails details, const gchar *file_name);
/* The same, the name led by the time since initialisation:
 * "0:00:01.234567890-<file_name>.dot". */
void crv_debug_bin_to_dot_file_with_ts (CrvBin *bin, CrvDebugGraphDetails details, const gchar *file_name);

G_END_DECLS
