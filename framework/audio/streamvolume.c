/* CrvStreamVolume: the scales are views of the element's linear "volume";
 * the cubic scale is the cube root of the linear one, decibels are
 * 20 log10 of it. */
#include <corvane/audio/streamvolume.h>

#include <math.h>

G_DEFINE_INTERFACE (CrvStreamVolume, crv_stream_volume, G_TYPE_OBJECT)

/* Implementations install "volume" and "mute" themselves, each with the
 * range it supports. */
static void
crv_stream_volume_default_init (CrvStreamVolumeInterface *iface)
{
  (void) iface;
}

gdouble
crv_stream_volume_convert_volume (CrvStreamVolumeFormat from, CrvStreamVolumeFormat to, gdouble val)
{
  gdouble linear;
  switch (from) {
    case CRV_STREAM_VOLUME_FORMAT_CUBIC:
      linear = val * val * val;
      break;
    case CRV_STREAM_VOLUME_FORMAT_DB:
      linear = pow (10.0, val / 20.0);
      break;
    default:
      linear = val;
      break;
  }
  switch (to) {
    case CRV_STREAM_VOLUME_FORMAT_CUBIC:
      return cbrt (linear);
    case CRV_STREAM_VOLUME_FORMAT_DB:
      return 20.0 * log10 (linear);
    default:
      return linear;
  }
}

gdouble
crv_stream_volume_get_volume (CrvStreamVolume *volume, CrvStreamVolumeFormat format)
{
  g_return_val_if_fail (CRV_IS_STREAM_VOLUME (volume), 0.0);
  gdouble linear = 1.0;
  g_object_get (volume, "volume", &linear, NULL);
  return crv_stream_volume_convert_volume (CRV_STREAM_VOLUME_FORMAT_LINEAR, format, linear);
}

void
crv_stream_volume_set_volume (CrvStreamVolume *volume, CrvStreamVolumeFormat format, gdouble val)
{
  g_return_if_fail (CRV_IS_STREAM_VOLUME (volume));
  gdouble linear = crv_stream_volume_convert_volume (format, CRV_STREAM_VOLUME_FORMAT_LINEAR, val);
  g_object_set (volume, "volume", linear, NULL);
}

gboolean
crv_stream_volume_get_mute (CrvStreamVolume *volume)
{
  g_return_val_if_fail (CRV_IS_STREAM_VOLUME (volume), FALSE);
  gboolean mute = FALSE;
  g_object_get (volume, "mute", &mute, NULL);
  return mute;
}

void
crv_stream_volume_set_mute (CrvStreamVolume *volume, gboolean mute)
{
  g_return_if_fail (CRV_IS_STREAM_VOLUME (volume));
  g_object_set (volume, "mute", mute, NULL);
}
