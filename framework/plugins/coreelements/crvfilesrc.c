/* filesrc and filesink: read or write a local file, also as file:// URIs. */
#include "coreelements.h"

#include <string.h>

/* Registers the file reader and the file writer as two GObject types over one instance struct,
   CrvCoreElement, so they differ in property table, pad template, element flag and URI direction.
   Class init fills a static spec table and hands it to crv_core_element_class_setup; instance init
   passes the same table to crv_core_element_setup, which works because GObject runs class init
   before the first instance init. The URI handler keeps no state of its own: it reads and writes
   the "location" property by name, so one set of functions serves both types. */
static GParamSpec *src_specs[CRV_FILE_SRC_N_PROPS];
static GParamSpec *sink_specs[CRV_FILE_SINK_N_PROPS];
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static const gchar *const *
file_protocols (GType type)
{
  (void) type;
  /* Static storage keeps the list valid after the return; the NULL entry marks its end. */
  static const gchar *const protocols[] = { "file", NULL };
  return protocols;
}

static CrvURIType file_src_uri_type (GType type) { (void) type; return CRV_URI_SRC; }
static CrvURIType file_sink_uri_type (GType type) { (void) type; return CRV_URI_SINK; }

static gchar *
file_get_uri (CrvUriHandler *handler)
{
  gchar *location = NULL;
  /* g_object_get hands back a copy of the string, which is why it is freed below. An unset
     location comes back as NULL and gives a NULL URI. */
  g_object_get (handler, "location", &location, NULL);
  gchar *uri = location ? crv_filename_to_uri (location, NULL) : NULL;
  g_free (location);
  return uri;
}

static gboolean
file_set_uri (CrvUriHandler *handler, const gchar *uri, GError **error)
{
  /* GLib undoes the percent escapes, so the path part /tmp/a%20b becomes "/tmp/a b". A URI it
     rejects gives NULL, and the element then keeps its old location; GLib's own error is dropped
     in favour of a CRV_URI_ERROR. */
  gchar *location = g_filename_from_uri (uri, NULL, NULL);
  if (!location) {
    g_set_error (error, CRV_URI_ERROR, CRV_URI_ERROR_BAD_URI, "File URI \"%s\" is invalid", uri);
    return FALSE;
  }
  g_object_set (handler, "location", location, NULL);
  g_free (location);
  return TRUE;
}

/* Both ends take the same file URIs; only the direction differs. */
static void
file_uri_init (CrvUriHandlerInterface *iface, CrvURIType (*get_type) (GType type))
{
  iface->get_type = get_type;
  iface->get_protocols = file_protocols;
  iface->get_uri = file_get_uri;
  iface->set_uri = file_set_uri;
}

/* G_IMPLEMENT_INTERFACE takes a function and no extra argument, so a small wrapper per type
   supplies the direction. */
static void file_src_uri_init (CrvUriHandlerInterface *iface) { file_uri_init (iface, file_src_uri_type); }
static void file_sink_uri_init (CrvUriHandlerInterface *iface) { file_uri_init (iface, file_sink_uri_type); }

typedef CrvCoreElement CrvFileSrc;
typedef CrvCoreElementClass CrvFileSrcClass;
G_DEFINE_TYPE_WITH_CODE (CrvFileSrc, crv_file_src, CRV_TYPE_ELEMENT,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_URI_HANDLER, file_src_uri_init))

static void
crv_file_src_class_init (CrvFileSrcClass *klass)
{
  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  src_specs[CRV_FILE_SRC_PROP_LOCATION] = g_param_spec_string ("location", "File Location",
      "Location of the file to read", NULL, rw | CRV_PARAM_MUTABLE_READY);
  src_specs[CRV_FILE_SRC_PROP_BLOCKSIZE] = g_param_spec_uint ("blocksize", "Block size",
      "Size in bytes to read per buffer", 1, G_MAXUINT, 4096, rw);
  /* The sink template goes before the source template in this call; NULL stands for the end this
     element does not have. */
  crv_core_element_class_setup (klass, src_specs, CRV_FILE_SRC_N_PROPS, NULL, &src_template,
      "File Source", "Source/File", "Read from arbitrary point in a file");
}

static void
crv_file_src_init (CrvFileSrc *self)
{
  crv_core_element_setup (self, src_specs, CRV_FILE_SRC_N_PROPS);
  CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_SOURCE);
}

/* A second type over the same instance layout. */
typedef CrvCoreElement CrvFileSink;
typedef CrvCoreElementClass CrvFileSinkClass;
G_DEFINE_TYPE_WITH_CODE (CrvFileSink, crv_file_sink, CRV_TYPE_ELEMENT,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_URI_HANDLER, file_sink_uri_init))

static void
crv_file_sink_class_init (CrvFileSinkClass *klass)
{
  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  sink_specs[CRV_FILE_SINK_PROP_LOCATION] = g_param_spec_string ("location", "File Location",
      "Location of the file to write", NULL, rw | CRV_PARAM_MUTABLE_READY);
  sink_specs[CRV_FILE_SINK_PROP_APPEND] = g_param_spec_boolean ("append", "Append",
      "Append to an already existing file", FALSE, rw);
  crv_core_element_class_setup (klass, sink_specs, CRV_FILE_SINK_N_PROPS, &sink_template, NULL,
      "File Sink", "Sink/File", "Write stream to a file");
}

static void
crv_file_sink_init (CrvFileSink *self)
{
  crv_core_element_setup (self, sink_specs, CRV_FILE_SINK_N_PROPS);
  CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_SINK);
}
