/* How a device monitor listens to the providers it starts. */
#pragma once

#include <corvane/crvdeviceprovider-run.h>

typedef struct {
  /* Every device message of the provider, in announcement order. */
  void (*message) (gpointer data, CrvDeviceProvider *provider, CrvMessage *message);
  /* Once per attach: the provider's start is over. */
  void (*started) (gpointer data, CrvDeviceProvider *provider, gboolean success);
} CrvDeviceListenerFuncs;

/* Starts the provider for the listener: a provider already running has its
 * present devices announced to this listener and reports at once. FALSE:
 * refused at once (nothing is reported and the listener is not kept). */
gboolean _crv_device_provider_attach (CrvDeviceProvider *provider, const CrvDeviceListenerFuncs *funcs,
    gpointer data);
void _crv_device_provider_detach (CrvDeviceProvider *provider, gpointer data);
