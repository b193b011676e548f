/* The running side of device providers: the devices they hold, starting
 * and stopping their monitoring, and the providers one hides. */
#pragma once

#include <corvane/crvdeviceprovider.h>
#include <corvane/crvdevice.h>

G_BEGIN_DECLS

/* The devices present, with new references: the running list once started,
 * else what the class's probe finds. Free with g_list_free_full (l, crv_object_unref). */
GList *crv_device_provider_get_devices (CrvDeviceProvider *provider);
/* Starts monitoring (counted; the class's start runs for the first one).
 * A provider without a start method probes once and counts as started. */
gboolean crv_device_provider_start (CrvDeviceProvider *provider);
void crv_device_provider_stop (CrvDeviceProvider *provider);
gboolean crv_device_provider_is_started (CrvDeviceProvider *provider);

/* For the class's start: the start goes on after start returns TRUE and
 * ends with crv_device_provider_start_complete, from any thread, once the
 * devices present have been added. */
void crv_device_provider_start_later (CrvDeviceProvider *provider);
void crv_device_provider_start_complete (CrvDeviceProvider *provider, gboolean success);

/* Announce to whoever monitors the provider. device_add sinks a floating
 * device; changed replaces changed_device by device. */
void crv_device_provider_device_add (CrvDeviceProvider *provider, CrvDevice *device);
void crv_device_provider_device_remove (CrvDeviceProvider *provider, CrvDevice *device);
void crv_device_provider_device_changed (CrvDeviceProvider *provider, CrvDevice *device,
    CrvDevice *changed_device);

/* Names of providers whose devices this one already shows; a monitor
 * leaves them out unless it shows all devices. */
void crv_device_provider_hide_provider (CrvDeviceProvider *provider, const gchar *name);
void crv_device_provider_unhide_provider (CrvDeviceProvider *provider, const gchar *name);
/* A new vector (empty when none); free with g_strfreev. */
gchar **crv_device_provider_get_hidden_providers (CrvDeviceProvider *provider);

G_END_DECLS
