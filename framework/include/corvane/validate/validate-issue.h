/* Issues: the kinds of problem a report can name, each with an id
 * ("area::name" as a quark), a summary, a description and a default level. */
#pragma once

#include <corvane/validate/validate-types.h>

G_BEGIN_DECLS

#define CRV_VALIDATE_ISSUE_ID(text) g_quark_from_static_string (text)

/* The library's own issues. */
#define CRV_VALIDATE_ISSUE_ERROR_ON_BUS CRV_VALIDATE_ISSUE_ID ("runtime::error-on-bus")
#define CRV_VALIDATE_ISSUE_WARNING_ON_BUS CRV_VALIDATE_ISSUE_ID ("runtime::warning-on-bus")
#define CRV_VALIDATE_ISSUE_MISSING_PLUGIN CRV_VALIDATE_ISSUE_ID ("runtime::missing-plugin")
#define CRV_VALIDATE_ISSUE_STATE_CHANGE_FAILURE CRV_VALIDATE_ISSUE_ID ("state::change-failure")
#define CRV_VALIDATE_ISSUE_BUFFER_BEFORE_SEGMENT CRV_VALIDATE_ISSUE_ID ("buffer::before-segment")
#define CRV_VALIDATE_ISSUE_BUFFER_AFTER_EOS CRV_VALIDATE_ISSUE_ID ("buffer::after-eos")
#define CRV_VALIDATE_ISSUE_TIMESTAMP_BACKWARDS CRV_VALIDATE_ISSUE_ID ("buffer::timestamp-backwards")
#define CRV_VALIDATE_ISSUE_TIMESTAMP_OUTSIDE_SEGMENT CRV_VALIDATE_ISSUE_ID ("buffer::timestamp-outside-segment")
#define CRV_VALIDATE_ISSUE_SEEK_SEGMENT_MISMATCH CRV_VALIDATE_ISSUE_ID ("event::seek-segment-mismatch")
#define CRV_VALIDATE_ISSUE_SEEK_FIRST_BUFFER_MISMATCH CRV_VALIDATE_ISSUE_ID ("event::seek-first-buffer-mismatch")
#define CRV_VALIDATE_ISSUE_SCENARIO_NOT_ENDED CRV_VALIDATE_ISSUE_ID ("scenario::not-ended")
#define CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR CRV_VALIDATE_ISSUE_ID ("scenario::execution-error")
#define CRV_VALIDATE_ISSUE_G_LOG_WARNING CRV_VALIDATE_ISSUE_ID ("g-log::warning")
#define CRV_VALIDATE_ISSUE_G_LOG_CRITICAL CRV_VALIDATE_ISSUE_ID ("g-log::critical")

GType crv_validate_issue_get_type (void);
#define CRV_TYPE_VALIDATE_ISSUE (crv_validate_issue_get_type ())

CrvValidateIssue *crv_validate_issue_new (GQuark issue_id, const gchar *summary, const gchar *description,
    CrvValidateReportLevel default_level);
void crv_validate_issue_free (CrvValidateIssue *issue);
/* Takes the issue; an id registered before keeps its first issue. */
void crv_validate_issue_register (CrvValidateIssue *issue);
/* The registered issue of the id, or NULL. */
CrvValidateIssue *crv_validate_issue_from_id (GQuark issue_id);

GQuark crv_validate_issue_get_id (CrvValidateIssue *issue);
const gchar *crv_validate_issue_get_summary (CrvValidateIssue *issue);
const gchar *crv_validate_issue_get_description (CrvValidateIssue *issue);
CrvValidateReportLevel crv_validate_issue_get_default_level (CrvValidateIssue *issue);

/* Prints every registered issue, sorted by id, on standard output. */
void crv_validate_print_issues (void);

G_END_DECLS
