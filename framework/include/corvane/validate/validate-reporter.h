/* Reporters: objects that find issues and hand their reports to a runner
 * (monitors and scenarios). */
#pragma once

#include <corvane/validate/validate-types.h>

G_BEGIN_DECLS

#define CRV_TYPE_VALIDATE_REPORTER (crv_validate_reporter_get_type ())
#define CRV_VALIDATE_REPORTER(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_VALIDATE_REPORTER, CrvValidateReporter))
#define CRV_IS_VALIDATE_REPORTER(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_VALIDATE_REPORTER))

typedef struct _CrvValidateReporterInterface CrvValidateReporterInterface;

struct _CrvValidateReporterInterface {
  GTypeInterface parent;
  /* The pipeline the reporter watches (a new reference), or NULL. */
  CrvElement *(*get_pipeline) (CrvValidateReporter *reporter);
  gpointer _crv_reserved[4];
};

GType crv_validate_reporter_get_type (void);

void crv_validate_reporter_set_name (CrvValidateReporter *reporter, const gchar *name);
const gchar *crv_validate_reporter_get_name (CrvValidateReporter *reporter);
void crv_validate_reporter_set_runner (CrvValidateReporter *reporter, CrvValidateRunner *runner);
/* Borrowed; NULL before a runner is set. */
CrvValidateRunner *crv_validate_reporter_get_runner (CrvValidateReporter *reporter);

/* Reports the registered issue with the formatted details to the runner;
 * from any thread. An unregistered id is itself a critical report. */
void crv_validate_report (CrvValidateReporter *reporter, GQuark issue_id, const gchar *format, ...)
    G_GNUC_PRINTF (3, 4);
void crv_validate_report_valist (CrvValidateReporter *reporter, GQuark issue_id, const gchar *format,
    va_list args) G_GNUC_PRINTF (3, 0);

/* GLib warnings and criticals logged from now on become reports of this
 * reporter ("g-log::warning", "g-log::critical"); the last reporter that
 * asked gets them. */
void crv_validate_reporter_set_handle_g_logs (CrvValidateReporter *reporter);
/* Forgets the reports the reporter made (the runner keeps its own). */
void crv_validate_reporter_purge_reports (CrvValidateReporter *reporter);
/* The reporter's reports, one per issue (new list of new references). */
GList *crv_validate_reporter_get_reports (CrvValidateReporter *reporter);

G_END_DECLS
