/* The "testmedia" plugin: registration. */
#include "testmedia.h"

#include <gmodule.h>

/* Registers the elements, then the decoders, in one && chain, so the first failure skips the rest
   and returns FALSE. Only scriptsrc gets CRV_RANK_NONE; the others, decoders included, are
   registered as primary. */
static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "testmediasrc", CRV_RANK_PRIMARY, CRV_TYPE_TEST_MEDIA_SRC)
      && crv_element_register (plugin, "scriptsrc", CRV_RANK_NONE, CRV_TYPE_SCRIPT_SRC)
      && crv_element_register (plugin, "testmediademux", CRV_RANK_PRIMARY, CRV_TYPE_TEST_MEDIA_DEMUX)
      && test_decoders_register (plugin);
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testmedia",
    "Sources, demuxer and decoders of the test-media format, and a source of scripted messages", plugin_init, "1.29.2", "LGPL",
    "corvane", "Corvane core plugins", "Unknown package origin", NULL)
