/* A media factory makes the media that one mount point streams, anew for
 * each description and each session. */
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

typedef struct _CrvRTSPMedia CrvRTSPMedia;

#define CRV_TYPE_RTSP_MEDIA_FACTORY (crv_rtsp_media_factory_get_type ())
G_DECLARE_DERIVABLE_TYPE (CrvRTSPMediaFactory, crv_rtsp_media_factory, CRV, RTSP_MEDIA_FACTORY, GObject)

struct _CrvRTSPMediaFactoryClass {
  GObjectClass parent_class;
  /* A new media for the mount, which the server prepares before use. */
  CrvRTSPMedia *(*create_media) (CrvRTSPMediaFactory *factory, GError **error);
};

CrvRTSPMedia *crv_rtsp_media_factory_create_media (CrvRTSPMediaFactory *factory, GError **error);

G_END_DECLS
