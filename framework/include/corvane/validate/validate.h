/* The validation library crvvalidate-1.0: include this header only. */
#pragma once

#include <corvane/validate/validate-types.h>
#include <corvane/validate/validate-issue.h>
#include <corvane/validate/validate-report.h>
#include <corvane/validate/validate-reporter.h>
#include <corvane/validate/validate-runner.h>
#include <corvane/validate/validate-monitor.h>
#include <corvane/validate/validate-scenario.h>
#include <corvane/validate/validate-utils.h>
#include <corvane/validate/validate-media-descriptor.h>

G_BEGIN_DECLS

/* Starts the library once the core runs; lazy and repeatable: later calls
 * do nothing until crv_validate_deinit. */
void crv_validate_init (void);
/* Creates the debug category "validate" (also done by crv_validate_init). */
void crv_validate_init_debug (void);
/* Drops the registered issues, action types, test file and globals; safe
 * when nothing was started. */
void crv_validate_deinit (void);
gboolean crv_validate_is_initialized (void);

/* Prints on standard output; with an object (an action, a scenario, a
 * monitor) the line is led by its kind and name and ends with a newline. */
void crv_validate_printf (gpointer object, const gchar *format, ...) G_GNUC_PRINTF (2, 3);

/* Print the message on standard error and end the process in order, with
 * CRV_VALIDATE_ABORT_STATUS, or CRV_VALIDATE_SKIP_STATUS for a skipped test. */
#define CRV_VALIDATE_ABORT_STATUS 1
#define CRV_VALIDATE_SKIP_STATUS 77
void crv_validate_abort (const gchar *format, ...) G_GNUC_PRINTF (1, 2) G_GNUC_NORETURN;
void crv_validate_skip_test (const gchar *format, ...) G_GNUC_PRINTF (1, 2) G_GNUC_NORETURN;

/* Crashing signals are reported on standard error and raised again; with
 * CRV_VALIDATE_SPIN_ON_FAULT set the process waits for a debugger instead. */
void crv_validate_spin_on_fault_signals (void);

/* TRUE when CRV_VALIDATE_FAIL_ON_MISSING_PLUGIN is set (1, true, yes). */
gboolean crv_validate_fail_on_missing_plugin (void);

/* Values given to test files as variables (videosink, audiosink, ...);
 * the structure is copied. */
void crv_validate_set_globals (const CrvStructure *globals);

G_END_DECLS
