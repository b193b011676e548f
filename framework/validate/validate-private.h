/* What the files of the validation library share. */
#pragma once

#include <corvane/validate/validate.h>
#include <gio/gio.h>

G_BEGIN_DECLS

CRV_DEBUG_CATEGORY_EXTERN (crv_validate_debug);
#undef CRV_CAT_DEFAULT
#define CRV_CAT_DEFAULT crv_validate_debug

/* Issues and action types of the library itself. */
void _crv_validate_register_issues (void);
void _crv_validate_clear_issues (void);
void _crv_validate_register_core_actions (void);
void _crv_validate_clear_action_types (void);

/* Action types. */
const gchar *_crv_validate_action_type_get_name (CrvValidateActionType *type);
CrvValidateExecuteAction _crv_validate_action_type_get_function (CrvValidateActionType *type);
gboolean _crv_validate_action_type_is_config (CrvValidateActionType *type);
/* FALSE with the error when a mandatory parameter is missing. */
gboolean _crv_validate_action_type_check (CrvValidateActionType *type, const CrvStructure *structure,
    GError **error);

/* Actions. */
CrvValidateAction *_crv_validate_action_new (CrvValidateScenario *scenario, CrvValidateActionType *type,
    CrvStructure *structure, const gchar *origin);
gboolean _crv_validate_is_action (gconstpointer object);
CrvValidateActionType *_crv_validate_action_get_action_type (CrvValidateAction *action);
const gchar *_crv_validate_action_get_origin (CrvValidateAction *action);
/* CRV_CLOCK_TIME_NONE when the action runs after the one before it. */
CrvClockTime _crv_validate_action_get_playback_time (CrvValidateAction *action);

/* Scenario files. */
gchar *_crv_validate_scenario_find_file (const gchar *name);
/* The folders scenarios are looked up in, first first. */
gchar **_crv_validate_scenario_search_path (void);

/* Scenarios. */
CrvValidateScenario *_crv_validate_scenario_new_for_pipeline (CrvElement *pipeline, CrvValidateRunner *runner);
/* Messages of the pipeline's bus, from the posting thread once queued. */
void _crv_validate_scenario_handle_message (CrvValidateScenario *scenario, CrvMessage *message);
void _crv_validate_scenario_seek_sent (CrvValidateScenario *scenario);
void _crv_validate_scenario_set_target_state (CrvValidateScenario *scenario, CrvState state);
/* Posts the scenario's request for the NULL state: a request, never a
 * state change made here, so it cannot hang. */
void _crv_validate_scenario_request_null (CrvValidateScenario *scenario);

/* Test file: its structures after the meta, already expanded (borrowed). */
GList *_crv_validate_test_file_get_actions (void);
const gchar *_crv_validate_test_file_get_path (void);
const CrvStructure *_crv_validate_test_file_get_meta (void);
void _crv_validate_clear_test_file (void);
const CrvStructure *_crv_validate_get_globals (void);

/* Monitors. */
void _crv_validate_monitor_print (CrvValidateMonitor *monitor, CrvValidateVerbosityFlags flag, const gchar *format,
    ...) G_GNUC_PRINTF (3, 4);
CrvValidateVerbosityFlags _crv_validate_monitor_get_verbosity (CrvValidateMonitor *monitor);
void _crv_validate_element_monitor_watch_pads (CrvValidateElementMonitor *monitor);

/* Runner reports flow through this; reports of IGNORE level are dropped. */
CrvValidateReport *_crv_validate_report_new (CrvValidateIssue *issue, CrvValidateReportLevel level,
    const gchar *reporter_name, const gchar *message);
void _crv_validate_report_add_repeat (CrvValidateReport *report);

/* Parses a time text ("1.5" seconds, "0:00:01.5", nanoseconds). */
gboolean _crv_validate_parse_time_text (const gchar *text, CrvClockTime *time);

G_END_DECLS
