/* The reporter interface: a name, a runner, and the reports made, one per
 * issue (a repeat of the same issue counts on the first report). Its
 * state is object data, so that any object can be a reporter. */
#include "validate-private.h"

/* Collects the issues found by an object and passes each new one to its runner. The data is
   created on first use and freed with the object. A report call formats the message, finds the
   issue and its level, then under the data's lock either counts a repeat or stores a new report;
   the runner is called after the lock is released. GLib warnings and criticals can be led into the
   same path through a process-wide log handler. */
typedef struct {
  GMutex lock;
  gchar *name;
  CrvValidateRunner *runner;
  GHashTable *reports; /* GQuark -> CrvValidateReport */
  GList *order;        /* the reports, oldest first */
} ReporterData;

G_DEFINE_INTERFACE (CrvValidateReporter, crv_validate_reporter, G_TYPE_OBJECT)

static void
crv_validate_reporter_default_init (CrvValidateReporterInterface *iface)
{
  (void) iface;
}

static void
reporter_data_free (gpointer data)
{
  ReporterData *rd = data;
  g_free (rd->name);
  g_clear_object (&rd->runner);
  g_hash_table_unref (rd->reports);
  g_list_free (rd->order);
  g_mutex_clear (&rd->lock);
  g_free (rd);
}

/* Guards the creation of the data, not its contents. Without it two threads could both find none,
   and storing the second would free the first while it is in use. */
static GMutex data_lock;

static ReporterData *
reporter_data (CrvValidateReporter *reporter)
{
  static GQuark key;
  if (key == 0)
    key = g_quark_from_static_string ("crv-validate-reporter-data");
  g_mutex_lock (&data_lock);
  ReporterData *rd = g_object_get_qdata (G_OBJECT (reporter), key);
  if (rd == NULL) {
    rd = g_new0 (ReporterData, 1);
    g_mutex_init (&rd->lock);
    /* The table owns one reference per report; the ordered list only borrows the same pointers,
       which is why it is freed without unref. */
    rd->reports = g_hash_table_new_full (NULL, NULL, NULL, (GDestroyNotify) crv_validate_report_unref);
    g_object_set_qdata_full (G_OBJECT (reporter), key, rd, reporter_data_free);
  }
  g_mutex_unlock (&data_lock);
  return rd;
}

void
crv_validate_reporter_set_name (CrvValidateReporter *reporter, const gchar *name)
{
  g_return_if_fail (CRV_IS_VALIDATE_REPORTER (reporter));
  ReporterData *rd = reporter_data (reporter);
  g_mutex_lock (&rd->lock);
  g_free (rd->name);
  rd->name = g_strdup (name);
  g_mutex_unlock (&rd->lock);
}

/* Names are set once, before the reporter reports, so a borrowed one
 * stays valid. */
const gchar *
crv_validate_reporter_get_name (CrvValidateReporter *reporter)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_REPORTER (reporter), NULL);
  return reporter_data (reporter)->name;
}

void
crv_validate_reporter_set_runner (CrvValidateReporter *reporter, CrvValidateRunner *runner)
{
  g_return_if_fail (CRV_IS_VALIDATE_REPORTER (reporter));
  ReporterData *rd = reporter_data (reporter);
  g_mutex_lock (&rd->lock);
  /* The new runner is referenced before the old one is dropped: if they are the same object,
     dropping first could destroy it. */
  if (runner)
    g_object_ref (runner);
  g_clear_object (&rd->runner);
  rd->runner = runner;
  g_mutex_unlock (&rd->lock);
}

CrvValidateRunner *
crv_validate_reporter_get_runner (CrvValidateReporter *reporter)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_REPORTER (reporter), NULL);
  return reporter_data (reporter)->runner;
}

