#include "crv-compat-raw-terminal.h"

#include "crv-compat-keys.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

/* Signals whose default action ends the process: restore, then die by them. */
static const int fatal_signals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT };
enum { STOP_SLOT = G_N_ELEMENTS (fatal_signals), CONTINUE_SLOT, N_HANDLED };

/* Everything the handlers touch; written outside them only while no handler
 * of ours is installed, or before the flags that let the handlers use it. */
static int terminal_fd = -1;
static int wake_fd = -1;
static struct termios saved_mode;
static volatile sig_atomic_t mode_wanted;
static volatile sig_atomic_t mode_applied;

static struct {
  int signum;
  struct sigaction previous;
  gboolean installed;
} handled[N_HANDLED];

static gboolean
in_foreground (void)
{
  pid_t group = tcgetpgrp (terminal_fd);

  return group != -1 && group == getpgrp ();
}

static struct termios
key_mode_of (const struct termios *mode)
{
  struct termios keys = *mode;

  keys.c_lflag &= ~(tcflag_t) (ICANON | ECHO);
  /* reads return at once; poll says when there is something */
  keys.c_cc[VMIN] = 0;
  keys.c_cc[VTIME] = 0;
  return keys;
}

/* Async-signal-safe. Never from the background, where the terminal is
 * somebody else's. */
static void
restore_mode (void)
{
  if (mode_applied && in_foreground ()) {
    tcsetattr (terminal_fd, TCSANOW, &saved_mode);
    mode_applied = 0;
  }
}

/* Async-signal-safe: key mode again, from the mode the terminal has now, as
 * the user may have changed it while the process was stopped. */
static void
resume_mode (void)
{
  struct termios current, keys;
  int saved_errno = errno;

  if (mode_wanted && !mode_applied && in_foreground () && tcgetattr (terminal_fd, &current) == 0) {
    saved_mode = current;
    keys = key_mode_of (&current);
    if (tcsetattr (terminal_fd, TCSANOW, &keys) == 0) {
      mode_applied = 1;
      if (wake_fd >= 0 && write (wake_fd, "", 1) < 0) {
        /* a full pipe already wakes the reader */
      }
    }
  }
  errno = saved_errno;
}

/* Raised again with the default action, which ends or stops the process
 * before this returns. */
static void
take_default_action (int signum)
{
  sigset_t set;

  signal (signum, SIG_DFL);
  raise (signum);
  sigemptyset (&set);
  sigaddset (&set, signum);
  sigprocmask (SIG_UNBLOCK, &set, NULL);
}

static void
on_fatal_signal (int signum)
{
  restore_mode ();
  take_default_action (signum);
}

static void
install (int index, int signum, void (*handler) (int))
{
  struct sigaction action;

  handled[index].signum = signum;
  handled[index].installed = FALSE;
  if (sigaction (signum, NULL, &handled[index].previous) != 0 || handled[index].previous.sa_handler != SIG_DFL)
    return;
  memset (&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  /* one handler of ours at a time */
  sigemptyset (&action.sa_mask);
  for (gsize i = 0; i < G_N_ELEMENTS (fatal_signals); i++)
    sigaddset (&action.sa_mask, fatal_signals[i]);
  sigaddset (&action.sa_mask, SIGTSTP);
  sigaddset (&action.sa_mask, SIGCONT);
  handled[index].installed = sigaction (signum, &action, NULL) == 0;
}

static void
on_stop_signal (int signum)
{
  int saved_errno = errno;

  restore_mode ();
  take_default_action (signum); /* stopped here until SIGCONT */
  if (mode_wanted)
    install (STOP_SLOT, SIGTSTP, on_stop_signal);
  errno = saved_errno;
}

static void
on_continue_signal (int signum)
{
  (void) signum;
  resume_mode ();
}

gboolean
crv_compat_raw_terminal_enter (int fd, int wake, GError **error)
{
  static gboolean exit_routine_registered;
  struct termios keys;

  terminal_fd = fd;
  if (!in_foreground ()) {
    g_set_error (error, CRV_COMPAT_CONSOLE_INPUT_ERROR, CRV_COMPAT_CONSOLE_INPUT_ERROR_BACKGROUND,
                 "The terminal on descriptor %d is not in this process's foreground", fd);
    return FALSE;
  }
  if (tcgetattr (fd, &saved_mode) != 0) {
    g_set_error (error, CRV_COMPAT_CONSOLE_INPUT_ERROR, CRV_COMPAT_CONSOLE_INPUT_ERROR_MODE,
                 "Cannot read the mode of the terminal on descriptor %d: %s", fd, g_strerror (errno));
    return FALSE;
  }
  keys = key_mode_of (&saved_mode);
  wake_fd = wake;
  mode_wanted = 1;
  for (gsize i = 0; i < G_N_ELEMENTS (fatal_signals); i++)
    install (i, fatal_signals[i], on_fatal_signal);
  install (STOP_SLOT, SIGTSTP, on_stop_signal);
  install (CONTINUE_SLOT, SIGCONT, on_continue_signal);
  if (!exit_routine_registered)
    exit_routine_registered = atexit (restore_mode) == 0;
  if (tcsetattr (fd, TCSANOW, &keys) != 0) {
    int saved_errno = errno;

    crv_compat_raw_terminal_leave ();
    g_set_error (error, CRV_COMPAT_CONSOLE_INPUT_ERROR, CRV_COMPAT_CONSOLE_INPUT_ERROR_MODE,
                 "Cannot set the mode of the terminal on descriptor %d: %s", fd, g_strerror (saved_errno));
    return FALSE;
  }
  mode_applied = 1;
  return TRUE;
}

void
crv_compat_raw_terminal_leave (void)
{
  mode_wanted = 0;
  wake_fd = -1;
  restore_mode ();
  for (gsize i = 0; i < N_HANDLED; i++) {
    struct sigaction current;

    /* a handler the program installed since stays */
    if (handled[i].installed && sigaction (handled[i].signum, NULL, &current) == 0
        && (current.sa_handler == on_fatal_signal || current.sa_handler == on_stop_signal
            || current.sa_handler == on_continue_signal))
      sigaction (handled[i].signum, &handled[i].previous, NULL);
    handled[i].installed = FALSE;
  }
}

gboolean
crv_compat_raw_terminal_active (void)
{
  return mode_applied != 0;
}
