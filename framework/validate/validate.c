/* Start and end of the validation library, its debug category, the
 * process-wide switches and the stops that end a test. */
#include "validate-private.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Keeps the library's process-wide state and provides the ways a test run reports and ends. Set-up
   and teardown run under one lock with a flag, so repeated calls do the work once. Messages are
   printed with a prefix taken from the object they concern, while the stops print a reason and
   exit with a status of their own. Fault signals get a handler that reports the signal and then
   either waits for a debugger or lets the signal end the process. */
CRV_DEBUG_CATEGORY (crv_validate_debug);

static GMutex init_lock;
static gboolean initialized;
static CrvStructure *globals;

void
crv_validate_init_debug (void)
{
  CRV_DEBUG_CATEGORY_INIT (crv_validate_debug, "validate", 0, "Corvane validation library");
}

void
crv_validate_init (void)
{
  /* The lock is held through the whole set-up, so a second thread calling in returns only when
     registration is complete. */
  g_mutex_lock (&init_lock);
  if (!initialized) {
    crv_validate_init_debug ();
    _crv_validate_register_issues ();
    _crv_validate_register_core_actions ();
    initialized = TRUE;
    CRV_INFO ("validation library started");
  }
  g_mutex_unlock (&init_lock);
}

gboolean
crv_validate_is_initialized (void)
{
  g_mutex_lock (&init_lock);
  gboolean ret = initialized;
  g_mutex_unlock (&init_lock);
  return ret;
}

/* Calls to init are not counted: one call here undoes them all, and a later init registers
   everything again. */
void
crv_validate_deinit (void)
{
  g_mutex_lock (&init_lock);
  if (initialized) {
    _crv_validate_clear_action_types ();
    _crv_validate_clear_issues ();
    _crv_validate_clear_test_file ();
    g_clear_pointer (&globals, crv_structure_free);
    initialized = FALSE;
  }
  g_mutex_unlock (&init_lock);
}

/* Keeps a copy, so the caller's structure stays its own. NULL just drops the present globals. */
void
crv_validate_set_globals (const CrvStructure *structure)
{
  g_mutex_lock (&init_lock);
  g_clear_pointer (&globals, crv_structure_free);
  if (structure)
    globals = crv_structure_copy (structure);
  g_mutex_unlock (&init_lock);
}

/* The result is borrowed: it lasts until the globals are next set or the library is shut down. */
const CrvStructure *
_crv_validate_get_globals (void)
{
  return globals;
}

/* Letter case does not matter. An unset or empty variable, or another word such as "on", counts as
   false. */
static gboolean
env_is_true (const gchar *name)
{
  const gchar *value = g_getenv (name);
  return value && (g_ascii_strcasecmp (value, "1") == 0 || g_ascii_strcasecmp (value, "true") == 0
      || g_ascii_strcasecmp (value, "yes") == 0);
}

gboolean
crv_validate_fail_on_missing_plugin (void)
{
  return env_is_true ("CRV_VALIDATE_FAIL_ON_MISSING_PLUGIN");
}

/* "[kind name] " for the objects that print through the library. */
/* "[kind name] " for the objects that print through the library. */
static gchar *
object_prefix (gpointer object)
{
  if (object == NULL)
    return NULL;
  if (_crv_validate_is_action (object))
    return g_strdup_printf ("[action %s] ", ((CrvValidateAction *) object)->name);
  /* The scenario test stands before the reporter test because a scenario is used as a reporter too
     and would otherwise lose the word "scenario" in its prefix. The general object test comes last
     for the same reason. */
  if (CRV_IS_VALIDATE_SCENARIO (object))
    return g_strdup_printf ("[scenario %s] ", crv_validate_reporter_get_name (CRV_VALIDATE_REPORTER (object)));
  if (CRV_IS_VALIDATE_REPORTER (object))
    return g_strdup_printf ("[%s] ", crv_validate_reporter_get_name (CRV_VALIDATE_REPORTER (object)));
  if (CRV_IS_OBJECT (object))
    return g_strdup_printf ("[%s] ", CRV_OBJECT_NAME (object));
  return NULL;
}

