/* Navigation: input of a video window (keys, pointer) travelling as
 * element messages named "CrvNavigationMessage" with a "type" field. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

typedef enum {
  CRV_NAVIGATION_MESSAGE_INVALID = 0,
  CRV_NAVIGATION_MESSAGE_MOUSE_OVER = 1,
  CRV_NAVIGATION_MESSAGE_COMMANDS_CHANGED = 2,
  CRV_NAVIGATION_MESSAGE_ANGLES_CHANGED = 3,
  CRV_NAVIGATION_MESSAGE_EVENT = 4
} CrvNavigationMessageType;

/* INVALID for a message that is not a navigation message. */
CrvNavigationMessageType crv_navigation_message_get_type (CrvMessage *message);
/* An event message carrying a copy of the navigation event. */
CrvMessage *crv_navigation_message_new_event (CrvObject *src, CrvEvent *event);
/* FALSE unless an event message; *event is a new event otherwise. */
gboolean crv_navigation_message_parse_event (CrvMessage *message, CrvEvent **event);

/* Navigation events travel upstream from the window, as custom upstream
 * events of a structure named "application/x-crv-navigation" whose "event"
 * field names the kind; keys by "key", buttons by "button", "pointer_x",
 * "pointer_y". */
typedef enum {
  CRV_NAVIGATION_EVENT_INVALID = 0,
  CRV_NAVIGATION_EVENT_KEY_PRESS = 1,
  CRV_NAVIGATION_EVENT_KEY_RELEASE = 2,
  CRV_NAVIGATION_EVENT_MOUSE_BUTTON_PRESS = 3,
  CRV_NAVIGATION_EVENT_MOUSE_BUTTON_RELEASE = 4,
  CRV_NAVIGATION_EVENT_MOUSE_MOVE = 5
} CrvNavigationEventType;

CrvEvent *crv_navigation_event_new_key_press (const gchar *key);
CrvEvent *crv_navigation_event_new_key_release (const gchar *key);
CrvEvent *crv_navigation_event_new_mouse_button_press (gint button, gdouble x, gdouble y);
CrvNavigationEventType crv_navigation_event_get_type (CrvEvent *event);
/* The key name stays owned by the event. */
gboolean crv_navigation_event_parse_key_event (CrvEvent *event, const gchar **key);
gboolean crv_navigation_event_parse_mouse_button_event (CrvEvent *event, gint *button, gdouble *x, gdouble *y);

G_END_DECLS
