/* filesrc: reads a local file, blocksize bytes a buffer; also for file://
 * URIs. */
#include "coreelements.h"

#include <errno.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

/* Reads a file block by block at a position that the base source's segment holds. Start checks the
   location and opens it, and create reads up to blocksize bytes at segment.position, wraps them in
   a buffer and moves the position on, so a seek needs nothing more than a changed segment. Stop
   closes the descriptor. Failures post an element error before FALSE or CRV_FLOW_ERROR is
   returned; the end of the file is plain EOS without a message. */
typedef struct {
  CrvBaseSrc parent;
  /* settings, with the object lock */
  gchar *location;
  guint blocksize;
  /* from start to stop */
  gint fd;
} CrvFileSrc;

typedef CrvBaseSrcClass CrvFileSrcClass;

G_DEFINE_TYPE_WITH_CODE (CrvFileSrc, crv_file_src, CRV_TYPE_BASE_SRC,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_URI_HANDLER, crv_core_file_src_uri_init))

#define FILE_SRC(obj) ((CrvFileSrc *) (obj))
#define FIELD(name) G_STRUCT_OFFSET (CrvFileSrc, name)

enum { PROP_0, PROP_LOCATION, PROP_BLOCKSIZE };

/* Opens location for reading; -1 after posting the error. */
static gint
open_for_reading (CrvFileSrc *self, const gchar *location)
{
  /* A FIFO, a socket or a character device (a terminal) would block the
   * open, or the stream, for ever. */
  GStatBuf info;
  /* The check has to precede the open, since opening a FIFO can itself block. If g_stat fails, no
     error is raised here: g_open then fails in its turn and supplies the errno for the message. */
  if (g_stat (location, &info) == 0
      && (S_ISFIFO (info.st_mode) || S_ISSOCK (info.st_mode) || S_ISCHR (info.st_mode))) {
    CRV_ELEMENT_ERROR (self, RESOURCE, OPEN_READ, ("Could not open file \"%s\" for reading.", location),
        ("not a regular file"));
    return -1;
  }
  gint fd = g_open (location, O_RDONLY, 0);
  if (fd < 0) {
    /* Saved at once, as later calls may overwrite errno before the message is built. */
    gint saved = errno;
    /* A missing file has its own error code, so an application can tell it from, say, a lack of
       permission. */
    if (saved == ENOENT)
      CRV_ELEMENT_ERROR (self, RESOURCE, NOT_FOUND, ("Could not open file \"%s\" for reading.", location),
          ("No such file: %s", g_strerror (saved)));
    else
      CRV_ELEMENT_ERROR (self, RESOURCE, OPEN_READ, ("Could not open file \"%s\" for reading.", location),
          ("%s", g_strerror (saved)));
    return -1;
  }
  /* Opening a directory read-only succeeds on POSIX systems and just the reads fail, so it is
     refused here, and the descriptor has to be closed by hand. */
  if (g_file_test (location, G_FILE_TEST_IS_DIR)) {
    close (fd);
    CRV_ELEMENT_ERROR (self, RESOURCE, READ, ("\"%s\" is a directory.", location), (NULL));
    return -1;
  }
  return fd;
}

static gboolean
file_src_start (CrvBaseSrc *src)
{
  CrvFileSrc *self = FILE_SRC (src);
  gchar *location = crv_core_file_location (CRV_ELEMENT (self));
  /* Both an unset and an empty location are refused here, so open_for_reading can rely on a real
     string. */
  if (location == NULL || *location == '\0') {
    g_free (location);
    CRV_ELEMENT_ERROR (self, RESOURCE, NOT_FOUND, ("No file name specified for reading."), (NULL));
    return FALSE;
  }
  self->fd = open_for_reading (self, location);
  g_free (location);
  crv_base_src_set_format (src, CRV_FORMAT_BYTES);
  /* No error is posted for a failed open, because open_for_reading has already done so. */
  return self->fd >= 0;
}

static gboolean
file_src_stop (CrvBaseSrc *src)
{
  crv_core_file_close (&FILE_SRC (src)->fd);
  return TRUE;
}

static CrvFlowReturn
file_src_create (CrvBaseSrc *src, guint64 offset, CrvBuffer **buffer)
{
  (void) offset;
  CrvFileSrc *self = FILE_SRC (src);
  CRV_OBJECT_LOCK (self);
  /* The lower bound of 1 matters: a read of 0 bytes returns 0, which is taken below for the end of
     the file. */
  gsize size = MAX (self->blocksize, 1);
  CRV_OBJECT_UNLOCK (self);
  /* The segment, not the offset argument, decides where to read. With a 10000-byte file and blocks
     of 4096, the reads start at 0, 4096 and 8192 and give 4096, 4096 and 1808 bytes; the next one,
     at 10000, returns 0 and ends the stream. */
  guint64 position = src->segment.position;
  /* Owned here until g_bytes_new_take takes it over, so the error and EOS paths free it
     themselves. */
  guint8 *data = g_malloc (size);
  gssize n;
  do
    n = pread (self->fd, data, size, (off_t) position);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    gint saved = errno;
    g_free (data);
    CRV_ELEMENT_ERROR (self, RESOURCE, READ, (NULL), ("%s", g_strerror (saved)));
    return CRV_FLOW_ERROR;
  }
  if (n == 0) {
    g_free (data);
    return CRV_FLOW_EOS;
  }
  *buffer = crv_buffer_new_wrapped_bytes (g_bytes_new_take (data, (gsize) n));
  (*buffer)->offset = position;
  (*buffer)->offset_end = position + (guint64) n;
  /* Moves on by the bytes really read, not by blocksize, so a short read leaves no gap. */
  src->segment.position = position + (guint64) n;
  return CRV_FLOW_OK;
}

static gboolean
file_src_is_seekable (CrvBaseSrc *src)
{
  (void) src;
  /* pread takes the position as an argument and leaves the descriptor's own offset alone, so any
     position can be asked for. */
  return TRUE;
}

static gboolean
file_src_query (CrvBaseSrc *src, CrvQuery *query)
{
  /* Answered here because the base class does not know the location; with none set the URI is NULL
     and the query still counts as handled. Other queries go up to the parent. */
  if (CRV_QUERY_TYPE (query) == CRV_QUERY_URI) {
    gchar *uri = crv_uri_handler_get_uri (CRV_URI_HANDLER (src));
    crv_query_set_uri (query, uri);
    g_free (uri);
    return TRUE;
  }
  return CRV_BASE_SRC_CLASS (crv_file_src_parent_class)->query (src, query);
}

static void
crv_file_src_class_init (CrvFileSrcClass *klass)
{
  crv_core_element_class_init (klass, NULL, &crv_core_src_template, "File Source", "Source/File",
      "Read from arbitrary point in a file");
  klass->start = file_src_start;
  klass->stop = file_src_stop;
  klass->create = file_src_create;
  klass->is_seekable = file_src_is_seekable;
  klass->query = file_src_query;

  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  crv_core_element_bind_property (klass, PROP_LOCATION, FIELD (location), g_param_spec_string ("location",
      "File Location", "Location of the file to read", NULL, rw | CRV_PARAM_MUTABLE_READY));
  crv_core_element_bind_property (klass, PROP_BLOCKSIZE, FIELD (blocksize), g_param_spec_uint ("blocksize",
      "Block size", "Size in bytes to read per buffer", 1, G_MAXUINT, 4096, rw));
}

static void
crv_file_src_init (CrvFileSrc *self)
{
  self->blocksize = 4096;
  /* -1 marks the file as closed; 0 would be a valid descriptor. */
  self->fd = -1;
}
