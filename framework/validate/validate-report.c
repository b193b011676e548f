/* Reports: reference-counted records of one issue found on one reporter. */
#include "validate-private.h"

/* Holds one finding and turns it into text. A report is shared by reference count, and after
   creation only that count and the number of repeats change, both atomically, so the getters take
   no lock. The strings and the issue they return belong to the report and last as long as the
   caller's reference to it. */
struct _CrvValidateReport {
  gint refcount;
  CrvValidateIssue *issue; /* a copy, valid after the library ends */
  CrvValidateReportLevel level;
  gchar *reporter_name;
  gchar *message;
  gint repeats;
};

G_DEFINE_BOXED_TYPE (CrvValidateReport, crv_validate_report, crv_validate_report_ref, crv_validate_report_unref)

CrvValidateReport *
_crv_validate_report_new (CrvValidateIssue *issue, CrvValidateReportLevel level, const gchar *reporter_name,
    const gchar *message)
{
  CrvValidateReport *report = g_new0 (CrvValidateReport, 1);
  report->refcount = 1;
  report->issue = g_boxed_copy (CRV_TYPE_VALIDATE_ISSUE, issue);
  report->level = level;
  /* The text form prints this name with no check, so it must not be NULL. */
  report->reporter_name = g_strdup (reporter_name ? reporter_name : "(NULL)");
  report->message = g_strdup (message);
  return report;
}

void
_crv_validate_report_add_repeat (CrvValidateReport *report)
{
  g_atomic_int_inc (&report->repeats);
}

CrvValidateReport *
crv_validate_report_ref (CrvValidateReport *report)
{
  g_atomic_int_inc (&report->refcount);
  return report;
}

void
crv_validate_report_unref (CrvValidateReport *report)
{
  /* NULL is accepted here, unlike in the ref function. Only the thread that takes the count to
     zero goes on to free. */
  if (report == NULL || !g_atomic_int_dec_and_test (&report->refcount))
    return;
  crv_validate_issue_free (report->issue);
  g_free (report->reporter_name);
  g_free (report->message);
  g_free (report);
}

CrvValidateIssue *
crv_validate_report_get_issue (CrvValidateReport *report)
{
  return report->issue;
}

CrvValidateReportLevel
crv_validate_report_get_level (CrvValidateReport *report)
{
  return report->level;
}

const gchar *
crv_validate_report_get_message (CrvValidateReport *report)
{
  return report->message;
}

const gchar *
crv_validate_report_get_reporter_name (CrvValidateReport *report)
{
  return report->reporter_name;
}

guint
crv_validate_report_get_repeats (CrvValidateReport *report)
{
  return (guint) g_atomic_int_get (&report->repeats);
}

/* The caller frees the returned text. Details and description are left out when there are none. */
gchar *
crv_validate_report_to_string (CrvValidateReport *report)
{
  GString *text = g_string_new (NULL);
  g_string_append_printf (text, "%s : %s (%s)\n", crv_validate_report_level_get_name (report->level),
      crv_validate_issue_get_summary (report->issue),
      g_quark_to_string (crv_validate_issue_get_id (report->issue)));
  g_string_append_printf (text, "       Detected on <%s>\n", report->reporter_name);
  if (report->message && *report->message)
    g_string_append_printf (text, "       Details : %s\n", report->message);
  /* The first occurrence is not a repeat: an issue seen three times prints "Repeated 2 more
     times". */
  guint repeats = crv_validate_report_get_repeats (report);
  if (repeats > 0)
    g_string_append_printf (text, "       Repeated %u more times\n", repeats);
  const gchar *description = crv_validate_issue_get_description (report->issue);
  if (description)
    g_string_append_printf (text, "       Description : %s\n", description);
  return g_string_free (text, FALSE);
}
