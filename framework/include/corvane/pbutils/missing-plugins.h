/* Missing-plugin messages: element messages named "missing-plugin" with
 * the fields type ("element", "decoder", "urisource"), detail (a factory
 * name, a caps text or a protocol) and name (a description). */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

CrvMessage *crv_missing_element_message_new (CrvElement *element, const gchar *factory_name);
CrvMessage *crv_missing_decoder_message_new (CrvElement *element, const CrvCaps *decode_caps);
CrvMessage *crv_missing_uri_source_message_new (CrvElement *element, const gchar *protocol);

gboolean crv_is_missing_plugin_message (CrvMessage *message);
/* New texts. The description is the message's name field, or one made from
 * its type and detail; NULL only for a message of an unknown type without a
 * name. The installer detail is the form crv-inspect prints for automatic
 * installers ("element-<name>", "decoder-<caps>", "urisource-<protocol>"),
 * NULL when the message has no usable detail. */
gchar *crv_missing_plugin_message_get_description (CrvMessage *message);
gchar *crv_missing_plugin_message_get_installer_detail (CrvMessage *message);

G_END_DECLS
