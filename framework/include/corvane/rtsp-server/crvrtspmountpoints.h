/* Mount points: the paths of a server and the factory serving each. */
#pragma once

#include <corvane/rtsp-server/crvrtspmediafactory.h>

G_BEGIN_DECLS

#define CRV_TYPE_RTSP_MOUNT_POINTS (crv_rtsp_mount_points_get_type ())
G_DECLARE_FINAL_TYPE (CrvRTSPMountPoints, crv_rtsp_mount_points, CRV, RTSP_MOUNT_POINTS, GObject)

CrvRTSPMountPoints *crv_rtsp_mount_points_new (void);
/* Takes the factory; a path mounted before is replaced. The path starts
 * with "/". */
void crv_rtsp_mount_points_add_factory (CrvRTSPMountPoints *mounts, const gchar *path,
    CrvRTSPMediaFactory *factory);

G_END_DECLS
