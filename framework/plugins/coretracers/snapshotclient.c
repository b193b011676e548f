/* Everything here but start and stop runs on the client's own thread,
 * which owns the session, the connection and the timers; stop reaches it
 * through a source attached to its context. */
#include "snapshotclient.h"

#include <corvane/corvane.h>
#include <json-glib/json-glib.h>
#include <libsoup/soup.h>

CRV_DEBUG_CATEGORY_STATIC (snapshot_debug);
#undef CRV_CAT_DEFAULT
#define CRV_CAT_DEFAULT snapshot_debug

/* The first message on each new connection. */
#define HELLO "{\"type\":\"Hello\"}"
/* The waits between attempts double from 250 ms: 250, 500, 1000, 2000, 4000, then 4000 each time.
   A successful connection goes back to 250. */
#define FIRST_RETRY_MS 250
#define LAST_RETRY_MS 4000
/* How long a stop waits for the viewer to answer the closing frame. */
#define CLOSE_WAIT_MS 1000

/* While the client runs, exactly one of three things is pending: a connection attempt, an open
   connection or a retry timer. Each one's end starts the next, so there are never two connections. */
struct _SnapshotClient {
  gchar *uri;
  SnapshotRequestFunc on_request;
  gpointer user_data;
  GThread *thread;
  GMainContext *context;
  GMainLoop *loop;
  GCancellable *cancellable;
  SoupSession *session;
  SoupWebsocketConnection *connection;
  /* The client's own reference, beside the context's, so that begin_stop can destroy a timer that
     has not fired. */
  GSource *retry;
  guint retry_ms;
  /* Set and read on the client's thread only, so it needs no lock. */
  gboolean stopping;
};

static void connect_to_viewer (SnapshotClient *client);

/* TRUE for a JSON object whose "type" is the string "Snapshot". Text that does not parse, another
   kind of root, a missing "type" or one such as 7 gives FALSE. */
static gboolean
is_snapshot_request (GBytes *message)
{
  gsize size = 0;
  const gchar *data = g_bytes_get_data (message, &size);
  JsonParser *parser = json_parser_new ();
  gboolean is_request = FALSE;
  if (json_parser_load_from_data (parser, data, (gssize) size, NULL)) {
    JsonNode *root = json_parser_get_root (parser);
    JsonObject *object = root && JSON_NODE_HOLDS_OBJECT (root) ? json_node_get_object (root) : NULL;
    JsonNode *type = object ? json_object_get_member (object, "type") : NULL;
    is_request = type && JSON_NODE_HOLDS_VALUE (type) && json_node_get_value_type (type) == G_TYPE_STRING
        && g_strcmp0 (json_node_get_string (type), "Snapshot") == 0;
  }
  g_object_unref (parser);
  return is_request;
}

static void
on_message (SoupWebsocketConnection *connection, gint type, GBytes *message, gpointer data)
{
  (void) connection;
  SnapshotClient *client = data;
  if (type == SOUP_WEBSOCKET_DATA_TEXT && is_snapshot_request (message)) {
    CRV_INFO ("snapshot requested by %s", client->uri);
    /* Runs on the client's thread, so a slow callback holds up further messages and a stop as
       well. */
    client->on_request (client->user_data);
  }
}

static gboolean
retry_due (gpointer data)
{
  SnapshotClient *client = data;
  /* Cleared before connecting, so that begin_stop does not find a timer that has already fired. */
  g_clear_pointer (&client->retry, g_source_unref);
  connect_to_viewer (client);
  return G_SOURCE_REMOVE;
}

static void
schedule_retry (SnapshotClient *client)
{
  if (client->stopping)
    return;
  client->retry = g_timeout_source_new (client->retry_ms);
  g_source_set_callback (client->retry, retry_due, client, NULL);
  g_source_attach (client->retry, client->context);
  client->retry_ms = MIN (client->retry_ms * 2, LAST_RETRY_MS);
}

static void
on_closed (SoupWebsocketConnection *connection, gpointer data)
{
  SnapshotClient *client = data;
  CRV_INFO ("connection to %s closed", client->uri);
  /* The handlers carry client as their data and go before the connection's reference is dropped. */
  g_signal_handlers_disconnect_by_data (connection, client);
  g_clear_object (&client->connection);
  /* During a stop this is the viewer's answer to the closing frame, and run can finish without
     waiting out the timer. */
  if (client->stopping)
    g_main_loop_quit (client->loop);
  else
    schedule_retry (client);
}

