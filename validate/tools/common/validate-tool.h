/* What the validation programs share. */

#ifndef CRV_VALIDATE_TOOL_H
#define CRV_VALIDATE_TOOL_H

#include <glib.h>

G_BEGIN_DECLS

/* Hands --set-scenario and --set-configs to the validation library through
 * CRV_VALIDATE_SCENARIO: the scenario first, then the configs, ":" between;
 * the variable is left alone when neither is given. */
void crv_validate_tool_set_scenario (const gchar *scenario, const gchar *configs);

G_END_DECLS

#endif /* CRV_VALIDATE_TOOL_H */
