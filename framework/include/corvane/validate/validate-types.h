/* Handles of the validation library. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

typedef struct _CrvValidateIssue CrvValidateIssue;
typedef struct _CrvValidateReport CrvValidateReport;
typedef struct _CrvValidateReporter CrvValidateReporter;
typedef struct _CrvValidateRunner CrvValidateRunner;
typedef struct _CrvValidateMonitor CrvValidateMonitor;
typedef struct _CrvValidateElementMonitor CrvValidateElementMonitor;
typedef struct _CrvValidateBinMonitor CrvValidateBinMonitor;
typedef struct _CrvValidatePadMonitor CrvValidatePadMonitor;
typedef struct _CrvValidateScenario CrvValidateScenario;
/* Unlike the other handles here, its struct is laid out in validate-scenario.h, so action
   functions can read its fields directly. */
typedef struct _CrvValidateAction CrvValidateAction;
typedef struct _CrvValidateActionType CrvValidateActionType;

/* Lower values are graver: level <= CRV_VALIDATE_REPORT_LEVEL_WARNING takes 0 and 1 and leaves out
   2 and 3, so the order must stay. */
typedef enum {
  /* Being 0, this is also what a zero-filled level reads as; the runner's result counts reports of
     this level. */
  CRV_VALIDATE_REPORT_LEVEL_CRITICAL = 0,
  CRV_VALIDATE_REPORT_LEVEL_WARNING = 1,
  CRV_VALIDATE_REPORT_LEVEL_ISSUE = 2,
  CRV_VALIDATE_REPORT_LEVEL_IGNORE = 3
} CrvValidateReportLevel;

GType crv_validate_report_level_get_type (void);
#define CRV_TYPE_VALIDATE_REPORT_LEVEL (crv_validate_report_level_get_type ())
/* "critical", "warning", "issue", "ignore". */
const gchar *crv_validate_report_level_get_name (CrvValidateReportLevel level);

G_END_DECLS
