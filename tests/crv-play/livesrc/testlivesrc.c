/* A live source for the crv-play tests: "crvlive:///path" hands out the
 * bytes of the file at path, as a network source would, and like one it
 * does not preroll. */
#include <corvane/corvane.h>
#include <corvane/crvbasesrc.h>

/* Reads a whole file at start and pushes it as a single buffer, followed by end of stream. The URI
   handler functions store the address in uri; live_start turns it into a path and loads data,
   live_create gives data away, and live_stop drops what was not handed out. A URI therefore has to
   be set before start, and a later one takes effect at the next start. */
typedef struct {
  CrvBaseSrc parent;
  /* An owned copy, NULL until a URI is set. It outlives stop, so the element can be started again. */
  gchar *uri;
  GBytes *data; /* from start to stop; NULL once handed out */
} CrvTestLiveSrc;
typedef CrvBaseSrcClass CrvTestLiveSrcClass;

/* Declared early because the type macro below names it before its definition. */
static void uri_handler_init (CrvUriHandlerInterface *iface);

G_DEFINE_TYPE_WITH_CODE (CrvTestLiveSrc, crv_test_live_src, CRV_TYPE_BASE_SRC,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_URI_HANDLER, uri_handler_init))

static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static CrvURIType
live_uri_type (GType type)
{
  (void) type;
  return CRV_URI_SRC;
}

static const gchar *const *
live_protocols (GType type)
{
  (void) type;
  /* Static because the caller gets the pointer itself; NULL ends the list. */
  static const gchar *const protocols[] = { "crvlive", NULL };
  return protocols;
}

static gchar *
live_get_uri (CrvUriHandler *handler)
{
  /* The caller gets a copy to free, or NULL when no URI was set, as g_strdup passes NULL through. */
  return g_strdup (((CrvTestLiveSrc *) handler)->uri);
}

static gboolean
live_set_uri (CrvUriHandler *handler, const gchar *uri, GError **error)
{
  (void) error;
  CrvTestLiveSrc *src = (CrvTestLiveSrc *) handler;
  /* The old string goes before the new one is copied, so the argument must not be the element's
     own string. live_get_uri hands out copies, which fits this. */
  g_free (src->uri);
  src->uri = g_strdup (uri);
  return TRUE;
}

static void
uri_handler_init (CrvUriHandlerInterface *iface)
{
  iface->get_type = live_uri_type;
  iface->get_protocols = live_protocols;
  iface->get_uri = live_get_uri;
  iface->set_uri = live_set_uri;
}

static gboolean
live_start (CrvBaseSrc *base)
{
  CrvTestLiveSrc *src = (CrvTestLiveSrc *) base;
  gchar *path = src->uri ? crv_uri_get_location (src->uri) : NULL;
  gchar *contents = NULL;
  gsize length = 0;
  /* A missing URI leaves path NULL and skips the read, so it fails in the same branch as an
     unreadable file. On failure contents stays NULL, which leaves path as the one thing to free. */
  gboolean ok = path && g_file_get_contents (path, &contents, &length, NULL);
  if (!ok) {
    CRV_ELEMENT_ERROR (src, RESOURCE, NOT_FOUND, ("Could not open \"%s\".", src->uri ? src->uri : ""), (NULL));
    g_free (path);
    return FALSE;
  }
  g_free (path);
  /* The bytes take over contents, so it must not be freed here. */
  src->data = g_bytes_new_take (contents, length);
  crv_base_src_set_live (base, TRUE);
  return TRUE;
}

static gboolean
live_stop (CrvBaseSrc *base)
{
  /* Also sets the field to NULL, and does nothing when live_create has already given the data
     away. */
  g_clear_pointer (&((CrvTestLiveSrc *) base)->data, g_bytes_unref);
  return TRUE;
}

static CrvFlowReturn
live_create (CrvBaseSrc *base, guint64 offset, CrvBuffer **buffer)
{
  (void) offset;
  CrvTestLiveSrc *src = (CrvTestLiveSrc *) base;
  /* NULL marks the data as handed out. The first call steals the reference, which moves the whole
     file into the buffer and leaves NULL, so the second call ends the stream. An empty file still
     has a GBytes object and gives one empty buffer first. */
  if (src->data == NULL)
    return CRV_FLOW_EOS;
  *buffer = crv_buffer_new_wrapped_bytes (g_steal_pointer (&src->data));
  return CRV_FLOW_OK;
}

static void
live_finalize (GObject *object)
{
  CrvTestLiveSrc *src = (CrvTestLiveSrc *) object;
  g_free (src->uri);
  /* Covers an object that goes away with data still loaded; after a stop the pointer is NULL and
     this does nothing. */
  g_clear_pointer (&src->data, g_bytes_unref);
  /* Chained last, since the parent's finalize ends the object's life and the fields above must be
     released before it. */
  G_OBJECT_CLASS (crv_test_live_src_parent_class)->finalize (object);
}

static void
crv_test_live_src_class_init (CrvTestLiveSrcClass *klass)
{
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  G_OBJECT_CLASS (klass)->finalize = live_finalize;
  crv_element_class_add_static_pad_template (element_class, &src_template);
  crv_element_class_set_static_metadata (element_class, "Test live source", "Source/Network",
      "Hands out a file's bytes live", "Corvane developers");
  klass->start = live_start;
  klass->stop = live_stop;
  klass->create = live_create;
}

static void
crv_test_live_src_init (CrvTestLiveSrc *src)
{
  (void) src;
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "testlivesrc", CRV_RANK_PRIMARY, crv_test_live_src_get_type ());
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testlivesrc",
    "A live source for the tests", plugin_init, "1.29.2", "LGPL",
    "crv-plugins-bad", "Corvane bad plugins", "Unknown package origin", NULL)
