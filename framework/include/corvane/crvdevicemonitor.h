/* CrvDeviceMonitor: starts the device providers that its filters ask for
 * and posts their devices on a bus of its own. After a successful start
 * it posts one device-added message per present device that matches, then
 * one device-monitor-started message; later additions, changes and
 * removals follow as they come. */
#pragma once

#include <corvane/crvdevice.h>
#include <corvane/crvbus.h>

G_BEGIN_DECLS

#define CRV_TYPE_DEVICE_MONITOR (crv_device_monitor_get_type ())
#define CRV_DEVICE_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DEVICE_MONITOR, CrvDeviceMonitor))
#define CRV_IS_DEVICE_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DEVICE_MONITOR))

typedef struct _CrvDeviceMonitor CrvDeviceMonitor;
typedef struct _CrvDeviceMonitorClass CrvDeviceMonitorClass;
typedef struct _CrvDeviceMonitorPrivate CrvDeviceMonitorPrivate;

struct _CrvDeviceMonitor {
  CrvObject parent;
  /*< private >*/
  CrvDeviceMonitorPrivate *priv;
  gpointer _crv_reserved[4];
};

struct _CrvDeviceMonitorClass {
  CrvObjectClass parent_class;
  gpointer _crv_reserved[4];
};

GType crv_device_monitor_get_type (void);

/* A new monitor, not floating. */
CrvDeviceMonitor *crv_device_monitor_new (void);
/* A new reference. */
CrvBus *crv_device_monitor_get_bus (CrvDeviceMonitor *monitor);
/* classes: "/"-separated words a device must all have (NULL or "": any);
 * caps: what its caps must meet (NULL: any). A device matches when it
 * matches one filter; a monitor without filters takes every device.
 * Returns the filter's id (never 0). */
guint crv_device_monitor_add_filter (CrvDeviceMonitor *monitor, const gchar *classes, CrvCaps *caps);
gboolean crv_device_monitor_remove_filter (CrvDeviceMonitor *monitor, guint filter_id);
/* With TRUE, providers hidden by others are started too. */
void crv_device_monitor_set_show_all_devices (CrvDeviceMonitor *monitor, gboolean show_all);
gboolean crv_device_monitor_get_show_all_devices (CrvDeviceMonitor *monitor);
/* FALSE when no provider could be started (or it runs already). */
gboolean crv_device_monitor_start (CrvDeviceMonitor *monitor);
void crv_device_monitor_stop (CrvDeviceMonitor *monitor);
/* The matching devices now present, new references. */
GList *crv_device_monitor_get_devices (CrvDeviceMonitor *monitor);
/* Names of the providers the monitor runs (or would run); g_strfreev. */
gchar **crv_device_monitor_get_providers (CrvDeviceMonitor *monitor);

/* success: FALSE when a provider's start failed after the monitor started it. */
CrvMessage *crv_message_new_device_monitor_started (CrvObject *src, gboolean success);
void crv_message_parse_device_monitor_started (CrvMessage *message, gboolean *success);

G_END_DECLS
