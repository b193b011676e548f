/* CrvUriHandler: the interface of elements that read or write a URI, and
 * the URI helpers. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

typedef enum {
  CRV_URI_UNKNOWN = 0,
  CRV_URI_SINK = 1,
  CRV_URI_SRC = 2
} CrvURIType;

typedef enum {
  CRV_URI_ERROR_UNSUPPORTED_PROTOCOL,
  CRV_URI_ERROR_BAD_URI,
  CRV_URI_ERROR_BAD_STATE,
  CRV_URI_ERROR_BAD_REFERENCE
} CrvURIError;

#define CRV_URI_ERROR (crv_uri_error_quark ())
GQuark crv_uri_error_quark (void);

#define CRV_TYPE_URI_HANDLER (crv_uri_handler_get_type ())
#define CRV_URI_HANDLER(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_URI_HANDLER, CrvUriHandler))
#define CRV_IS_URI_HANDLER(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_URI_HANDLER))
#define CRV_URI_HANDLER_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE ((obj), CRV_TYPE_URI_HANDLER, CrvUriHandlerInterface))

typedef struct _CrvUriHandler CrvUriHandler;
typedef struct _CrvUriHandlerInterface CrvUriHandlerInterface;

/* The type and protocols are the class's, asked with its GType, so that a
 * factory can tell them without making an element. */
struct _CrvUriHandlerInterface {
  GTypeInterface parent;
  CrvURIType (*get_type) (GType type);
  const gchar *const *(*get_protocols) (GType type);
  gchar *(*get_uri) (CrvUriHandler *handler);
  gboolean (*set_uri) (CrvUriHandler *handler, const gchar *uri, GError **error);
};

GType crv_uri_handler_get_type (void);
GType crv_uri_type_get_type (void);
#define CRV_TYPE_URI_TYPE (crv_uri_type_get_type ())

CrvURIType crv_uri_handler_get_uri_type (CrvUriHandler *handler);
const gchar *const *crv_uri_handler_get_protocols (CrvUriHandler *handler);
gchar *crv_uri_handler_get_uri (CrvUriHandler *handler);
gboolean crv_uri_handler_set_uri (CrvUriHandler *handler, const gchar *uri, GError **error);

/* A protocol is a letter followed by letters, digits, "+", "-" and ".". */
gboolean crv_uri_protocol_is_valid (const gchar *protocol);
gboolean crv_uri_is_valid (const gchar *uri);
/* New texts, or NULL. */
gchar *crv_uri_get_protocol (const gchar *uri);
gchar *crv_uri_get_location (const gchar *uri);
gboolean crv_uri_has_protocol (const gchar *uri, const gchar *protocol);
gchar *crv_uri_construct (const gchar *protocol, const gchar *location);
/* A relative name is taken from the current folder; NULL with error set. */
gchar *crv_filename_to_uri (const gchar *filename, GError **error);

gboolean crv_uri_protocol_is_supported (CrvURIType type, const gchar *protocol);
/* The element of the highest rank that handles the URI's protocol in that
 * direction, with the URI set; NULL with error set. */
CrvElement *crv_element_make_from_uri (CrvURIType type, const gchar *uri, const gchar *elementname,
    GError **error);

G_END_DECLS
