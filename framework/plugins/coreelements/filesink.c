/* filesink: writes the stream to a local file, truncated or appended to;
 * also for file:// URIs. */
#include "coreelements.h"

#include <errno.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

/* Writes each buffer it is given to one file descriptor. Start opens the file and keeps the
   descriptor in fd, render writes to it in a loop until the buffer is used up, and stop closes it
   and sets fd back to -1. Location and append are read at start, so a later change of append has
   no effect on the file already open. */
typedef struct {
  CrvBaseSink parent;
  /* settings, with the object lock */
  gchar *location;
  gboolean append;
  /* from start to stop */
  gint fd;
} CrvFileSink;

typedef CrvBaseSinkClass CrvFileSinkClass;

G_DEFINE_TYPE_WITH_CODE (CrvFileSink, crv_file_sink, CRV_TYPE_BASE_SINK,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_URI_HANDLER, crv_core_file_sink_uri_init))

#define FILE_SINK(obj) ((CrvFileSink *) (obj))
#define FIELD(name) G_STRUCT_OFFSET (CrvFileSink, name)

enum { PROP_0, PROP_LOCATION, PROP_APPEND };

static gboolean
file_sink_start (CrvBaseSink *sink)
{
  CrvFileSink *self = FILE_SINK (sink);
  gchar *location = crv_core_file_location (CRV_ELEMENT (self));
  CRV_OBJECT_LOCK (self);
  gboolean append = self->append;
  CRV_OBJECT_UNLOCK (self);
  /* Without append an existing file is emptied at this point, before any buffer arrives; with it a
     100-byte file stays and writing goes on at byte 100. Mode 0644 applies to a newly created
     file, less the umask. With no location the open is skipped and fd becomes -1. */
  self->fd = location ? g_open (location, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644) : -1;
  if (self->fd < 0)
    CRV_ELEMENT_ERROR (self, RESOURCE, OPEN_WRITE, ("Could not open file \"%s\" for writing.",
        location ? location : ""), ("%s", location ? g_strerror (errno) : "no location"));
  /* Freed after the error report, which still prints the name. */
  g_free (location);
  return self->fd >= 0;
}

static gboolean
file_sink_stop (CrvBaseSink *sink)
{
  crv_core_file_close (&FILE_SINK (sink)->fd);
  return TRUE;
}

static CrvFlowReturn
file_sink_render (CrvBaseSink *sink, CrvBuffer *buffer)
{
  CrvFileSink *self = FILE_SINK (sink);
  gsize size;
  const guint8 *data = crv_buffer_get_data (buffer, &size);
  /* write may take less than it was offered: if 4096 of 10000 bytes go out, data moves on by 4096
     and the loop continues with 5904. An empty buffer skips the loop and counts as success. */
  while (size > 0) {
    gssize n = write (self->fd, data, size);
    /* A signal interrupted the call before anything was written, so the same bytes are tried
       again. */
    if (n < 0 && errno == EINTR)
      continue;
    /* Zero counts as failure too; with no progress the loop would never end. */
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
crv_file_sink_class_init (CrvFileSinkClass *klass)
{
  crv_core_element_class_init (klass, &crv_core_sink_template, NULL, "File Sink", "Sink/File",
      "Write stream to a file");
  klass->start = file_sink_start;
  klass->stop = file_sink_stop;
  klass->render = file_sink_render;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  crv_core_element_bind_property (klass, PROP_LOCATION, FIELD (location), g_param_spec_string ("location",
      "File Location", "Location of the file to write", NULL, rw | CRV_PARAM_MUTABLE_READY));
  crv_core_element_bind_property (klass, PROP_APPEND, FIELD (append), g_param_spec_boolean ("append", "Append",
      "Append to an already existing file", FALSE, rw));
}

static void
crv_file_sink_init (CrvFileSink *self)
{
  /* The zero-filled default would be descriptor 0, standard input, which crv_core_file_close would
     take for an open file and close. */
  self->fd = -1;
  crv_base_sink_set_sync (CRV_BASE_SINK (self), FALSE);
}
