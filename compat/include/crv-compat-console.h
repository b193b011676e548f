/* Console control events in place of the Windows console control handler. */

#ifndef CRV_COMPAT_CONSOLE_H
#define CRV_COMPAT_CONSOLE_H

#include <glib.h>

G_BEGIN_DECLS

/* Events handed to the handler. */
typedef enum {
  CRV_COMPAT_CTRL_C_EVENT = 0,     /* SIGINT */
  CRV_COMPAT_CTRL_CLOSE_EVENT = 2, /* SIGHUP: the terminal went away */
  CRV_COMPAT_CTRL_SHUTDOWN_EVENT = 6, /* SIGTERM */
} CrvCompatCtrlEvent;

/* Runs on a helper thread of its own, never in signal context. */
typedef gboolean (*CrvCompatCtrlHandler) (guint event);

/* Installs (add TRUE) or removes the handler for SIGINT, SIGTERM and SIGHUP;
 * one handler at a time. On removal the default actions come back at once, so
 * a further signal ends the process. Removal from another thread waits for a
 * handler call in progress to return; the handler may remove itself. */
gboolean crv_compat_set_console_ctrl_handler (CrvCompatCtrlHandler handler, gboolean add);

G_END_DECLS

#endif /* CRV_COMPAT_CONSOLE_H */
