/* The program's command line as UTF-8 words. */

#ifndef CRV_COMPAT_CMDLINE_H
#define CRV_COMPAT_CMDLINE_H

#include <glib.h>

G_BEGIN_DECLS

/* A new vector of the command-line words, the program name first, ending with
 * NULL; free it with g_strfreev(). On Windows the words come from the process's
 * wide command line; on POSIX systems argv is already the UTF-8 command line. */
gchar **crv_compat_get_command_line (int argc, char **argv);

G_END_DECLS

#endif /* CRV_COMPAT_CMDLINE_H */
