/* Reports: one issue found on one reporter, with its level and details. */
#pragma once

#include <corvane/validate/validate-types.h>

G_BEGIN_DECLS

GType crv_validate_report_get_type (void);
#define CRV_TYPE_VALIDATE_REPORT (crv_validate_report_get_type ())

CrvValidateReport *crv_validate_report_ref (CrvValidateReport *report);
void crv_validate_report_unref (CrvValidateReport *report);

CrvValidateIssue *crv_validate_report_get_issue (CrvValidateReport *report);
CrvValidateReportLevel crv_validate_report_get_level (CrvValidateReport *report);
const gchar *crv_validate_report_get_message (CrvValidateReport *report);
const gchar *crv_validate_report_get_reporter_name (CrvValidateReport *report);
/* How many times the same issue was found again on the same reporter. */
guint crv_validate_report_get_repeats (CrvValidateReport *report);
/* The report as the runner prints it (a new text, several lines). */
gchar *crv_validate_report_to_string (CrvValidateReport *report);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvValidateReport, crv_validate_report_unref)

G_END_DECLS
