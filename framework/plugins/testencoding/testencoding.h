/* The "testencoding" plugin: encoders and a muxer that write test media. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

gboolean test_encoders_register (CrvPlugin *plugin);

#define CRV_TYPE_TEST_MEDIA_MUX (crv_test_media_mux_get_type ())
G_DECLARE_FINAL_TYPE (CrvTestMediaMux, crv_test_media_mux, CRV, TEST_MEDIA_MUX, CrvElement)

G_END_DECLS
