/* CrvStreamVolume: the interface of elements with a "volume" (linear, a
 * double) and a "mute" (boolean) property, read and set in one of three
 * scales. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

typedef enum {
  CRV_STREAM_VOLUME_FORMAT_LINEAR = 0,
  CRV_STREAM_VOLUME_FORMAT_CUBIC = 1,
  CRV_STREAM_VOLUME_FORMAT_DB = 2
} CrvStreamVolumeFormat;

#define CRV_TYPE_STREAM_VOLUME (crv_stream_volume_get_type ())
G_DECLARE_INTERFACE (CrvStreamVolume, crv_stream_volume, CRV, STREAM_VOLUME, GObject)

struct _CrvStreamVolumeInterface {
  GTypeInterface parent;
};

gdouble crv_stream_volume_get_volume (CrvStreamVolume *volume, CrvStreamVolumeFormat format);
void crv_stream_volume_set_volume (CrvStreamVolume *volume, CrvStreamVolumeFormat format, gdouble val);
gboolean crv_stream_volume_get_mute (CrvStreamVolume *volume);
void crv_stream_volume_set_mute (CrvStreamVolume *volume, gboolean mute);
gdouble crv_stream_volume_convert_volume (CrvStreamVolumeFormat from, CrvStreamVolumeFormat to, gdouble val);

G_END_DECLS