static void
on_connected (GObject *source, GAsyncResult *result, gpointer data)
{
  SnapshotClient *client = data;
  GError *error = NULL;
  SoupWebsocketConnection *connection = soup_session_websocket_connect_finish (SOUP_SESSION (source), result, &error);
  if (!connection) {
    CRV_DEBUG ("cannot connect to %s: %s", client->uri, error->message);
    /* begin_stop cancels an attempt under way. This callback may then come as late as the last
       iterations in run, when client still exists because stop frees it only after the join. */
    gboolean cancelled = g_error_matches (error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free (error);
    if (!cancelled)
      schedule_retry (client);
    return;
  }
  /* The attempt succeeded although a stop had begun; the connection is dropped before any handler
     is attached. */
  if (client->stopping) {
    g_object_unref (connection);
    return;
  }
  CRV_INFO ("connected to %s", client->uri);
  client->connection = connection;
  client->retry_ms = FIRST_RETRY_MS;
  g_signal_connect (connection, "message", G_CALLBACK (on_message), client);
  g_signal_connect (connection, "closed", G_CALLBACK (on_closed), client);
  soup_websocket_connection_send_text (connection, HELLO);
}

static void
connect_to_viewer (SnapshotClient *client)
{
  SoupMessage *message = soup_message_new (SOUP_METHOD_GET, client->uri);
  soup_session_websocket_connect_async (client->session, message, NULL, NULL, G_PRIORITY_DEFAULT,
      client->cancellable, on_connected, client);
  g_object_unref (message);
}

static gboolean
close_wait_over (gpointer data)
{
  g_main_loop_quit (((SnapshotClient *) data)->loop);
  return G_SOURCE_REMOVE;
}

/* Runs in the client's loop. Being a source there, it cannot quit the loop before run has started
   it. */
static gboolean
begin_stop (gpointer data)
{
  SnapshotClient *client = data;
  client->stopping = TRUE;
  g_cancellable_cancel (client->cancellable);
  if (client->retry) {
    g_source_destroy (client->retry);
    g_clear_pointer (&client->retry, g_source_unref);
  }
  /* Only an open connection gets the closing handshake. The loop then ends with on_closed or after
     CLOSE_WAIT_MS, whichever comes first; in any other state it ends at once. */
  if (client->connection && soup_websocket_connection_get_state (client->connection) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close (client->connection, SOUP_WEBSOCKET_CLOSE_NORMAL, NULL);
    GSource *wait = g_timeout_source_new (CLOSE_WAIT_MS);
    g_source_set_callback (wait, close_wait_over, client, NULL);
    g_source_attach (wait, client->context);
    g_source_unref (wait);
  } else {
    g_main_loop_quit (client->loop);
  }
  return G_SOURCE_REMOVE;
}

static gpointer
run (gpointer data)
{
  SnapshotClient *client = data;
  /* The session's asynchronous work reports to the thread's default context, so this has to come
     before the session is made and the first attempt started. */
  g_main_context_push_thread_default (client->context);
  /* The viewer is a local program: no proxy, whatever the environment says. */
  GProxyResolver *direct = g_simple_proxy_resolver_new (NULL, NULL);
  client->session = soup_session_new_with_options ("proxy-resolver", direct, NULL);
  g_object_unref (direct);
  connect_to_viewer (client);
  g_main_loop_run (client->loop);
  /* Still set if the viewer did not answer in time. The handlers are removed so that on_closed
     cannot run during the iterations below. */
  if (client->connection) {
    g_signal_handlers_disconnect_by_data (client->connection, client);
    g_clear_object (&client->connection);
  }
  g_clear_object (&client->session);
  /* Let the session finish what the cancellation and the closing started. */
  while (g_main_context_iteration (client->context, FALSE))
    ;
  g_main_context_pop_thread_default (client->context);
  return NULL;
}

/* Returns at once, without waiting for a connection. on_request is later called on the client's
   thread, so user_data has to stay valid until snapshot_client_stop returns. */
SnapshotClient *
snapshot_client_start (const gchar *uri, SnapshotRequestFunc on_request, gpointer user_data)
{
  CRV_DEBUG_CATEGORY_INIT (snapshot_debug, "snapshot", 0, "snapshot tracer's viewer connection");
  SnapshotClient *client = g_new0 (SnapshotClient, 1);
  client->uri = g_strdup (uri);
  client->on_request = on_request;
  client->user_data = user_data;
  client->context = g_main_context_new ();
  client->loop = g_main_loop_new (client->context, FALSE);
  client->cancellable = g_cancellable_new ();
  client->retry_ms = FIRST_RETRY_MS;
  /* Started last, because run uses the fields set above without a lock. */
  client->thread = g_thread_new ("crv-snapshot", run, client);
  return client;
}

/* Blocks until the thread has ended, then frees client. It must not be called from on_request,
   which runs on that thread: the join would wait for itself. */
void
snapshot_client_stop (SnapshotClient *client)
{
  GSource *stop = g_idle_source_new ();
  g_source_set_callback (stop, begin_stop, client, NULL);
  g_source_attach (stop, client->context);
  g_source_unref (stop);
  g_thread_join (client->thread);
  g_object_unref (client->cancellable);
  g_main_loop_unref (client->loop);
  g_main_context_unref (client->context);
  g_free (client->uri);
  g_free (client);
}
