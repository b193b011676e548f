/* The server: the listening socket on a main context and the connections
 * it accepts. */
#include "rtsp-private.h"

#include <string.h>

/* Accepts RTSP clients on one listening socket and hands their requests to the shared mount points
   and session pool. crv_rtsp_server_attach opens the socket and puts a source on a main context;
   on_incoming then wraps each accepted socket in a connection, whose requests come back through
   on_request and whose end comes through on_closed. Address and service are put to use only when
   attaching, so they must be set before it. The server owns its list of connections, while the
   callbacks get the server as a bare pointer. */
struct _CrvRTSPServer {
  GObject parent;
  gchar *address;
  gchar *service;
  CrvRTSPMountPoints *mounts;
  CrvRTSPSessionPool *pool;
  GSocket *listener;
  GSource *accept_source;
  GMainContext *context;
  GList *connections;
};

enum { PROP_0, PROP_ADDRESS, PROP_SERVICE };

G_DEFINE_FINAL_TYPE (CrvRTSPServer, crv_rtsp_server, G_TYPE_OBJECT)

static void
set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  CrvRTSPServer *server = CRV_RTSP_SERVER (object);

  switch (id) {
    case PROP_ADDRESS:
      crv_rtsp_server_set_address (server, g_value_get_string (value));
      break;
    case PROP_SERVICE:
      crv_rtsp_server_set_service (server, g_value_get_string (value));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvRTSPServer *server = CRV_RTSP_SERVER (object);

  switch (id) {
    case PROP_ADDRESS:
      g_value_set_string (value, server->address);
      break;
    case PROP_SERVICE:
      g_value_set_string (value, server->service);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
dispose (GObject *object)
{
  CrvRTSPServer *server = CRV_RTSP_SERVER (object);

  if (server->accept_source != NULL) {
    /* Destroying detaches the source from its context, which holds a reference of its own; unref
       alone would leave on_incoming running with a dead server. */
    g_source_destroy (server->accept_source);
    g_clear_pointer (&server->accept_source, g_source_unref);
  }
  g_clear_object (&server->listener);
  /* The steal empties the field first, so a second dispose finds no list to free. */
  g_list_free_full (g_steal_pointer (&server->connections), (GDestroyNotify) crv_rtsp_connection_free);
  g_clear_object (&server->pool);
  g_clear_object (&server->mounts);
  g_clear_pointer (&server->context, g_main_context_unref);
  G_OBJECT_CLASS (crv_rtsp_server_parent_class)->dispose (object);
}

static void
finalize (GObject *object)
{
  CrvRTSPServer *server = CRV_RTSP_SERVER (object);

  g_free (server->address);
  g_free (server->service);
  G_OBJECT_CLASS (crv_rtsp_server_parent_class)->finalize (object);
}

static void
crv_rtsp_server_class_init (CrvRTSPServerClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);

  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->dispose = dispose;
  object_class->finalize = finalize;
  /* These defaults only describe the properties: without a construct flag GObject does not set
     them, so crv_rtsp_server_init must give the same values itself. */
  g_object_class_install_property (object_class, PROP_ADDRESS,
      g_param_spec_string ("address", "Address", "The numeric address to listen on", "127.0.0.1",
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_SERVICE,
      g_param_spec_string ("service", "Service", "The decimal port to listen on", "8554",
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}

static void
crv_rtsp_server_init (CrvRTSPServer *server)
{
  server->address = g_strdup ("127.0.0.1");
  server->service = g_strdup ("8554");
  server->mounts = crv_rtsp_mount_points_new ();
  server->pool = crv_rtsp_session_pool_new ();
}

CrvRTSPServer *
crv_rtsp_server_new (void)
{
  return g_object_new (CRV_TYPE_RTSP_SERVER, NULL);
}

/* Only stores a copy; a listener that is already open stays where it is. NULL is accepted here and
   makes a later attach fail. */
void
crv_rtsp_server_set_address (CrvRTSPServer *server, const gchar *address)
{
  g_return_if_fail (CRV_IS_RTSP_SERVER (server));
  g_free (server->address);
  server->address = g_strdup (address);
}

gchar *
crv_rtsp_server_get_address (CrvRTSPServer *server)
{
  g_return_val_if_fail (CRV_IS_RTSP_SERVER (server), NULL);
  return g_strdup (server->address);
}

void
crv_rtsp_server_set_service (CrvRTSPServer *server, const gchar *service)
{
  g_return_if_fail (CRV_IS_RTSP_SERVER (server));
  g_free (server->service);
  server->service = g_strdup (service);
}

gchar *
crv_rtsp_server_get_service (CrvRTSPServer *server)
{
  g_return_val_if_fail (CRV_IS_RTSP_SERVER (server), NULL);
  return g_strdup (server->service);
}

CrvRTSPMountPoints *
crv_rtsp_server_get_mount_points (CrvRTSPServer *server)
{
  g_return_val_if_fail (CRV_IS_RTSP_SERVER (server), NULL);
  return g_object_ref (server->mounts);
}

CrvRTSPSessionPool *
crv_rtsp_server_get_session_pool (CrvRTSPServer *server)
{
  g_return_val_if_fail (CRV_IS_RTSP_SERVER (server), NULL);
  return g_object_ref (server->pool);
}

static void
on_request (CrvRtspConnection *connection, CrvRtspRequest *request, gpointer user_data)
{
  CrvRTSPServer *server = user_data;
  /* Built on the stack for this one call, with pointers borrowed from the server, so its address
     must not be kept after the return. */
  CrvRtspServices services = { server->mounts, server->pool, server->context };

  crv_rtsp_handle_request (&services, connection, request);
}

static void
on_closed (CrvRtspConnection *connection, gpointer user_data)
{
  CrvRTSPServer *server = user_data;

  /* Sessions go first: their interleaved streams hold this connection as a bare pointer and would
     be left pointing at freed memory. Sessions with only UDP streams stay, as those hold no
     connection. */
  crv_rtsp_session_pool_drop_connection (server->pool, connection);
  server->connections = g_list_remove (server->connections, connection);
  crv_rtsp_connection_free (connection);
}

static gboolean
on_incoming (GSocket *listener, GIOCondition condition, gpointer user_data)
{
  CrvRTSPServer *server = user_data;
  GSocket *socket;

  /* One wake-up may stand for several waiting clients. The listener does not block, so accept
     returns NULL once none is left and ends the loop. */
  while ((socket = g_socket_accept (listener, NULL, NULL)) != NULL) {
    server->connections = g_list_prepend (server->connections,
        crv_rtsp_connection_new (socket, server->context, on_request, on_closed, server));
    g_object_unref (socket);
  }
  return G_SOURCE_CONTINUE;
}

/* Decimal 1 to 65535 only: no service names, no signs, no other bases. */
static gboolean
parse_service (const gchar *service, guint16 *port)
{
  guint64 value;

  if (service == NULL || !g_ascii_isdigit (service[0])
      || !g_ascii_string_to_unsigned (service, 10, 1, G_MAXUINT16, &value, NULL))
    return FALSE;
  *port = (guint16) value;
  return TRUE;
}

static GSocket *
listen_on (GInetAddress *address, guint16 port)
{
  g_autoptr (GSocket) socket = g_socket_new (g_inet_address_get_family (address), G_SOCKET_TYPE_STREAM,
      G_SOCKET_PROTOCOL_TCP, NULL);
  g_autoptr (GSocketAddress) bind_address = NULL;

  if (socket == NULL)
    return NULL;
  bind_address = g_inet_socket_address_new (address, port);
  /* TRUE allows address reuse, so a restarted server can bind while old connections still linger
     in the system. */
  if (!g_socket_bind (socket, bind_address, TRUE, NULL) || !g_socket_listen (socket, NULL))
    return NULL;
  g_socket_set_blocking (socket, FALSE);
  return g_steal_pointer (&socket);
}

guint
crv_rtsp_server_attach (CrvRTSPServer *server, GMainContext *context)
{
  g_autoptr (GInetAddress) address = NULL;
  guint16 port;

  g_return_val_if_fail (CRV_IS_RTSP_SERVER (server), 0);
  /* The tests run from left to right and the listener is assigned last, so a failed attach leaves
     it NULL and can be tried again, while a second attach after a success gives 0. */
  if (server->listener != NULL || server->address == NULL || !parse_service (server->service, &port)
      || (address = g_inet_address_new_from_string (server->address)) == NULL
      || (server->listener = listen_on (address, port)) == NULL)
    return 0;
  /* A reference is taken in both cases, so dispose can release the context without knowing which
     one it was. */
  server->context = context != NULL ? g_main_context_ref (context) : g_main_context_ref (g_main_context_default ());
  server->accept_source = g_socket_create_source (server->listener, G_IO_IN, NULL);
  /* A socket source calls its function with the socket and the condition as well; the double cast
     only satisfies the type GSourceFunc. */
  g_source_set_callback (server->accept_source, (GSourceFunc) (void (*) (void)) on_incoming, server, NULL);
  return g_source_attach (server->accept_source, server->context);
}
