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

G_END_DECLS