void
crv_validate_report_valist (CrvValidateReporter *reporter, GQuark issue_id, const gchar *format, va_list args)
{
  g_return_if_fail (CRV_IS_VALIDATE_REPORTER (reporter));
  gchar *message = g_strdup_vprintf (format, args);
  CrvValidateIssue *issue = crv_validate_issue_from_id (issue_id);
  /* An unknown id is reported under the scenario execution error, with its own name kept in the
     message. Since reports are keyed by the issue finally used, two different unknown ids on one
     reporter share one report, the second counting as a repeat. */
  if (issue == NULL) {
    gchar *text = g_strdup_printf ("unregistered issue \"%s\": %s", g_quark_to_string (issue_id), message);
    g_free (message);
    message = text;
    issue = crv_validate_issue_from_id (CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR);
    if (issue == NULL) {
      /* the library is not started: nothing can take the report */
      g_printerr ("%s\n", message);
      g_free (message);
      return;
    }
  }
  CrvValidateReportLevel level = crv_validate_issue_get_default_level (issue);
  ReporterData *rd = reporter_data (reporter);
  CRV_CAT_LEVEL_LOG (crv_validate_debug, level == CRV_VALIDATE_REPORT_LEVEL_CRITICAL ? CRV_LEVEL_ERROR
      : CRV_LEVEL_WARNING, NULL, "<%s> %s: %s", rd->name, g_quark_to_string (issue_id), message);
  /* Ignored issues reach the debug log but are neither stored nor counted. */
  if (level == CRV_VALIDATE_REPORT_LEVEL_IGNORE) {
    g_free (message);
    return;
  }

  g_mutex_lock (&rd->lock);
  CrvValidateReport *known = g_hash_table_lookup (rd->reports, GUINT_TO_POINTER (crv_validate_issue_get_id (issue)));
  /* Held by reference because another thread may set a different runner once the lock is released. */
  CrvValidateRunner *runner = rd->runner ? g_object_ref (rd->runner) : NULL;
  CrvValidateReport *report = NULL;
  if (known) {
    _crv_validate_report_add_repeat (known);
  } else {
    report = _crv_validate_report_new (issue, level, rd->name, message);
    g_hash_table_insert (rd->reports, GUINT_TO_POINTER (crv_validate_issue_get_id (issue)), report);
    rd->order = g_list_append (rd->order, report);
    /* This extra reference keeps the report alive for the runner call even if the reporter is
       purged in between. */
    crv_validate_report_ref (report);
  }
  /* The lock is not recursive, so it is released before the runner is called; a call back into
     this reporter would otherwise hang. */
  g_mutex_unlock (&rd->lock);

  /* A repeat leaves the report NULL here, so the runner hears of an issue once per reporter. With
     no runner the message goes to stderr. */
  if (report && runner)
    crv_validate_runner_add_report (runner, report);
  else if (report)
    g_printerr ("%s\n", message);
  if (report)
    crv_validate_report_unref (report);
  g_clear_object (&runner);
  g_free (message);
}

void
crv_validate_report (CrvValidateReporter *reporter, GQuark issue_id, const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  crv_validate_report_valist (reporter, issue_id, format, args);
  va_end (args);
}

void
crv_validate_reporter_purge_reports (CrvValidateReporter *reporter)
{
  g_return_if_fail (CRV_IS_VALIDATE_REPORTER (reporter));
  ReporterData *rd = reporter_data (reporter);
  g_mutex_lock (&rd->lock);
  /* Table and list are emptied under one lock, as the list would otherwise point to freed reports.
     The next occurrence of a purged issue counts as new and goes to the runner again. */
  g_hash_table_remove_all (rd->reports);
  g_clear_pointer (&rd->order, g_list_free);
  g_mutex_unlock (&rd->lock);
}

GList *
crv_validate_reporter_get_reports (CrvValidateReporter *reporter)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_REPORTER (reporter), NULL);
  ReporterData *rd = reporter_data (reporter);
  g_mutex_lock (&rd->lock);
  /* The list is a copy with a reference on each report, so it stays valid after a purge; the
     caller frees both the list and the references. */
  GList *reports = g_list_copy_deep (rd->order, (GCopyFunc) crv_validate_report_ref, NULL);
  g_mutex_unlock (&rd->lock);
  return reports;
}

/* GLib logs go to one reporter at a time: the last one that asked. */
static GWeakRef log_reporter;
static gsize log_handler_installed;

static void
log_handler (const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data)
{
  (void) data;
  /* The message is still printed the usual way, with or without a reporter. */
  g_log_default_handler (domain, level, message, NULL);
  if (!(level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)))
    return;
  /* The strong reference keeps the reporter alive until the report is made. */
  CrvValidateReporter *reporter = g_weak_ref_get (&log_reporter);
  if (reporter == NULL)
    return;
  /* A message "text" from domain "GLib" becomes "GLib: text"; with no domain it stays "text". */
  crv_validate_report (reporter, (level & G_LOG_LEVEL_CRITICAL) ? CRV_VALIDATE_ISSUE_G_LOG_CRITICAL
      : CRV_VALIDATE_ISSUE_G_LOG_WARNING, "%s%s%s", domain ? domain : "", domain ? ": " : "", message);
  g_object_unref (reporter);
}

void
crv_validate_reporter_set_handle_g_logs (CrvValidateReporter *reporter)
{
  g_return_if_fail (CRV_IS_VALIDATE_REPORTER (reporter));
  /* Held weakly, so asking for the logs does not keep a reporter alive. Once it is gone, messages
     are only printed. */
  g_weak_ref_set (&log_reporter, reporter);
  /* The handler is installed once; later calls just change the reporter it finds. */
  if (g_once_init_enter (&log_handler_installed)) {
    g_log_set_default_handler (log_handler, NULL);
    g_once_init_leave (&log_handler_installed, 1);
  }
}
