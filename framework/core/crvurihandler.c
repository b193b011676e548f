/* The URI handler interface and the URI helpers. */
#include "crv-private.h"

#include <string.h>

/* Defines the interface through which elements take and report a URI, and the helpers that split,
   build and match URIs. protocol_length does the parsing that validation, protocol and location
   lookup share. crv_element_make_from_uri ties the parts together: it extracts the protocol,
   collects matching element factories with handlers_for, and offers the URI to one new element
   after another through crv_uri_handler_set_uri. */
G_DEFINE_INTERFACE (CrvUriHandler, crv_uri_handler, G_TYPE_OBJECT)
G_DEFINE_QUARK (crv-uri-error-quark, crv_uri_error)

static void
crv_uri_handler_default_init (CrvUriHandlerInterface *iface)
{
  (void) iface;
}

GType
crv_uri_type_get_type (void)
{
  static gsize type = 0;
  static const GEnumValue values[] = {
    { CRV_URI_UNKNOWN, "CRV_URI_UNKNOWN", "unknown" },
    { CRV_URI_SINK, "CRV_URI_SINK", "sink" },
    { CRV_URI_SRC, "CRV_URI_SRC", "src" },
    { 0, NULL, NULL }
  };
  /* g_once_init_enter lets one thread register the enum while others wait, so the type name is
     registered once. */
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_enum_register_static ("CrvURIType", values));
  return type;
}

CrvURIType
crv_uri_handler_get_uri_type (CrvUriHandler *handler)
{
  g_return_val_if_fail (CRV_IS_URI_HANDLER (handler), CRV_URI_UNKNOWN);
  CrvUriHandlerInterface *iface = CRV_URI_HANDLER_GET_INTERFACE (handler);
  /* The instance's GType is passed instead of the instance, so the answer belongs to the class. */
  return iface->get_type ? iface->get_type (G_OBJECT_TYPE (handler)) : CRV_URI_UNKNOWN;
}

const gchar *const *
crv_uri_handler_get_protocols (CrvUriHandler *handler)
{
  g_return_val_if_fail (CRV_IS_URI_HANDLER (handler), NULL);
  CrvUriHandlerInterface *iface = CRV_URI_HANDLER_GET_INTERFACE (handler);
  return iface->get_protocols ? iface->get_protocols (G_OBJECT_TYPE (handler)) : NULL;
}

gchar *
crv_uri_handler_get_uri (CrvUriHandler *handler)
{
  g_return_val_if_fail (CRV_IS_URI_HANDLER (handler), NULL);
  CrvUriHandlerInterface *iface = CRV_URI_HANDLER_GET_INTERFACE (handler);
  return iface->get_uri ? iface->get_uri (handler) : NULL;
}

gboolean
crv_uri_handler_set_uri (CrvUriHandler *handler, const gchar *uri, GError **error)
{
  g_return_val_if_fail (CRV_IS_URI_HANDLER (handler), FALSE);
  g_return_val_if_fail (uri != NULL, FALSE);
  CrvUriHandlerInterface *iface = CRV_URI_HANDLER_GET_INTERFACE (handler);
  if (!iface->set_uri) {
    g_set_error (error, CRV_URI_ERROR, CRV_URI_ERROR_BAD_STATE, "The element does not take a URI");
    return FALSE;
  }
  gchar *protocol = crv_uri_get_protocol (uri);
  gboolean supported = FALSE;
  const gchar *const *protocols = crv_uri_handler_get_protocols (handler);
  /* A malformed URI (protocol NULL) or a handler without a protocol list skips the loop and ends
     as unsupported. Only a URI with a listed protocol reaches the element's own set_uri. */
  for (guint i = 0; protocol && protocols && protocols[i] && !supported; i++)
    supported = g_ascii_strcasecmp (protocols[i], protocol) == 0;
  g_free (protocol);
  if (!supported) {
    g_set_error (error, CRV_URI_ERROR, CRV_URI_ERROR_UNSUPPORTED_PROTOCOL, "URI scheme '%s' not supported", uri);
    return FALSE;
  }
  return iface->set_uri (handler, uri, error);
}

gboolean
crv_uri_protocol_is_valid (const gchar *protocol)
{
  g_return_val_if_fail (protocol != NULL, FALSE);
  /* This also rejects the empty string, whose first character is the terminator. */
  if (!g_ascii_isalpha (protocol[0]))
    return FALSE;
  for (const gchar *p = protocol + 1; *p; p++)
    if (!g_ascii_isalnum (*p) && !strchr ("+-.", *p))
      return FALSE;
  return TRUE;
}

/* Length of the protocol before "://"... or ":", 0 when there is none. */
static gsize
protocol_length (const gchar *uri)
{
  const gchar *colon = strchr (uri, ':');
  if (!colon || colon == uri)
    return 0;
  gchar *protocol = g_strndup (uri, colon - uri);
  gboolean valid = crv_uri_protocol_is_valid (protocol);
  g_free (protocol);
  return valid ? (gsize) (colon - uri) : 0;
}

gboolean
crv_uri_is_valid (const gchar *uri)
{
  g_return_val_if_fail (uri != NULL, FALSE);
  return protocol_length (uri) > 0;
}

