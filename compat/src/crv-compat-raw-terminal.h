/* The terminal's key-at-a-time mode and its restoring on every way out. The
 * state is the process's: one terminal at a time. */

#ifndef CRV_COMPAT_RAW_TERMINAL_H
#define CRV_COMPAT_RAW_TERMINAL_H

#include <glib.h>

G_BEGIN_DECLS

/* Puts fd, the terminal of the foreground process group, into key mode and
 * installs the restoring signal handlers. wake_fd (non-blocking) gets a byte
 * whenever key mode comes back after a suspension. */
gboolean crv_compat_raw_terminal_enter (int fd, int wake_fd, GError **error);

/* Restores the terminal's mode and removes the handlers. */
void crv_compat_raw_terminal_leave (void);

/* TRUE while the terminal is in key mode: not suspended, not in the background. */
gboolean crv_compat_raw_terminal_active (void);

G_END_DECLS

#endif /* CRV_COMPAT_RAW_TERMINAL_H */
