/* Element monitors: mark decoders and give every pad (also those added
 * later) a pad monitor. */
#include "validate-monitor-private.h"

#include <string.h>

/* On setup the monitor first notes whether its element is a decoder, then creates monitors for the
   pads it already has and listens for later ones. Both kinds of pad go through monitor_pad. */
G_DEFINE_TYPE (CrvValidateElementMonitor, crv_validate_element_monitor, CRV_TYPE_VALIDATE_MONITOR)

static void
monitor_pad (CrvValidateElementMonitor *monitor, CrvPad *pad)
{
  CrvValidateMonitor *base = CRV_VALIDATE_MONITOR (monitor);
  CrvValidateMonitor *pad_monitor = crv_validate_monitor_factory_create (CRV_OBJECT (pad), base->runner, base);
  /* Drops only the reference returned to this call, and accepts NULL when no monitor was made. */
  g_clear_object (&pad_monitor);
}

static void
on_pad_added (CrvElement *element, CrvPad *pad, gpointer data)
{
  (void) element;
  monitor_pad (data, pad);
}

void
_crv_validate_element_monitor_watch_pads (CrvValidateElementMonitor *monitor)
{
  CrvElement *element = _crv_validate_monitor_get_element (CRV_VALIDATE_MONITOR (monitor));
  if (element == NULL)
    return;
  CRV_OBJECT_LOCK (element);
  /* The pad list may change once the lock is released, so the loop works on a copy that holds a
     reference to each pad. Monitors are then created without holding the element's lock. */
  GList *pads = g_list_copy_deep (element->pads, (GCopyFunc) crv_object_ref, NULL);
  CRV_OBJECT_UNLOCK (element);
  for (GList *l = pads; l; l = l->next)
    monitor_pad (monitor, l->data);
  g_list_free_full (pads, crv_object_unref);
  /* Tied to the monitor's lifetime: GObject disconnects the handler when the monitor is finalized. */
  monitor->pad_added_id = g_signal_connect_object (element, "pad-added", G_CALLBACK (on_pad_added), monitor, 0);
  crv_object_unref (element);
}

static void
element_monitor_setup (CrvValidateMonitor *base)
{
  CrvValidateElementMonitor *monitor = CRV_VALIDATE_ELEMENT_MONITOR (base);
  CrvElement *element = _crv_validate_monitor_get_element (base);
  if (element == NULL)
    return;
  const gchar *klass = crv_element_class_get_metadata (CRV_ELEMENT_GET_CLASS (element), CRV_ELEMENT_METADATA_KLASS);
  /* A substring test, so a class such as "Codec/Decoder/Video" matches; missing metadata gives
     FALSE. */
  monitor->is_decoder = klass && strstr (klass, "Decoder") != NULL;
  crv_object_unref (element);
  /* Must follow the decoder test, so that is_decoder is already set when pad monitors are created. */
  _crv_validate_element_monitor_watch_pads (monitor);
}

static void
crv_validate_element_monitor_class_init (CrvValidateElementMonitorClass *klass)
{
  ((CrvValidateMonitorClass *) klass)->setup = element_monitor_setup;
}

static void
crv_validate_element_monitor_init (CrvValidateElementMonitor *monitor)
{
  (void) monitor;
}

gboolean
crv_validate_element_monitor_is_decoder (CrvValidateElementMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_ELEMENT_MONITOR (monitor), FALSE);
  return monitor->is_decoder;
}
