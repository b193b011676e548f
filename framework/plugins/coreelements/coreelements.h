/* The elements of the "coreelements" plugin, one file each, and the few
 * helpers that several of them share. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

GType crv_fake_src_get_type (void);
GType crv_fake_sink_get_type (void);
GType crv_file_src_get_type (void);
GType crv_file_sink_get_type (void);
GType crv_identity_get_type (void);
GType crv_caps_filter_get_type (void);
GType crv_queue_get_type (void);
GType crv_tee_get_type (void);
GType crv_type_find_element_get_type (void);

/* The metadata every element of the plugin carries, with its author. */
void crv_core_element_class_set_metadata (gpointer klass, const gchar *longname, const gchar *classification,
    const gchar *description);
/* The "file" URI handler of filesrc (CRV_URI_SRC) and filesink
 * (CRV_URI_SINK), over their "location". */
void crv_core_file_uri_handler_init (CrvUriHandlerInterface *iface, CrvURIType type);
/* The text of a "last-message" about a buffer. */
gchar *crv_core_buffer_description (const gchar *what, CrvElement *element, CrvPad *pad, CrvBuffer *buffer);

G_END_DECLS
