/* Navigation messages: the kind is a field of the message's structure. */
#include <corvane/video/navigation.h>

/* Builds and reads navigation events and the element messages that carry them. Both are structures
   with a fixed name and a string field for the kind, which the readers look up in a table. An
   event travels inside a message as a nested structure and is made into an event again on the
   other side. The parse functions first ask for the kind and refuse the wrong one before they
   touch other fields. */
#define NAVIGATION_MESSAGE_NAME "CrvNavigationMessage"

/* The names are what stands in the "type" field. "event" must stay equal to the text written by
   crv_navigation_message_new_event, or its messages would read as invalid. */
static const struct {
  CrvNavigationMessageType type;
  const gchar *name;
} kinds[] = {
  { CRV_NAVIGATION_MESSAGE_MOUSE_OVER, "mouse-over" },
  { CRV_NAVIGATION_MESSAGE_COMMANDS_CHANGED, "commands-changed" },
  { CRV_NAVIGATION_MESSAGE_ANGLES_CHANGED, "angles-changed" },
  { CRV_NAVIGATION_MESSAGE_EVENT, "event" },
};

/* A message of another type, a structure of another name, and a kind that is missing or not listed
   all give the invalid type, so callers can pass in messages of other origins. */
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
  /* A missing kind is NULL and ends the loop before the first comparison. */
  for (guint i = 0; kind && i < G_N_ELEMENTS (kinds); i++)
    if (g_str_equal (kind, kinds[i].name))
      return kinds[i].type;
  return CRV_NAVIGATION_MESSAGE_INVALID;
}

#define NAVIGATION_EVENT_NAME "application/x-crv-navigation"

/* Matched exactly against the "event" field, so a name changed here has to change in the
   constructors below as well. */
static const struct {
  CrvNavigationEventType type;
  const gchar *name;
} event_kinds[] = {
  { CRV_NAVIGATION_EVENT_KEY_PRESS, "key-press" },
  { CRV_NAVIGATION_EVENT_KEY_RELEASE, "key-release" },
  { CRV_NAVIGATION_EVENT_MOUSE_BUTTON_PRESS, "mouse-button-press" },
  { CRV_NAVIGATION_EVENT_MOUSE_BUTTON_RELEASE, "mouse-button-release" },
  { CRV_NAVIGATION_EVENT_MOUSE_MOVE, "mouse-move" },
};

/* Only the event's structure goes into the message. The event itself is not released here and
   stays with the caller. */
CrvMessage *
crv_navigation_message_new_event (CrvObject *src, CrvEvent *event)
{
  g_return_val_if_fail (event != NULL, NULL);
  CrvStructure *s = crv_structure_new (NAVIGATION_MESSAGE_NAME, "type", G_TYPE_STRING, "event",
      "event", CRV_TYPE_STRUCTURE, crv_event_get_structure (event), NULL);
  return crv_message_new_element (src, s);
}

/* On success the caller receives a new event of its own. After any refused message the event is
   NULL, because it is cleared before the checks. */
gboolean
crv_navigation_message_parse_event (CrvMessage *message, CrvEvent **event)
{
  g_return_val_if_fail (event != NULL, FALSE);
  *event = NULL;
  if (crv_navigation_message_get_type (message) != CRV_NAVIGATION_MESSAGE_EVENT)
    return FALSE;
  const GValue *value = crv_structure_get_value (crv_message_get_structure (message), "event");
  /* The type is tested before the value is read as a structure, since a message put together
     elsewhere may hold something else under that name. */
  const CrvStructure *s = value != NULL && G_VALUE_HOLDS (value, CRV_TYPE_STRUCTURE)
      ? crv_value_get_structure (value) : NULL;
  /* The nested structure belongs to the message, so the new event below gets a copy and can
     outlive it. */
  if (s == NULL || !crv_structure_has_name (s, NAVIGATION_EVENT_NAME))
    return FALSE;
  *event = crv_event_new_custom (CRV_EVENT_CUSTOM_UPSTREAM, crv_structure_copy (s));
  return TRUE;
}