gchar *
crv_uri_get_protocol (const gchar *uri)
{
  g_return_val_if_fail (uri != NULL, NULL);
  gsize length = protocol_length (uri);
  return length ? g_ascii_strdown (uri, length) : NULL;
}

gboolean
crv_uri_has_protocol (const gchar *uri, const gchar *protocol)
{
  g_return_val_if_fail (uri != NULL && protocol != NULL, FALSE);
  gchar *own = crv_uri_get_protocol (uri);
  gboolean same = own && g_ascii_strcasecmp (own, protocol) == 0;
  g_free (own);
  return same;
}

gchar *
crv_uri_get_location (const gchar *uri)
{
  g_return_val_if_fail (uri != NULL, NULL);
  gsize length = protocol_length (uri);
  if (!length)
    return NULL;
  const gchar *rest = uri + length + 1;
  if (g_str_has_prefix (rest, "//"))
    rest += 2;
  return g_uri_unescape_string (rest, NULL);
}

gchar *
crv_uri_construct (const gchar *protocol, const gchar *location)
{
  g_return_val_if_fail (protocol != NULL && crv_uri_protocol_is_valid (protocol), NULL);
  g_return_val_if_fail (location != NULL, NULL);
  gchar *lower = g_ascii_strdown (protocol, -1);
  /* The listed characters stay readable. Others, such as a space, '%', '?' or '#', are escaped, so
     crv_uri_get_location can restore the location: "/a b" becomes "/a%20b". */
  gchar *escaped = g_uri_escape_string (location, "!$&'()*+,;=:@/", FALSE);
  gchar *uri = g_strdup_printf ("%s://%s", lower, escaped);
  g_free (lower);
  g_free (escaped);
  return uri;
}

gchar *
crv_filename_to_uri (const gchar *filename, GError **error)
{
  g_return_val_if_fail (filename != NULL, NULL);
  gchar *absolute = g_path_is_absolute (filename) ? g_strdup (filename)
      : g_build_filename (g_get_current_dir (), filename, NULL);
  /* Removes "." and ".." by text alone, without asking the file system, so "/a/../b" becomes "/b"
     and symbolic links stay unresolved. */
  gchar *canonical = g_canonicalize_filename (absolute, NULL);
  gchar *uri = g_filename_to_uri (canonical, NULL, error);
  g_free (canonical);
  g_free (absolute);
  return uri;
}

static GList *
handlers_for (CrvURIType type, const gchar *protocol)
{
  GList *all = crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_ELEMENT_FACTORY);
  GList *kept = NULL;
  for (GList *l = all; l; l = l->next) {
    CrvElementFactory *factory = l->data;
    if (crv_element_factory_get_uri_type (factory) != type)
      continue;
    const gchar *const *protocols = crv_element_factory_get_uri_protocols (factory);
    for (guint i = 0; protocols && protocols[i]; i++) {
      if (g_ascii_strcasecmp (protocols[i], protocol) == 0) {
        /* Each kept factory gets its own reference because freeing the full list below drops that
           list's references. The break keeps a factory from entering twice when it lists a
           protocol twice. */
        kept = g_list_prepend (kept, g_object_ref (factory));
        break;
      }
    }
  }
  crv_plugin_feature_list_free (all);
  return g_list_sort (kept, crv_plugin_feature_rank_compare_func);
}

gboolean
crv_uri_protocol_is_supported (CrvURIType type, const gchar *protocol)
{
  g_return_val_if_fail (protocol != NULL, FALSE);
  GList *handlers = handlers_for (type, protocol);
  gboolean supported = handlers != NULL;
  crv_plugin_feature_list_free (handlers);
  return supported;
}

CrvElement *
crv_element_make_from_uri (CrvURIType type, const gchar *uri, const gchar *elementname, GError **error)
{
  g_return_val_if_fail (uri != NULL, NULL);
  gchar *protocol = crv_uri_get_protocol (uri);
  if (!protocol) {
    g_set_error (error, CRV_URI_ERROR, CRV_URI_ERROR_BAD_URI, "Invalid URI: %s", uri);
    return NULL;
  }
  GList *handlers = handlers_for (type, protocol);
  g_free (protocol);
  CrvElement *made = NULL;
  for (GList *l = handlers; l && !made; l = l->next) {
    CrvElement *element = crv_element_factory_create (l->data, elementname);
    if (!element)
      continue;
    /* Sinking makes this function the owner during the attempt, so a refused element can be
       released with a plain unref. The accepted one is made floating again at the end, for the
       caller to sink. */
    g_object_ref_sink (element);
    /* A refusal is not yet the final outcome, so its error is not collected. The caller gets one
       error after the last handler has failed. */
    if (crv_uri_handler_set_uri (CRV_URI_HANDLER (element), uri, NULL))
      made = element;
    else
      g_object_unref (element);
  }
  crv_plugin_feature_list_free (handlers);
  if (!made)
    g_set_error (error, CRV_URI_ERROR, CRV_URI_ERROR_UNSUPPORTED_PROTOCOL,
        "No URI handler implemented for \"%s\".", uri);
  else
    g_object_force_floating (G_OBJECT (made));
  return made;
}