void
crv_validate_printf (gpointer object, const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  gchar *text = g_strdup_vprintf (format, args);
  va_end (args);
  gchar *prefix = object_prefix (object);
  /* Prefixed text gets a line end when it lacks one, so "done" from a scenario named seek prints
     as "[scenario seek] done" on its own line. Text without a prefix is printed exactly as
     formatted. */
  if (prefix && !g_str_has_suffix (text, "\n"))
    g_print ("%s%s\n", prefix, text);
  else
    g_print ("%s%s", prefix ? prefix : "", text);
  fflush (stdout);
  g_free (prefix);
  g_free (text);
}

static void G_GNUC_NORETURN
end_with (gint status, const gchar *lead, const gchar *format, va_list args)
{
  gchar *text = g_strdup_vprintf (format, args);
  /* Flushing stdout before writing to stderr keeps earlier output ahead of the reason when both go
     to the same place. */
  fflush (stdout);
  g_printerr ("%s%s\n", lead, text);
  g_free (text);
  fflush (stderr);
  exit (status);
}

/* Does not return, and callers such as the variable expansion count on that: they use a value
   after the call without testing it again. */
void
crv_validate_abort (const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  end_with (CRV_VALIDATE_ABORT_STATUS, "", format, args);
}

/* The reason goes to stdout and the status differs from the abort one by name, so a skip is
   reported apart from a failed run. */
void
crv_validate_skip_test (const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  gchar *text = g_strdup_vprintf (format, args);
  va_end (args);
  g_print ("Test skipped: %s\n", text);
  g_free (text);
  fflush (stdout);
  exit (CRV_VALIDATE_SKIP_STATUS);
}

static const int fault_signals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
/* Set before the handlers are installed and read inside them, hence the type that C allows a
   signal handler to share. */
static volatile sig_atomic_t spin_on_fault;

/* Only async-signal-safe calls here. */
static void
fault_handler (int signum)
{
  char line[96];
  const char *name = signum == SIGSEGV ? "SIGSEGV" : signum == SIGBUS ? "SIGBUS" : signum == SIGILL ? "SIGILL"
      : signum == SIGFPE ? "SIGFPE" : "SIGABRT";
  int length = snprintf (line, sizeof line, "Caught signal %s in process %ld\n", name, (long) getpid ());
  if (length > 0 && write (STDERR_FILENO, line, (size_t) length) < 0)
    length = 0;
  if (spin_on_fault) {
    static const char spin[] = "Spinning: attach a debugger to continue, or end the process.\n";
    if (write (STDERR_FILENO, spin, sizeof spin - 1) < 0)
      length = 0;
    for (;;)
      pause ();
  }
  /* With the default action back in place, the raised signal ends the process as that signal, so
     the parent sees the real cause and not a normal exit. It is blocked while the handler runs and
     takes effect on return. */
  signal (signum, SIG_DFL);
  raise (signum);
}

/* Installs the handlers in every case; the environment variable decides only whether they wait for
   a debugger after reporting. */
void
crv_validate_spin_on_fault_signals (void)
{
  spin_on_fault = env_is_true ("CRV_VALIDATE_SPIN_ON_FAULT");
  for (guint i = 0; i < G_N_ELEMENTS (fault_signals); i++) {
    struct sigaction action;
    memset (&action, 0, sizeof action);
    action.sa_handler = fault_handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction (fault_signals[i], &action, NULL);
  }
}

/* Takes "h:m:s" or plain seconds, and writes time only on success. */
gboolean
_crv_validate_parse_time_text (const gchar *text, CrvClockTime *time)
{
  if (text == NULL || *text == '\0')
    return FALSE;
  gchar *end = NULL;
  if (strchr (text, ':')) {
    guint hours = 0, minutes = 0;
    gdouble seconds = 0;
    /* All three parts are needed, so "10:30" is refused. "1:02:03.5" gives 3600 + 120 + 3.5 =
       3723.5 seconds. */
    if (sscanf (text, "%u:%u:%lf", &hours, &minutes, &seconds) != 3 || seconds < 0)
      return FALSE;
    *time = (CrvClockTime) (((gdouble) hours * 3600 + minutes * 60 + seconds) * CRV_SECOND + 0.5);
    return TRUE;
  }
  gdouble seconds = g_ascii_strtod (text, &end);
  /* The number has to use up the whole text: "2.5" is read, "2.5s" is not. g_ascii_strtod takes a
     point as the decimal mark in any locale. */
  if (end == text || *end != '\0' || seconds < 0)
    return FALSE;
  *time = (CrvClockTime) (seconds * CRV_SECOND + 0.5);
  return TRUE;
}
