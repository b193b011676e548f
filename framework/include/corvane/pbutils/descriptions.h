/* Human-readable names of codecs and formats, by media type. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

/* New texts; for caps of an unknown media type, the media type itself. */
gchar *crv_pb_utils_get_codec_description (const CrvCaps *caps);
gchar *crv_pb_utils_get_decoder_description (const CrvCaps *caps);
gchar *crv_pb_utils_get_element_description (const gchar *factory_name);
gchar *crv_pb_utils_get_source_description (const gchar *protocol);

G_END_DECLS
