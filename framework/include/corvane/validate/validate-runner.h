/* The runner: a tracer that gathers every report of a run and gives its
 * result. Signal "report-added" (CrvValidateReport *) is emitted in the
 * thread that reported. */
#pragma once

#include <corvane/validate/validate-types.h>

G_BEGIN_DECLS

#define CRV_TYPE_VALIDATE_RUNNER (crv_validate_runner_get_type ())
#define CRV_VALIDATE_RUNNER(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_VALIDATE_RUNNER, CrvValidateRunner))
#define CRV_IS_VALIDATE_RUNNER(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_VALIDATE_RUNNER))

/* The result counts the critical reports up to this cap, so that an exit
 * status made of it never wraps to 0. */
#define CRV_VALIDATE_RUNNER_RESULT_MAX 100

GType crv_validate_runner_get_type (void);

/* A new runner, or NULL when the library is not started. */
CrvValidateRunner *crv_validate_runner_new (void);
/* Takes a reference; from any thread. */
void crv_validate_runner_add_report (CrvValidateRunner *runner, CrvValidateReport *report);
/* New list of new references, in the order they came. */
GList *crv_validate_runner_get_reports (CrvValidateRunner *runner);
guint crv_validate_runner_get_reports_count (CrvValidateRunner *runner);
/* The number of critical reports, capped at CRV_VALIDATE_RUNNER_RESULT_MAX. */
gint crv_validate_runner_get_result (CrvValidateRunner *runner);
/* With print_result, prints every report and a summary on standard
 * output; returns the result (0: no issue fails the test). */
gint crv_validate_runner_exit (CrvValidateRunner *runner, gboolean print_result);

G_END_DECLS
