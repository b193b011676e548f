/* A media factory that streams what a URI gives. */
#pragma once

#include <corvane/rtsp-server/crvrtspmediafactory.h>

G_BEGIN_DECLS

#define CRV_TYPE_RTSP_MEDIA_FACTORY_URI (crv_rtsp_media_factory_uri_get_type ())
G_DECLARE_FINAL_TYPE (CrvRTSPMediaFactoryURI, crv_rtsp_media_factory_uri, CRV, RTSP_MEDIA_FACTORY_URI,
    CrvRTSPMediaFactory)

CrvRTSPMediaFactoryURI *crv_rtsp_media_factory_uri_new (void);
/* crv_rtsp_mount_points_add_factory takes the factory over, so a caller that wants to set the URI
   after mounting must keep a reference of its own. */
void crv_rtsp_media_factory_uri_set_uri (CrvRTSPMediaFactoryURI *factory, const gchar *uri);

G_END_DECLS
