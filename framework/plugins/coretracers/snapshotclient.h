/* A WebSocket client of the dot viewer's snapshot route, on a thread and
 * main context of its own: it greets the viewer, hands every snapshot
 * request to a callback on that thread, and connects again, after a
 * bounded back-off, whenever the viewer is gone. */
#pragma once

#include <glib.h>

G_BEGIN_DECLS

typedef struct _SnapshotClient SnapshotClient;
typedef void (*SnapshotRequestFunc) (gpointer user_data);

/* uri: the route, as "ws://127.0.0.1:3000/snapshot/". */
SnapshotClient *snapshot_client_start (const gchar *uri, SnapshotRequestFunc on_request, gpointer user_data);
/* Closes the connection (waiting a bounded time for the viewer's answer),
 * ends the thread and frees the client. */
void snapshot_client_stop (SnapshotClient *client);

G_END_DECLS
