/* The "playback" plugin: elements that build decoding chains by caps. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

#define CRV_TYPE_MEDIA_DECODER (crv_media_decoder_get_type ())
G_DECLARE_FINAL_TYPE (CrvMediaDecoder, crv_media_decoder, CRV, MEDIA_DECODER, CrvBin)

G_END_DECLS
