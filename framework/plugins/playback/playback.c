/* The "playback" plugin: registration. */
#include "playback.h"

static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "mediadecoder", CRV_RANK_NONE, CRV_TYPE_MEDIA_DECODER);
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "playback",
    "Elements that decode media by plugging elements by caps", plugin_init, "1.29.2", "LGPL",
    "crv-plugins-base", "Corvane base plugins", "Unknown package origin", NULL)
