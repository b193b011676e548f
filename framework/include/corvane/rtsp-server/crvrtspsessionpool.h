/* The sessions of a server, by id, each with a time-out. */
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

#define CRV_TYPE_RTSP_SESSION_POOL (crv_rtsp_session_pool_get_type ())
G_DECLARE_FINAL_TYPE (CrvRTSPSessionPool, crv_rtsp_session_pool, CRV, RTSP_SESSION_POOL, GObject)

CrvRTSPSessionPool *crv_rtsp_session_pool_new (void);
/* Removes the sessions that have timed out (their streams end); returns
 * how many. */
guint crv_rtsp_session_pool_cleanup (CrvRTSPSessionPool *pool);

G_END_DECLS
