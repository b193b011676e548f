/* An RTSP/1.0 server: listens on an address and service, serves the media
 * of its mount points and keeps its sessions in a pool. */
#pragma once

#include <corvane/rtsp-server/crvrtspmountpoints.h>
#include <corvane/rtsp-server/crvrtspsessionpool.h>

G_BEGIN_DECLS

#define CRV_TYPE_RTSP_SERVER (crv_rtsp_server_get_type ())
G_DECLARE_FINAL_TYPE (CrvRTSPServer, crv_rtsp_server, CRV, RTSP_SERVER, GObject)

/* Properties: "address" (a numeric IPv4 or IPv6 address, default
 * "127.0.0.1") and "service" (a decimal port 1 to 65535, default "8554"). */
CrvRTSPServer *crv_rtsp_server_new (void);
void crv_rtsp_server_set_address (CrvRTSPServer *server, const gchar *address);
gchar *crv_rtsp_server_get_address (CrvRTSPServer *server);
void crv_rtsp_server_set_service (CrvRTSPServer *server, const gchar *service);
gchar *crv_rtsp_server_get_service (CrvRTSPServer *server);
/* New references. */
CrvRTSPMountPoints *crv_rtsp_server_get_mount_points (CrvRTSPServer *server);
CrvRTSPSessionPool *crv_rtsp_server_get_session_pool (CrvRTSPServer *server);
/* Binds and listens, serving from context (NULL: the default one); the id
 * of the listening source, 0 when the address or service is unusable or
 * cannot be bound. */
guint crv_rtsp_server_attach (CrvRTSPServer *server, GMainContext *context);

G_END_DECLS
