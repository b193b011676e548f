/* The dumps are named "snapshot.<pipeline name>", time-stamped like every
 * other dump; a pipeline inside another one is part of its parent's. */
#include "snapshottracer.h"
#include "snapshotclient.h"

#define DEFAULT_ADDRESS "127.0.0.1:3000"
#define DUMP_PREFIX "snapshot."

typedef struct {
  CrvTracer parent;
  /* An owned copy, given only at construction and freed in finalize. */
  gchar *address;
  /* NULL until start succeeds in forming a route, and again once dispose has stopped the client. */
  SnapshotClient *client;
} CrvSnapshotTracer;

typedef struct {
  CrvTracerClass parent_class;
} CrvSnapshotTracerClass;

/* GObject property ids start at 1, so PROP_0 only fills the zero slot. */
enum { PROP_0, PROP_ADDRESS };

G_DEFINE_TYPE (CrvSnapshotTracer, crv_snapshot_tracer, CRV_TYPE_TRACER)

/* Runs on the client's thread. */
static void
dump_live_pipelines (gpointer data)
{
  (void) data;
  GList *pipelines = crv_live_pipelines_list ();
  for (GList *l = pipelines; l; l = l->next) {
    /* The parent comes back with a reference of its own, which has to be dropped before the nested
       pipeline is skipped. */
    CrvObject *parent = crv_object_get_parent (l->data);
    if (parent) {
      crv_object_unref (parent);
      continue;
    }
    gchar *name = crv_object_get_name (l->data);
    gchar *dump_name = g_strconcat (DUMP_PREFIX, name, NULL);
    crv_debug_bin_to_dot_file_with_ts (CRV_BIN (l->data), CRV_DEBUG_GRAPH_SHOW_ALL, dump_name);
    g_free (dump_name);
    g_free (name);
  }
  /* Releases the list together with the reference it holds on each pipeline, skipped ones
     included. */
  g_list_free_full (pipelines, crv_object_unref);
}

/* Takes an IP literal, or a name made of ASCII letters, digits, '-' and '.'. */
static gboolean
is_host (const gchar *host)
{
  if (g_hostname_is_ip_address (host))
    return TRUE;
  for (const gchar *c = host; *c; c++)
    if (!g_ascii_isalnum (*c) && *c != '-' && *c != '.')
      return FALSE;
  /* An empty string passes the loop untouched and is refused here. */
  return *host != '\0';
}

/* "ws://<address>/snapshot/", or NULL when the address is no host:port. */
static gchar *
route_uri (const gchar *address)
{
  gchar *uri = g_strdup_printf ("ws://%s/snapshot/", address ? address : "");
  GUri *parsed = g_uri_parse (uri, G_URI_FLAGS_NONE, NULL);
  gboolean usable = parsed && is_host (g_uri_get_host (parsed)) && g_uri_get_port (parsed) > 0
      && g_strcmp0 (g_uri_get_path (parsed), "/snapshot/") == 0 && !g_uri_get_userinfo (parsed);
  if (parsed)
    g_uri_unref (parsed);
  if (!usable)
    g_clear_pointer (&uri, g_free);
  return uri;
}

static void
crv_snapshot_tracer_start (CrvTracer *tracer)
{
  CrvSnapshotTracer *self = (CrvSnapshotTracer *) tracer;
  gchar *uri = route_uri (self->address);
  /* A bad address is reported but not fatal: client stays NULL and no request is ever answered. */
  if (!uri) {
    g_printerr ("CRV_TRACERS: \"%s\" is no viewer address (host:port) for tracer \"snapshot\"\n", self->address);
    return;
  }
  self->client = snapshot_client_start (uri, dump_live_pipelines, NULL);
  g_free (uri);
}

static void
crv_snapshot_tracer_dispose (GObject *object)
{
  CrvSnapshotTracer *self = (CrvSnapshotTracer *) object;
  /* Dispose may run more than once. The pointer is cleared before the stop call, so the client is
     stopped once, and its thread has ended before the parent class disposes. */
  g_clear_pointer (&self->client, snapshot_client_stop);
  G_OBJECT_CLASS (crv_snapshot_tracer_parent_class)->dispose (object);
}

static void
crv_snapshot_tracer_finalize (GObject *object)
{
  /* Waits for finalize because the property can still be read after dispose. */
  g_free (((CrvSnapshotTracer *) object)->address);
  G_OBJECT_CLASS (crv_snapshot_tracer_parent_class)->finalize (object);
}

static void
crv_snapshot_tracer_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvSnapshotTracer *self = (CrvSnapshotTracer *) object;
  if (prop_id != PROP_ADDRESS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    return;
  }
  g_free (self->address);
  self->address = g_value_dup_string (value);
}

static void
crv_snapshot_tracer_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  if (prop_id != PROP_ADDRESS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    return;
  }
  g_value_set_string (value, ((CrvSnapshotTracer *) object)->address);
}

static void
crv_snapshot_tracer_class_init (CrvSnapshotTracerClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_snapshot_tracer_set_property;
  gobject_class->get_property = crv_snapshot_tracer_get_property;
  gobject_class->dispose = crv_snapshot_tracer_dispose;
  gobject_class->finalize = crv_snapshot_tracer_finalize;
  klass->parent_class.start = crv_snapshot_tracer_start;
  /* A construct property is set on every new object, with the default when none is given, so
     address is filled before start can read it. */
  g_object_class_install_property (gobject_class, PROP_ADDRESS,
      g_param_spec_string ("address", "Address", "Host and port of the dot viewer", DEFAULT_ADDRESS,
          G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS));
}

static void
crv_snapshot_tracer_init (CrvSnapshotTracer *self)
{
  (void) self;
}
