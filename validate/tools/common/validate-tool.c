/*
 * Joins the two strings into one environment value, so "a" with "b:c" becomes "a:b:c", and
 * overwrites any value already set.
 */
#include "validate-tool.h"

void
crv_validate_tool_set_scenario (const gchar *scenario, const gchar *configs)
{
  if (scenario == NULL && configs == NULL)
    return;
  gchar *value = scenario && configs ? g_strconcat (scenario, ":", configs, NULL) : g_strdup (scenario ? scenario : configs);
  g_setenv ("CRV_VALIDATE_SCENARIO", value, TRUE);
  g_free (value);
}
