/* filesink: writes the stream to a local file, truncated or appended to;
 * also for file:// URIs. */
#include "coreelements.h"

#include <errno.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

typedef struct {
  CrvBaseSink parent;
  /* settings, with the object lock */
  gchar *location;
  gboolean append;
  /* from start to stop */
  gint fd;
} CrvFileSink;

typedef CrvBaseSinkClass CrvFileSinkClass;

static void
file_sink_uri_init (CrvUriHandlerInterface *iface)
{
  crv_core_file_uri_handler_init (iface, CRV_URI_SINK);
}

G_DEFINE_TYPE_WITH_CODE (CrvFileSink, crv_file_sink, CRV_TYPE_BASE_SINK,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_URI_HANDLER, file_sink_uri_init))

#define FILE_SINK(obj) ((CrvFileSink *) (obj))

enum { PROP_0, PROP_LOCATION, PROP_APPEND, N_PROPS };

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static void
file_sink_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvFileSink *self = FILE_SINK (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_LOCATION:
      g_free (self->location);
      self->location = g_value_dup_string (value);
      break;
    case PROP_APPEND: self->append = g_value_get_boolean (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static void
file_sink_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvFileSink *self = FILE_SINK (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_LOCATION: g_value_set_string (value, self->location); break;
    case PROP_APPEND: g_value_set_boolean (value, self->append); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static gboolean
file_sink_start (CrvBaseSink *sink)
{
  CrvFileSink *self = FILE_SINK (sink);
  CRV_OBJECT_LOCK (self);
  gchar *location = g_strdup (self->location);
  gboolean append = self->append;
  CRV_OBJECT_UNLOCK (self);
  self->fd = location ? g_open (location, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644) : -1;
  if (self->fd < 0)
    CRV_ELEMENT_ERROR (self, RESOURCE, OPEN_WRITE, ("Could not open file \"%s\" for writing.",
        location ? location : ""), ("%s", location ? g_strerror (errno) : "no location"));
  g_free (location);
  return self->fd >= 0;
}

static gboolean
file_sink_stop (CrvBaseSink *sink)
{
  CrvFileSink *self = FILE_SINK (sink);
  if (self->fd >= 0)
    close (self->fd);
  self->fd = -1;
  return TRUE;
}

static CrvFlowReturn
file_sink_render (CrvBaseSink *sink, CrvBuffer *buffer)
{
  CrvFileSink *self = FILE_SINK (sink);
  gsize size;
  const guint8 *data = crv_buffer_get_data (buffer, &size);
  while (size > 0) {
    gssize n = write (self->fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      CRV_ELEMENT_ERROR (self, RESOURCE, WRITE, (NULL), ("%s", g_strerror (errno)));
      return CRV_FLOW_ERROR;
    }
    data += n;
    size -= (gsize) n;
  }
  return CRV_FLOW_OK;
}

static void
file_sink_finalize (GObject *object)
{
  g_free (FILE_SINK (object)->location);
  G_OBJECT_CLASS (crv_file_sink_parent_class)->finalize (object);
}

static void
crv_file_sink_class_init (CrvFileSinkClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = file_sink_set_property;
  object_class->get_property = file_sink_get_property;
  object_class->finalize = file_sink_finalize;
  klass->start = file_sink_start;
  klass->stop = file_sink_stop;
  klass->render = file_sink_render;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  g_object_class_install_property (object_class, PROP_LOCATION, g_param_spec_string ("location", "File Location",
      "Location of the file to write", NULL, rw | CRV_PARAM_MUTABLE_READY));
  g_object_class_install_property (object_class, PROP_APPEND, g_param_spec_boolean ("append", "Append",
      "Append to an already existing file", FALSE, rw));
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &sink_template);
  crv_core_element_class_set_metadata (klass, "File Sink", "Sink/File", "Write stream to a file");
}

static void
crv_file_sink_init (CrvFileSink *self)
{
  self->fd = -1;
  crv_base_sink_set_sync (CRV_BASE_SINK (self), FALSE);
}