/* The fields follow as name, type and value, ended by NULL. Each value must have the C type its
   GType calls for, as the compiler cannot check it: a gdouble for G_TYPE_DOUBLE, so a bare 0 would
   be wrong there. */
static CrvEvent *
event_new (const gchar *kind, const gchar *first_field, ...)
{
  va_list args;
  CrvStructure *s = crv_structure_new (NAVIGATION_EVENT_NAME, "event", G_TYPE_STRING, kind, NULL);

  va_start (args, first_field);
  crv_structure_set_valist (s, first_field, args);
  va_end (args);
  return crv_event_new_custom (CRV_EVENT_CUSTOM_UPSTREAM, s);
}

CrvEvent *
crv_navigation_event_new_key_press (const gchar *key)
{
  return event_new ("key-press", "key", G_TYPE_STRING, key, NULL);
}

CrvEvent *
crv_navigation_event_new_key_release (const gchar *key)
{
  return event_new ("key-release", "key", G_TYPE_STRING, key, NULL);
}

CrvEvent *
crv_navigation_event_new_mouse_button_press (gint button, gdouble x, gdouble y)
{
  /* These field names are the ones crv_navigation_event_parse_mouse_button_event looks for. */
  return event_new ("mouse-button-press", "button", G_TYPE_INT, button, "pointer_x", G_TYPE_DOUBLE, x,
      "pointer_y", G_TYPE_DOUBLE, y, NULL);
}

CrvNavigationEventType
crv_navigation_event_get_type (CrvEvent *event)
{
  g_return_val_if_fail (event != NULL, CRV_NAVIGATION_EVENT_INVALID);
  const CrvStructure *s = crv_event_get_structure (event);
  if (s == NULL || !crv_structure_has_name (s, NAVIGATION_EVENT_NAME))
    return CRV_NAVIGATION_EVENT_INVALID;
  const gchar *kind = crv_structure_get_string (s, "event");
  for (guint i = 0; kind && i < G_N_ELEMENTS (event_kinds); i++)
    if (g_str_equal (kind, event_kinds[i].name))
      return event_kinds[i].type;
  return CRV_NAVIGATION_EVENT_INVALID;
}

/* The key text belongs to the event and must not be freed. For an event of another kind key is
   left alone; for a key event without a name it is set to NULL and the result is FALSE. */
gboolean
crv_navigation_event_parse_key_event (CrvEvent *event, const gchar **key)
{
  CrvNavigationEventType type = crv_navigation_event_get_type (event);
  if (type != CRV_NAVIGATION_EVENT_KEY_PRESS && type != CRV_NAVIGATION_EVENT_KEY_RELEASE)
    return FALSE;
  const gchar *name = crv_structure_get_string (crv_event_get_structure (event), "key");
  if (key != NULL)
    *key = name;
  return name != NULL;
}

gboolean
crv_navigation_event_parse_mouse_button_event (CrvEvent *event, gint *button, gdouble *x, gdouble *y)
{
  CrvNavigationEventType type = crv_navigation_event_get_type (event);
  if (type != CRV_NAVIGATION_EVENT_MOUSE_BUTTON_PRESS && type != CRV_NAVIGATION_EVENT_MOUSE_BUTTON_RELEASE)
    return FALSE;
  const CrvStructure *s = crv_event_get_structure (event);
  gint number = 0;
  gdouble px = 0, py = 0;
  /* Only the button decides the result. A missing coordinate reads as 0: with button 1, pointer_x
     10 and no pointer_y the call succeeds with y = 0. */
  gboolean ok = crv_structure_get_int (s, "button", &number);
  crv_structure_get_double (s, "pointer_x", &px);
  crv_structure_get_double (s, "pointer_y", &py);
  /* Each output may be NULL when the caller does not need it. */
  if (button != NULL)
    *button = number;
  if (x != NULL)
    *x = px;
  if (y != NULL)
    *y = py;
  return ok;
}
