/* The "playback" plugin: registration. */
#include "playback.h"

/* Registration stops at the first failure, which is then the plugin's result. With rank NONE these
   elements are meant to be created by name, as playbin-base.c does with "mediadecoder". */
static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "mediadecoder", CRV_RANK_NONE, CRV_TYPE_MEDIA_DECODER)
      && crv_element_register (plugin, "playbin3", CRV_RANK_NONE, crv_play_bin3_get_type ())
      && crv_element_register (plugin, "playbin", CRV_RANK_NONE, crv_play_bin2_get_type ())
      && crv_play_sinks_register (plugin);
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "playback",
    "Elements that decode and play media by plugging elements by caps", plugin_init, "1.29.2", "LGPL",
    "crv-plugins-base", "Corvane base plugins", "Unknown package origin", NULL)
