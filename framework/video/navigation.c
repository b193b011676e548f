/* Navigation messages: the kind is a field of the message's structure. */
#include <corvane/video/navigation.h>

#define NAVIGATION_MESSAGE_NAME "CrvNavigationMessage"

static const struct {
  CrvNavigationMessageType type;
  const gchar *name;
} kinds[] = {
  { CRV_NAVIGATION_MESSAGE_MOUSE_OVER, "mouse-over" },
  { CRV_NAVIGATION_MESSAGE_COMMANDS_CHANGED, "commands-changed" },
  { CRV_NAVIGATION_MESSAGE_ANGLES_CHANGED, "angles-changed" },
  { CRV_NAVIGATION_MESSAGE_EVENT, "event" },
};

CrvNavigationMessageType
crv_navigation_message_get_type (CrvMessage *message)
{
  g_return_val_if_fail (message != NULL, CRV_NAVIGATION_MESSAGE_INVALID);
  if (CRV_MESSAGE_TYPE (message) != CRV_MESSAGE_ELEMENT)
    return CRV_NAVIGATION_MESSAGE_INVALID;
  const CrvStructure *s = crv_message_get_structure (message);
  if (s == NULL || !crv_structure_has_name (s, NAVIGATION_MESSAGE_NAME))
    return CRV_NAVIGATION_MESSAGE_INVALID;
  const gchar *kind = crv_structure_get_string (s, "type");
  for (guint i = 0; kind && i < G_N_ELEMENTS (kinds); i++)
    if (g_str_equal (kind, kinds[i].name))
      return kinds[i].type;
  return CRV_NAVIGATION_MESSAGE_INVALID;
}
