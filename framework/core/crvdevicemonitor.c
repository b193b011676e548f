/* CrvDeviceMonitor: the providers' messages arrive on their threads and
 * are filtered here before they go onto the monitor's bus. */
#include "crv-private.h"
#include "crvdevice-private.h"

#include <corvane/crvdevicemonitor.h>

/* Starts the device providers that the filters ask for, passes their matching device messages to a
   bus, and lists devices and providers on request. Start picks providers by class and attaches the
   monitor to each as a listener; from then on messages come in through the callbacks and are
   checked against the filters of that moment. A counter of outstanding provider starts decides
   when the single started message goes out. Filters, flags and counter are read and written under
   the object lock, which is let go before calls into providers or the bus. Stop detaches the
   listener, and dispose runs it for a monitor still started. */
typedef struct {
  /* Numbered from 1 upwards, as 0 is what add_filter returns for a bad monitor. */
  guint id;
  /* NULL when the filter doesn't limit classes. The whole string is matched against factories, the
     split form below against devices. */
  gchar *classes;
  gchar **classesv;
  /* NULL when caps don't matter to this filter. */
  CrvCaps *caps;
} Filter;

struct _CrvDeviceMonitorPrivate {
  CrvBus *bus;
  GPtrArray *filters;
  guint last_filter_id;
  gboolean show_all;
  gboolean started;
  gboolean starting;    /* start runs: the started message waits for its end */
  GPtrArray *providers; /* the ones attached */
  guint pending;        /* attached providers whose start is not over */
  /* Set when an attached provider reports failure, and turned into the success value of the
     started message. A provider refused at attach doesn't set it. */
  gboolean late_failure;
  gboolean announced;   /* the started message is out */
};

G_DEFINE_TYPE_WITH_PRIVATE (CrvDeviceMonitor, crv_device_monitor, CRV_TYPE_OBJECT)

static void
filter_free (gpointer data)
{
  Filter *filter = data;
  g_free (filter->classes);
  g_strfreev (filter->classesv);
  if (filter->caps)
    crv_caps_unref (filter->caps);
  g_free (filter);
}

/* Stops first, since attached providers hold a bare pointer to this monitor and their callbacks
   still use the bus. Dispose can run more than once; by then started is FALSE and the bus pointer
   is NULL. */
static void
crv_device_monitor_dispose (GObject *object)
{
  CrvDeviceMonitor *monitor = CRV_DEVICE_MONITOR (object);
  if (monitor->priv->started)
    crv_device_monitor_stop (monitor);
  g_clear_object (&monitor->priv->bus);
  G_OBJECT_CLASS (crv_device_monitor_parent_class)->dispose (object);
}

/* The arrays live on until here because stop, called from dispose, still swaps the provider array. */
static void
crv_device_monitor_finalize (GObject *object)
{
  CrvDeviceMonitorPrivate *priv = CRV_DEVICE_MONITOR (object)->priv;
  g_ptr_array_unref (priv->filters);
  g_ptr_array_unref (priv->providers);
  G_OBJECT_CLASS (crv_device_monitor_parent_class)->finalize (object);
}

static void
crv_device_monitor_class_init (CrvDeviceMonitorClass *klass)
{
  G_OBJECT_CLASS (klass)->dispose = crv_device_monitor_dispose;
  G_OBJECT_CLASS (klass)->finalize = crv_device_monitor_finalize;
}

static void
crv_device_monitor_init (CrvDeviceMonitor *monitor)
{
  monitor->priv = crv_device_monitor_get_instance_private (monitor);
  monitor->priv->bus = crv_bus_new ();
  monitor->priv->filters = g_ptr_array_new_with_free_func (filter_free);
  /* The array owns one reference per provider, so whatever is added must bring its own. */
  monitor->priv->providers = g_ptr_array_new_with_free_func (g_object_unref);
}

/* Sinks the floating reference, so the caller holds a normal one. */
CrvDeviceMonitor *
crv_device_monitor_new (void)
{
  return g_object_ref_sink (g_object_new (CRV_TYPE_DEVICE_MONITOR, NULL));
}

