/* The "testencoding" plugin: registration. */
#include "testencoding.h"

#include <gmodule.h>

/* Registers the elements in an order that && enforces: x264enc needs a type the test encoders
   provide, and the first failure skips the rest and returns FALSE. */
static gboolean
plugin_init (CrvPlugin *plugin)
{
  return test_encoders_register (plugin) && x264enc_register (plugin)
      && crv_element_register (plugin, "testmediamux", CRV_RANK_NONE, CRV_TYPE_TEST_MEDIA_MUX);
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testencoding",
    "Encoders and a muxer that write the test-media format", plugin_init, "1.29.2", "LGPL",
    "corvane", "Corvane core plugins", "Unknown package origin", NULL)
