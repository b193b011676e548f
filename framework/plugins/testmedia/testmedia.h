/* The "testmedia" plugin: sources of the test-media format and of
 * scripted messages. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

#define CRV_TYPE_TEST_MEDIA_SRC (crv_test_media_src_get_type ())
G_DECLARE_FINAL_TYPE (CrvTestMediaSrc, crv_test_media_src, CRV, TEST_MEDIA_SRC, CrvBaseSrc)

#define CRV_TYPE_SCRIPT_SRC (crv_script_src_get_type ())
G_DECLARE_FINAL_TYPE (CrvScriptSrc, crv_script_src, CRV, SCRIPT_SRC, CrvBaseSrc)

#define CRV_TYPE_TEST_MEDIA_DEMUX (crv_test_media_demux_get_type ())
G_DECLARE_FINAL_TYPE (CrvTestMediaDemux, crv_test_media_demux, CRV, TEST_MEDIA_DEMUX, CrvElement)

/* The test decoders' factories, one type each (testdecoder.c). */
gboolean test_decoders_register (CrvPlugin *plugin);

G_END_DECLS