CrvBus *
crv_device_monitor_get_bus (CrvDeviceMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_DEVICE_MONITOR (monitor), NULL);
  return g_object_ref (monitor->priv->bus);
}

/* Missing or empty classes become NULL, which matches each class, and NULL caps put no limit on
   caps. Device checks see a new filter at once, but providers are chosen only at start, so a
   running monitor doesn't start more of them for it. */
guint
crv_device_monitor_add_filter (CrvDeviceMonitor *monitor, const gchar *classes, CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_DEVICE_MONITOR (monitor), 0);
  Filter *filter = g_new0 (Filter, 1);
  filter->classes = g_strdup (classes && *classes ? classes : NULL);
  filter->classesv = filter->classes ? g_strsplit (filter->classes, "/", -1) : NULL;
  filter->caps = caps ? crv_caps_ref (caps) : NULL;
  CRV_OBJECT_LOCK (monitor);
  filter->id = ++monitor->priv->last_filter_id;
  g_ptr_array_add (monitor->priv->filters, filter);
  CRV_OBJECT_UNLOCK (monitor);
  return filter->id;
}

/* Ids are unique, so the search ends at the first hit. The array's free function releases the
   filter, and this happens under the lock because device_matches walks the same array. FALSE when
   no filter has the id. */
gboolean
crv_device_monitor_remove_filter (CrvDeviceMonitor *monitor, guint filter_id)
{
  g_return_val_if_fail (CRV_IS_DEVICE_MONITOR (monitor), FALSE);
  gboolean found = FALSE;
  CRV_OBJECT_LOCK (monitor);
  for (guint i = 0; i < monitor->priv->filters->len && !found; i++) {
    Filter *filter = g_ptr_array_index (monitor->priv->filters, i);
    if (filter->id == filter_id) {
      g_ptr_array_remove_index (monitor->priv->filters, i);
      found = TRUE;
    }
  }
  CRV_OBJECT_UNLOCK (monitor);
  return found;
}

/* Read when the provider list is put together, so a change doesn't affect the providers of a
   monitor already started. */
void
crv_device_monitor_set_show_all_devices (CrvDeviceMonitor *monitor, gboolean show_all)
{
  g_return_if_fail (CRV_IS_DEVICE_MONITOR (monitor));
  CRV_OBJECT_LOCK (monitor);
  monitor->priv->show_all = show_all;
  CRV_OBJECT_UNLOCK (monitor);
}

gboolean
crv_device_monitor_get_show_all_devices (CrvDeviceMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_DEVICE_MONITOR (monitor), FALSE);
  CRV_OBJECT_LOCK (monitor);
  gboolean show_all = monitor->priv->show_all;
  CRV_OBJECT_UNLOCK (monitor);
  return show_all;
}

/* With the object lock. */
static gboolean
device_matches (CrvDeviceMonitor *monitor, CrvDevice *device)
{
  GPtrArray *filters = monitor->priv->filters;
  /* No filter at all means that every device passes. */
  if (filters->len == 0)
    return TRUE;
  for (guint i = 0; i < filters->len; i++) {
    Filter *filter = g_ptr_array_index (filters, i);
    /* Filters are alternatives, while the conditions within one add up. With the filters
       "Audio/Source" and "Video", a device of class "Source/Audio" passes by the first and one of
       class "Video/Sink" by the second. */
    if (!crv_device_has_classesv (device, filter->classesv))
      continue;
    if (!filter->caps)
      return TRUE;
    CrvCaps *caps = crv_device_get_caps (device);
    /* A device without caps can't meet a filter that asks for some. */
    gboolean meets = caps && crv_caps_can_intersect (caps, filter->caps);
    if (caps)
      crv_caps_unref (caps);
    if (meets)
      return TRUE;
  }
  return FALSE;
}

/* Only added, removed and changed messages go on; other types are dropped. A changed message is
   judged by its "device" field alone. */
