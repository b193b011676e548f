/* Missing-plugin messages: what is missing travels as a type and a detail,
 * so the description and the installer detail can be made from them. */
#include <corvane/pbutils/missing-plugins.h>
#include <corvane/pbutils/descriptions.h>

#include <string.h>

/* Builds element messages that report a missing plugin, and reads them back. The constructors
   check their arguments, make a description and hand it to new_missing, which packs it with type
   and detail into one structure. A message is recognised by its message type and this structure
   name, and both getters demand that before they read a field. They share detail_of, which returns
   an owned string the getter must free. */
#define MISSING_PLUGIN_NAME "missing-plugin"

/* Takes over description and frees it once the structure is built; type and detail stay the
   caller's. */
static CrvMessage *
new_missing (CrvElement *element, const gchar *type, const gchar *detail, gchar *description)
{
  CrvStructure *s = crv_structure_new (MISSING_PLUGIN_NAME, "type", G_TYPE_STRING, type,
      "detail", G_TYPE_STRING, detail, "name", G_TYPE_STRING, description, NULL);
  g_free (description);
  return crv_message_new_element (CRV_OBJECT (element), s);
}

CrvMessage *
crv_missing_element_message_new (CrvElement *element, const gchar *factory_name)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  g_return_val_if_fail (factory_name != NULL, NULL);
  return new_missing (element, "element", factory_name, crv_pb_utils_get_element_description (factory_name));
}

CrvMessage *
crv_missing_decoder_message_new (CrvElement *element, const CrvCaps *decode_caps)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  g_return_val_if_fail (decode_caps != NULL, NULL);
  /* The text must outlive new_missing, which reads it as the detail, so it is freed after the
     message is made. */
  gchar *caps_text = crv_caps_to_string (decode_caps);
  CrvMessage *message = new_missing (element, "decoder", caps_text,
      crv_pb_utils_get_decoder_description (decode_caps));
  g_free (caps_text);
  return message;
}

CrvMessage *
crv_missing_uri_source_message_new (CrvElement *element, const gchar *protocol)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  g_return_val_if_fail (protocol != NULL, NULL);
  return new_missing (element, "urisource", protocol, crv_pb_utils_get_source_description (protocol));
}

gboolean
crv_is_missing_plugin_message (CrvMessage *message)
{
  g_return_val_if_fail (message != NULL, FALSE);
  if (CRV_MESSAGE_TYPE (message) != CRV_MESSAGE_ELEMENT)
    return FALSE;
  const CrvStructure *s = crv_message_get_structure (message);
  return s != NULL && crv_structure_has_name (s, MISSING_PLUGIN_NAME);
}

/* The detail as text (caps details come as caps or as their text); NULL
 * when there is none. */
static gchar *
detail_of (const CrvStructure *s)
{
  const GValue *value = crv_structure_get_value (s, "detail");
  gchar *detail = NULL;
  if (value && G_VALUE_HOLDS_STRING (value))
    detail = g_value_dup_string (value);
  else if (value && G_VALUE_HOLDS (value, CRV_TYPE_CAPS) && g_value_get_boxed (value))
    detail = crv_caps_to_string (g_value_get_boxed (value));
  /* Empty text counts as no detail; otherwise an installer detail could end right after its dash. */
  if (detail && *detail == '\0')
    g_clear_pointer (&detail, g_free);
  return detail;
}

/* A name in the message wins over one made from type and detail. The caller frees the result,
   which is NULL when there is no name and either field is missing or the type is not one of the
   three handled below. */
gchar *
crv_missing_plugin_message_get_description (CrvMessage *message)
{
  g_return_val_if_fail (crv_is_missing_plugin_message (message), NULL);
  const CrvStructure *s = crv_message_get_structure (message);
  const gchar *name = crv_structure_get_string (s, "name");
  const gchar *type = crv_structure_get_string (s, "type");
  if (name && *name)
    return g_strdup (name);
  gchar *detail = detail_of (s);
  gchar *text = NULL;
  if (detail == NULL || type == NULL)
    ;
  else if (strcmp (type, "element") == 0)
    text = crv_pb_utils_get_element_description (detail);
  else if (strcmp (type, "urisource") == 0)
    text = crv_pb_utils_get_source_description (detail);
  else if (strcmp (type, "decoder") == 0) {
    /* A decoder detail is caps in text form and has to be parsed again; text that does not parse
       leaves the description NULL. */
    CrvCaps *caps = crv_caps_from_string (detail);
    text = caps ? crv_pb_utils_get_decoder_description (caps) : NULL;
    if (caps)
      crv_caps_unref (caps);
  }
  g_free (detail);
  return text;
}

gchar *
crv_missing_plugin_message_get_installer_detail (CrvMessage *message)
{
  g_return_val_if_fail (crv_is_missing_plugin_message (message), NULL);
  const CrvStructure *s = crv_message_get_structure (message);
  const gchar *type = crv_structure_get_string (s, "type");
  static const gchar *const types[] = { "element", "decoder", "urisource" };
  if (type == NULL || !g_strv_contains (types, type))
    return NULL;
  gchar *detail = detail_of (s);
  /* Type and detail are joined by a dash, so "urisource" and "rtsp" give "urisource-rtsp", the
     form crv_install_plugins_sync accepts. */
  gchar *text = detail ? g_strdup_printf ("%s-%s", type, detail) : NULL;
  g_free (detail);
  return text;
}
