/* The plugin built into the library: the bin and the pipeline. */
#include "crv-private.h"

static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "bin", CRV_RANK_PRIMARY, CRV_TYPE_BIN)
      && crv_element_register (plugin, "pipeline", CRV_RANK_PRIMARY, CRV_TYPE_PIPELINE);
}

void
_crv_core_plugin_register (void)
{
  crv_plugin_register_static (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "corebins",
      "Bins and pipelines built into the core library", plugin_init, "1.29.2", "LGPL",
      "corvane", "Corvane core library", "Unknown package origin");
}
