/* The "testencoding" plugin: encoders and a muxer that write test media. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

/* The test encoders, testvideoenc and testaudioenc: their instance and
 * class, for the encoders that build on them. */
typedef struct _EncoderKind EncoderKind;

typedef struct {
  CrvBaseTransform parent;
  GMutex lock;
  CrvCaps *format;      /* with the lock */
  CrvCaps *restriction; /* with the lock; NULL when none */
  gboolean restriction_changed;
} CrvTestEncoder;

typedef struct {
  CrvBaseTransformClass parent_class;
  const EncoderKind *kind;
} CrvTestEncoderClass;

#define CRV_TEST_VIDEO_ENC_TYPE_NAME "CrvTestVideoEnc"

gboolean test_encoders_register (CrvPlugin *plugin);
/* x264enc, a test video encoder for H.264; after test_encoders_register. */
gboolean x264enc_register (CrvPlugin *plugin);

#define CRV_TYPE_TEST_MEDIA_MUX (crv_test_media_mux_get_type ())
G_DECLARE_FINAL_TYPE (CrvTestMediaMux, crv_test_media_mux, CRV, TEST_MEDIA_MUX, CrvElement)

G_END_DECLS
