/* Start and end of the library. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

/* Initialises the library (types, debug log, registry and plugins); argc
 * and argv may be NULL. Options the library knows are taken out of argv. */
void crv_init (int *argc, char **argv[]);
gboolean crv_init_check (int *argc, char **argv[], GError **error);
gboolean crv_is_initialized (void);
/* A group whose successful parse initialises the library. */
GOptionGroup *crv_init_get_option_group (void);
/* Releases the registry; safe to call more than once. */
void crv_deinit (void);

void crv_version (guint *major, guint *minor, guint *micro, guint *nano);
/* "Corvane 1.29.2", a new text. */
gchar *crv_version_string (void);

G_END_DECLS