static void
on_provider_message (gpointer data, CrvDeviceProvider *provider, CrvMessage *message)
{
  CrvDeviceMonitor *monitor = data;
  CrvDevice *device = NULL;
  (void) provider;
  switch (CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_DEVICE_ADDED:
      crv_message_parse_device_added (message, &device);
      break;
    case CRV_MESSAGE_DEVICE_REMOVED:
      crv_message_parse_device_removed (message, &device);
      break;
    case CRV_MESSAGE_DEVICE_CHANGED:
      crv_message_parse_device_changed (message, &device, NULL);
      break;
    default:
      return;
  }
  CRV_OBJECT_LOCK (monitor);
  gboolean matches = device && device_matches (monitor, device);
  /* The reference keeps the bus alive for the post, which happens after unlocking so that whoever
     handles the message can call the monitor. */
  CrvBus *bus = g_object_ref (monitor->priv->bus);
  CRV_OBJECT_UNLOCK (monitor);
  if (matches)
    crv_bus_post (bus, crv_message_ref (message));
  g_object_unref (bus);
  g_clear_object (&device);
}

/* With the object lock: the started message goes out once, when the start
 * call is over and every provider has reported. */
static CrvMessage *
take_started_message (CrvDeviceMonitor *monitor)
{
  CrvDeviceMonitorPrivate *priv = monitor->priv;
  /* Both the end of start and each provider report come through here, and whichever completes the
     conditions gets the message. Setting announced under the same lock keeps a second caller from
     getting it too. */
  if (priv->announced || priv->starting || !priv->started || priv->pending > 0)
    return NULL;
  priv->announced = TRUE;
  return crv_message_new_device_monitor_started (CRV_OBJECT (monitor), !priv->late_failure);
}

/* Called after each state change that may complete the start; it mostly finds nothing to post
   while providers are outstanding. */
static void
post_started_message (CrvDeviceMonitor *monitor)
{
  CRV_OBJECT_LOCK (monitor);
  CrvMessage *message = take_started_message (monitor);
  CrvBus *bus = g_object_ref (monitor->priv->bus);
  CRV_OBJECT_UNLOCK (monitor);
  if (message)
    crv_bus_post (bus, message);
  g_object_unref (bus);
}

static void
on_provider_started (gpointer data, CrvDeviceProvider *provider, gboolean success)
{
  CrvDeviceMonitor *monitor = data;
  if (!success)
    CRV_WARNING_OBJECT (monitor, "provider %s failed to start", CRV_OBJECT_NAME (provider));
  CRV_OBJECT_LOCK (monitor);
  /* Stop sets the counter to 0, so a report arriving after it must not take the unsigned value
     below zero. */
  if (monitor->priv->pending > 0)
    monitor->priv->pending--;
  if (!success)
    monitor->priv->late_failure = TRUE;
  CRV_OBJECT_UNLOCK (monitor);
  post_started_message (monitor);
}

/* Shared by all monitors; the monitor itself travels as the data pointer, which is also what
   detach is given to identify the listener. */
static const CrvDeviceListenerFuncs listener_funcs = { on_provider_message, on_provider_started };

/* One matching filter is enough. Caps play no part here, so a filter with caps but no classes asks
   for every factory, and its caps are tested per device later. */
static gboolean
factory_wanted (CrvDeviceProviderFactory *factory, GPtrArray *filters)
{
  if (filters->len == 0)
    return TRUE;
  for (guint i = 0; i < filters->len; i++) {
    Filter *filter = g_ptr_array_index (filters, i);
    if (crv_device_provider_factory_has_classes (factory, filter->classes))
      return TRUE;
  }
  return FALSE;
}

/* Compares against the names of the whole candidate list, hidden ones included: if A hides B and B
   hides C, both B and C are dropped. */
static gboolean
is_hidden (CrvDeviceProvider *provider, GPtrArray *providers)
{
  for (guint i = 0; i < providers->len; i++) {
    CrvDeviceProvider *other = g_ptr_array_index (providers, i);
    if (other == provider)
      continue;
    gchar **hidden = crv_device_provider_get_hidden_providers (other);
    gboolean found = g_strv_contains ((const gchar *const *) hidden, CRV_OBJECT_NAME (provider));
    g_strfreev (hidden);
    if (found)
      return TRUE;
  }
  return FALSE;
}

