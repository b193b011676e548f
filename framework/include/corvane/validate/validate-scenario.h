/* Scenarios: lists of actions run on a pipeline, read from scenario files
 * (structure lines, "#" comments, a first "description" line), from
 * CRV_VALIDATE_SCENARIO or from the test file; and the action types that
 * scenarios may use. */
#pragma once

#include <corvane/validate/validate-types.h>

G_BEGIN_DECLS

#define CRV_TYPE_VALIDATE_SCENARIO (crv_validate_scenario_get_type ())
#define CRV_VALIDATE_SCENARIO(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_VALIDATE_SCENARIO, CrvValidateScenario))
#define CRV_IS_VALIDATE_SCENARIO(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_VALIDATE_SCENARIO))

GType crv_validate_scenario_get_type (void);

/* What an action's function returns. */
typedef enum {
  CRV_VALIDATE_EXECUTE_ACTION_ERROR = 0,       /* failed, reported; the scenario goes on */
  CRV_VALIDATE_EXECUTE_ACTION_OK = 1,          /* done */
  CRV_VALIDATE_EXECUTE_ACTION_ASYNC = 2,       /* ends later with crv_validate_action_set_done */
  CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED = 4 /* failed, reported; the pipeline is gone */
} CrvValidateExecuteActionReturn;

typedef enum {
  CRV_VALIDATE_ACTION_TYPE_NONE = 0,
  /* May stand in a config scenario, whose actions run as it is made. */
  CRV_VALIDATE_ACTION_TYPE_CONFIG = 1 << 1
} CrvValidateActionTypeFlags;

typedef gint (*CrvValidateExecuteAction) (CrvValidateScenario *scenario, CrvValidateAction *action);

/* One row of an action type's parameter table; the table ends with a row
 * whose name is NULL. */
typedef struct {
  const gchar *name;
  const gchar *description;
  gboolean mandatory;
  const gchar *types;
  const gchar *possible_variables;
  const gchar *def;
  gpointer _crv_reserved[4];
} CrvValidateActionParameter;

struct _CrvValidateAction {
  /*< public, read-only >*/
  const gchar *type;          /* the action type's name */
  const gchar *name;          /* the "name" field, or the type's name */
  CrvStructure *structure;    /* the action's line */
  /*< private >*/
  gpointer priv;
};

GType crv_validate_action_get_type (void);
#define CRV_TYPE_VALIDATE_ACTION (crv_validate_action_get_type ())
CrvValidateAction *crv_validate_action_ref (CrvValidateAction *action);
void crv_validate_action_unref (CrvValidateAction *action);
/* The scenario of the action (a new reference), or NULL. */
CrvValidateScenario *crv_validate_action_get_scenario (CrvValidateAction *action);
/* Ends an action that returned ASYNC. */
void crv_validate_action_set_done (CrvValidateAction *action);

/* Registers (or replaces) an action type; the parameter table is copied.
 * Every action also takes "playback-time" (run once the position reaches
 * it; without it, actions run one after another). */
CrvValidateActionType *crv_validate_register_action_type (const gchar *type_name, const gchar *implementer_namespace,
    CrvValidateExecuteAction function, const CrvValidateActionParameter *parameters, const gchar *description,
    CrvValidateActionTypeFlags flags);
/* Borrowed, or NULL. */
CrvValidateActionType *crv_validate_get_action_type (const gchar *type_name);
/* Without names: one line per type; "all" or a type's name: the full
 * description. FALSE when a name is no action type. */
gboolean crv_validate_print_action_types (const gchar **wanted_types, gint num_wanted_types);

/* Lists the scenarios of the search path (or the named files) with their
 * description; also written, one structure a line, to output_file when
 * given. 0 on success. */
gint crv_validate_list_scenarios (gchar **scenarios, gint num_scenarios, gchar *output_file);

/* The pipeline (a new reference), or NULL once it is destroyed. */
CrvElement *crv_validate_scenario_get_pipeline (CrvValidateScenario *scenario);
/* The state the scenario asks the pipeline to be in. */
CrvState crv_validate_scenario_get_target_state (CrvValidateScenario *scenario);
/* The first "description" structure of the scenario, or NULL (borrowed). */
const CrvStructure *crv_validate_scenario_get_description (CrvValidateScenario *scenario);
gboolean crv_validate_scenario_handles_states (CrvValidateScenario *scenario);

G_END_DECLS
