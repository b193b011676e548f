/* Tracers of the core: "snapshot". */
#include "snapshottracer.h"

static gboolean
plugin_init (CrvPlugin *plugin)
{
  /* The result is passed on as the plugin's own, so a failed registration makes plugin_init return
     FALSE. */
  return crv_tracer_register (plugin, "snapshot", CRV_TYPE_SNAPSHOT_TRACER);
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "coretracers",
    "Tracers of the core", plugin_init, "1.29.2", "LGPL",
    "corvane", "Corvane core plugins", "Unknown package origin", NULL)
