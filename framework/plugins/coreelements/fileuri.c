/* What filesrc and filesink share: the "file" URI handler, where a URI
 * stands for the element's "location", and their file descriptor. */
#include "coreelements.h"

#include <unistd.h>

/* Maps file URIs to the "location" property and back, and looks after the descriptor both file
   elements hold. The handler functions reach the element through its property by name, so they
   need no knowledge of its struct, but a type using them has to have a string property called
   "location". */
static const gchar *const *
file_protocols (GType type)
{
  (void) type;
  static const gchar *const protocols[] = { "file", NULL };
  return protocols;
}

static CrvURIType
file_src_uri_type (GType type)
{
  (void) type;
  return CRV_URI_SRC;
}

static CrvURIType
file_sink_uri_type (GType type)
{
  (void) type;
  return CRV_URI_SINK;
}

static gchar *
file_get_uri (CrvUriHandler *handler)
{
  gchar *location = NULL;
  g_object_get (handler, "location", &location, NULL);
  gchar *uri = location ? crv_filename_to_uri (location, NULL) : NULL;
  g_free (location);
  return uri;
}

static gboolean
file_set_uri (CrvUriHandler *handler, const gchar *uri, GError **error)
{
  /* NULL for the host name means that a host in the URI is ignored. On a rejected URI the function
     returns before location is touched. */
  gchar *location = g_filename_from_uri (uri, NULL, NULL);
  if (!location) {
    g_set_error (error, CRV_URI_ERROR, CRV_URI_ERROR_BAD_URI, "File URI \"%s\" is invalid", uri);
    return FALSE;
  }
  g_object_set (handler, "location", location, NULL);
  g_free (location);
  return TRUE;
}

static void
file_uri_init (CrvUriHandlerInterface *iface, CrvURIType (*get_type) (GType type))
{
  iface->get_type = get_type;
  iface->get_protocols = file_protocols;
  iface->get_uri = file_get_uri;
  iface->set_uri = file_set_uri;
}

void
crv_core_file_src_uri_init (CrvUriHandlerInterface *iface)
{
  file_uri_init (iface, file_src_uri_type);
}

void
crv_core_file_sink_uri_init (CrvUriHandlerInterface *iface)
{
  file_uri_init (iface, file_sink_uri_type);
}

/* Returns a copy that the caller frees, or NULL if no location is set. */
gchar *
crv_core_file_location (CrvElement *element)
{
  gchar *location = NULL;
  g_object_get (element, "location", &location, NULL);
  return location;
}

/* Takes the address so it can leave -1 behind; a second call then does nothing. */
void
crv_core_file_close (gint *fd)
{
  if (*fd >= 0)
    close (*fd);
  *fd = -1;
}
