/* The runner: a tracer that gathers the reports of a run, announces each
 * one with "report-added" and gives the run's result. */
#include "validate-private.h"

/* Gathers the reports of a run in one list and boils them down to a number. The state change hook
   raises a report through the monitor of an element that fails; crv_validate_runner_add_report
   stores a report and then announces it. The list and its count are shared between threads, so the
   functions here take the lock around them and hand out copies. crv_validate_runner_exit builds on
   the other getters to print a summary and return the result. */
struct _CrvValidateRunner {
  CrvTracer parent;
  GMutex lock;
  GList *reports; /* newest first */
  /* Kept equal to the length of reports under the same lock, so asking for the count needs no walk
     of the list. */
  guint count;
};

typedef struct {
  CrvTracerClass parent_class;
} CrvValidateRunnerClass;

enum { REPORT_ADDED, N_SIGNALS };
static guint signals[N_SIGNALS];

G_DEFINE_TYPE (CrvValidateRunner, crv_validate_runner, CRV_TYPE_TRACER)

static void
runner_finalize (GObject *object)
{
  CrvValidateRunner *runner = CRV_VALIDATE_RUNNER (object);
  /* The list owns one reference per report, taken in crv_validate_runner_add_report. */
  g_list_free_full (runner->reports, (GDestroyNotify) crv_validate_report_unref);
  g_mutex_clear (&runner->lock);
  G_OBJECT_CLASS (crv_validate_runner_parent_class)->finalize (object);
}

static void
crv_validate_runner_class_init (CrvValidateRunnerClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = runner_finalize;
  signals[REPORT_ADDED] = g_signal_new ("report-added", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0,
      NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_VALIDATE_REPORT);
}

static void
crv_validate_runner_init (CrvValidateRunner *runner)
{
  g_mutex_init (&runner->lock);
}

/* A refused change is the refusing element's fault; the bins above it
 * only pass the failure on. */
static void
on_change_state_post (CrvTracer *tracer, guint64 ts, CrvElement *element, CrvStateChange transition,
    CrvStateChangeResult result)
{
  (void) tracer;
  (void) ts;
  if (result != CRV_STATE_CHANGE_FAILURE || CRV_IS_BIN (element))
    return;
  /* An element without an attached monitor has no reporter to speak through, so its failure is
     passed over. */
  gpointer monitor = g_object_get_data (G_OBJECT (element), "validate-monitor");
  if (monitor == NULL)
    return;
  crv_validate_report (CRV_VALIDATE_REPORTER (monitor), CRV_VALIDATE_ISSUE_STATE_CHANGE_FAILURE,
      "%s refused to change state %s", CRV_OBJECT_NAME (element), crv_state_change_get_name (transition));
}

/* Returns NULL before initialisation; otherwise the caller owns one full reference. */
CrvValidateRunner *
crv_validate_runner_new (void)
{
  if (!crv_validate_is_initialized ()) {
    CRV_WARNING ("a runner needs crv_validate_init first");
    return NULL;
  }
  CrvValidateRunner *runner = g_object_new (CRV_TYPE_VALIDATE_RUNNER, NULL);
  /* A runner is owned by the program, never by a parent. */
  g_object_ref_sink (runner);
  crv_tracing_register_hook (CRV_TRACER (runner), "element-change-state-post", G_CALLBACK (on_change_state_post));
  return runner;
}

void
crv_validate_runner_add_report (CrvValidateRunner *runner, CrvValidateReport *report)
{
  g_return_if_fail (CRV_IS_VALIDATE_RUNNER (runner) && report != NULL);
  g_mutex_lock (&runner->lock);
  /* Prepending costs the same however long the list is; readers that need the order of arrival
     reverse it. */
  runner->reports = g_list_prepend (runner->reports, crv_validate_report_ref (report));
  runner->count++;
  g_mutex_unlock (&runner->lock);
  /* Emitted after unlocking, because GMutex is not recursive: a handler that calls one of the
     getters would otherwise deadlock. */
  g_signal_emit (runner, signals[REPORT_ADDED], 0, report);
}

GList *
crv_validate_runner_get_reports (CrvValidateRunner *runner)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_RUNNER (runner), NULL);
  g_mutex_lock (&runner->lock);
  /* The copy holds its own references and runs oldest first. The caller frees both the list and
     its reports, as crv_validate_runner_exit does. */
  GList *reports = g_list_reverse (g_list_copy_deep (runner->reports, (GCopyFunc) crv_validate_report_ref, NULL));
  g_mutex_unlock (&runner->lock);
  return reports;
}

guint
crv_validate_runner_get_reports_count (CrvValidateRunner *runner)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_RUNNER (runner), 0);
  g_mutex_lock (&runner->lock);
  guint count = runner->count;
  g_mutex_unlock (&runner->lock);
  return count;
}

/* Counts only critical reports: two criticals and five warnings give 2, and no criticals give 0.
   The count is capped at CRV_VALIDATE_RUNNER_RESULT_MAX. */
gint
crv_validate_runner_get_result (CrvValidateRunner *runner)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_RUNNER (runner), 0);
  gint criticals = 0;
  g_mutex_lock (&runner->lock);
  for (GList *l = runner->reports; l; l = l->next)
    if (crv_validate_report_get_level (l->data) == CRV_VALIDATE_REPORT_LEVEL_CRITICAL)
      criticals++;
  g_mutex_unlock (&runner->lock);
  return MIN (criticals, CRV_VALIDATE_RUNNER_RESULT_MAX);
}

/* Does not end the process; it returns the result for the caller to use. The printing works on a
   copied list, so the lock is not held during output. */
gint
crv_validate_runner_exit (CrvValidateRunner *runner, gboolean print_result)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_RUNNER (runner), 0);
  gint result = crv_validate_runner_get_result (runner);
  if (print_result) {
    GList *reports = crv_validate_runner_get_reports (runner);
    guint counts[CRV_VALIDATE_REPORT_LEVEL_IGNORE] = { 0 };
    for (GList *l = reports; l; l = l->next) {
      gchar *text = crv_validate_report_to_string (l->data);
      g_print ("\n%s", text);
      g_free (text);
      CrvValidateReportLevel level = crv_validate_report_get_level (l->data);
      /* The array has one slot for each level below IGNORE, so this test also keeps the index in
         bounds. Other reports are printed but not tallied. */
      if (level < CRV_VALIDATE_REPORT_LEVEL_IGNORE)
        counts[level]++;
    }
    if (reports)
      g_print ("\nIssues found: %u critical, %u warning, %u issue\n", counts[CRV_VALIDATE_REPORT_LEVEL_CRITICAL],
          counts[CRV_VALIDATE_REPORT_LEVEL_WARNING], counts[CRV_VALIDATE_REPORT_LEVEL_ISSUE]);
    g_list_free_full (reports, (GDestroyNotify) crv_validate_report_unref);
  }
  return result;
}
