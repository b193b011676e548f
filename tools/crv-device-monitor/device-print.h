/* The device blocks of crv-device-monitor-1.0. */
#pragma once

#include <corvane/corvane.h>

/* "found" or "modified": name, class, caps, properties and launch hint. */
void device_print (CrvDevice *device, gboolean modified);