/* The providers the filters ask for, highest rank first, without those
 * that another one hides unless every device is wanted. */
static GPtrArray *
wanted_providers (CrvDeviceMonitor *monitor)
{
  GPtrArray *wanted = g_ptr_array_new_with_free_func (g_object_unref);
  GList *factories = crv_device_provider_factory_list_get_device_providers (CRV_RANK_NONE);
  CRV_OBJECT_LOCK (monitor);
  gboolean show_all = monitor->priv->show_all;
  for (GList *l = factories; l; l = l->next) {
    if (!factory_wanted (l->data, monitor->priv->filters))
      continue;
    /* The lock is let go while the factory may create its provider. The filters can change in that
       gap, and the next round reads them afresh. */
    CRV_OBJECT_UNLOCK (monitor);
    CrvDeviceProvider *provider = crv_device_provider_factory_get (l->data);
    CRV_OBJECT_LOCK (monitor);
    if (provider)
      g_ptr_array_add (wanted, provider);
  }
  CRV_OBJECT_UNLOCK (monitor);
  crv_plugin_feature_list_free (factories);
  if (show_all)
    return wanted;

  /* A second list is needed because is_hidden has to see all candidates; removing from the first
     while walking it would change later answers. */
  GPtrArray *shown = g_ptr_array_new_with_free_func (g_object_unref);
  for (guint i = 0; i < wanted->len; i++) {
    CrvDeviceProvider *provider = g_ptr_array_index (wanted, i);
    if (!is_hidden (provider, wanted))
      g_ptr_array_add (shown, g_object_ref (provider));
  }
  g_ptr_array_unref (wanted);
  return shown;
}

gboolean
crv_device_monitor_start (CrvDeviceMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_DEVICE_MONITOR (monitor), FALSE);
  CrvDeviceMonitorPrivate *priv = monitor->priv;

  CRV_OBJECT_LOCK (monitor);
  /* Covers a start still running in another thread too, as the lock is not held during the work
     below. */
  if (priv->started || priv->starting) {
    CRV_OBJECT_UNLOCK (monitor);
    return FALSE;
  }
  priv->starting = TRUE;
  priv->late_failure = FALSE;
  priv->announced = FALSE;
  CRV_OBJECT_UNLOCK (monitor);

  GPtrArray *wanted = wanted_providers (monitor);
  CRV_OBJECT_LOCK (monitor);
  /* Set to the full number before the first attach, because a provider already running reports
     from within that call. */
  priv->pending = wanted->len;
  CRV_OBJECT_UNLOCK (monitor);

  for (guint i = 0; i < wanted->len; i++) {
    CrvDeviceProvider *provider = g_ptr_array_index (wanted, i);
    /* The monitor is passed without a reference, so it has to be detached before it goes away. */
    if (_crv_device_provider_attach (provider, &listener_funcs, monitor)) {
      g_ptr_array_add (priv->providers, g_object_ref (provider));
    } else {
      CRV_WARNING_OBJECT (monitor, "provider %s refused to start", CRV_OBJECT_NAME (provider));
      CRV_OBJECT_LOCK (monitor);
      /* A refused provider won't report, so its share is taken off here. With three wanted and one
         refused, the counter drops from 3 to 2 and the two reports bring it to 0. */
      priv->pending--;
      CRV_OBJECT_UNLOCK (monitor);
    }
  }
  /* Start fails only if providers were wanted and each one refused. With none wanted it succeeds,
     and the started message follows straight away. */
  gboolean none = wanted->len > 0 && priv->providers->len == 0;
  g_ptr_array_unref (wanted);

  CRV_OBJECT_LOCK (monitor);
  /* Both flags change under one lock, so a report sees either the start still running or its final
     result. */
  priv->starting = FALSE;
  priv->started = !none;
  CRV_OBJECT_UNLOCK (monitor);
  if (none)
    return FALSE;
  post_started_message (monitor);
  return TRUE;
}

