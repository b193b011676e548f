/*
 * Turns SIGINT, SIGTERM and SIGHUP into console control events for one installed handler. The
 * signal handler passes the signal's number through a pipe to a helper thread, which maps it to an
 * event and calls the installed handler with the lock held. Installing and removing take the same
 * lock; it is recursive, so the handler may remove itself from within its own call.
 */
#include "crv-compat-console.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

static const int handled_signals[] = { SIGINT, SIGTERM, SIGHUP };

/* Signal handlers may only write to the pipe; the helper thread reads it and
 * runs the handler's body, which may take locks and post messages. */
static int wake_pipe[2] = { -1, -1 };
/* Started by the first installation and kept after removal, so later installations reuse the
   thread and the pipe. */
static GThread *helper_thread;
static GRecMutex handler_lock;
static CrvCompatCtrlHandler installed_handler;

static guint
event_of_signal (int signum)
{
  switch (signum) {
    case SIGHUP:
      return CRV_COMPAT_CTRL_CLOSE_EVENT;
    case SIGTERM:
      return CRV_COMPAT_CTRL_SHUTDOWN_EVENT;
    default:
      return CRV_COMPAT_CTRL_C_EVENT;
  }
}

static void
restore_default_actions (void)
{
  for (gsize i = 0; i < G_N_ELEMENTS (handled_signals); i++)
    signal (handled_signals[i], SIG_DFL);
}

/* All three signals go back to their defaults here, so a second Ctrl+C ends the process even while
   the handler's body still runs. */
static void
on_signal (int signum)
{
  /* write may change errno, which the interrupted code may be about to read. */
  int saved_errno = errno;
  unsigned char byte = (unsigned char) signum;

  /* Like the console's handler list: one event per installation. */
  restore_default_actions ();
  if (write (wake_pipe[1], &byte, 1) < 0) {
    /* nothing to do in signal context */
  }
  errno = saved_errno;
}

static gpointer
helper_main (gpointer data)
{
  unsigned char byte;

  (void) data;
  while (TRUE) {
    ssize_t n = read (wake_pipe[0], &byte, 1);

    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return NULL;
    g_rec_mutex_lock (&handler_lock);
    /* The handler may have been removed between the signal and this read; the byte is then
       dropped. */
    if (installed_handler != NULL)
      installed_handler (event_of_signal (byte));
    g_rec_mutex_unlock (&handler_lock);
  }
}

static gboolean
ensure_helper (void)
{
  if (helper_thread != NULL)
    return TRUE;
  if (pipe (wake_pipe) != 0)
    return FALSE;
  fcntl (wake_pipe[0], F_SETFD, FD_CLOEXEC);
  fcntl (wake_pipe[1], F_SETFD, FD_CLOEXEC);
  helper_thread = g_thread_new ("crv-console-ctrl", helper_main, NULL);
  return TRUE;
}

gboolean
crv_compat_set_console_ctrl_handler (CrvCompatCtrlHandler handler, gboolean add)
{
  gboolean ok = TRUE;

  g_rec_mutex_lock (&handler_lock);
  if (add) {
    /* Delivering an event does not clear installed_handler, so it must be removed before another
       installation succeeds. */
    if (installed_handler == NULL && ensure_helper ()) {
      struct sigaction action = { 0 };

      installed_handler = handler;
      action.sa_handler = on_signal;
      sigemptyset (&action.sa_mask);
      for (gsize i = 0; i < G_N_ELEMENTS (handled_signals); i++)
        sigaction (handled_signals[i], &action, NULL);
    } else {
      ok = FALSE;
    }
  } else if (installed_handler == handler) {
    restore_default_actions ();
    installed_handler = NULL;
  } else {
    ok = FALSE;
  }
  g_rec_mutex_unlock (&handler_lock);
  return ok;
}