/* The provider array is exchanged under the lock, so a reader that took a reference to the old one
   can finish with it. Calling this on a stopped monitor detaches nothing. */
void
crv_device_monitor_stop (CrvDeviceMonitor *monitor)
{
  g_return_if_fail (CRV_IS_DEVICE_MONITOR (monitor));
  CrvDeviceMonitorPrivate *priv = monitor->priv;
  CRV_OBJECT_LOCK (monitor);
  gboolean started = priv->started;
  priv->started = FALSE;
  priv->pending = 0;
  GPtrArray *providers = priv->providers;
  priv->providers = g_ptr_array_new_with_free_func (g_object_unref);
  CRV_OBJECT_UNLOCK (monitor);
  if (started)
    for (guint i = 0; i < providers->len; i++)
      _crv_device_provider_detach (g_ptr_array_index (providers, i), monitor);
  g_ptr_array_unref (providers);
}

/* A started monitor asks its attached providers, a stopped one those the filters would choose now.
   The caller owns the list and a reference to each device. */
GList *
crv_device_monitor_get_devices (CrvDeviceMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_DEVICE_MONITOR (monitor), NULL);
  CRV_OBJECT_LOCK (monitor);
  gboolean started = monitor->priv->started;
  /* The reference keeps the array usable even if stop replaces it meanwhile. */
  GPtrArray *providers = started ? g_ptr_array_ref (monitor->priv->providers) : NULL;
  CRV_OBJECT_UNLOCK (monitor);
  if (!providers)
    providers = wanted_providers (monitor);

  GList *devices = NULL;
  for (guint i = 0; i < providers->len; i++) {
    GList *found = crv_device_provider_get_devices (g_ptr_array_index (providers, i));
    for (GList *l = found; l; l = l->next) {
      /* Locked per device, so the lock is not held during the call into the provider. */
      CRV_OBJECT_LOCK (monitor);
      gboolean matches = device_matches (monitor, l->data);
      CRV_OBJECT_UNLOCK (monitor);
      if (matches)
        devices = g_list_prepend (devices, g_object_ref (l->data));
    }
    g_list_free_full (found, g_object_unref);
  }
  g_ptr_array_unref (providers);
  /* Prepending is cheap but reverses the order; this restores that of the providers and their
     devices. */
  return g_list_reverse (devices);
}

/* Names come from the attached providers, or from the ones that would be chosen when stopped. The
   caller frees the array with g_strfreev. */
gchar **
crv_device_monitor_get_providers (CrvDeviceMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_DEVICE_MONITOR (monitor), NULL);
  CRV_OBJECT_LOCK (monitor);
  GPtrArray *providers = monitor->priv->started ? g_ptr_array_ref (monitor->priv->providers) : NULL;
  CRV_OBJECT_UNLOCK (monitor);
  if (!providers)
    providers = wanted_providers (monitor);
  /* The extra zeroed slot is the NULL that ends the array. */
  gchar **names = g_new0 (gchar *, providers->len + 1);
  for (guint i = 0; i < providers->len; i++)
    names[i] = g_strdup (CRV_OBJECT_NAME (g_ptr_array_index (providers, i)));
  g_ptr_array_unref (providers);
  return names;
}

CrvMessage *
crv_message_new_device_monitor_started (CrvObject *src, gboolean success)
{
  return crv_message_new_custom (CRV_MESSAGE_DEVICE_MONITOR_STARTED, src,
      crv_structure_new ("CrvMessageDeviceMonitorStarted", "success", G_TYPE_BOOLEAN, success, NULL));
}

void
crv_message_parse_device_monitor_started (CrvMessage *message, gboolean *success)
{
  g_return_if_fail (message && CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_DEVICE_MONITOR_STARTED);
  /* A message without the field reads as failure. A NULL target is allowed. */
  if (success && !crv_structure_get_boolean (crv_message_get_structure (message), "success", success))
    *success = FALSE;
}
