/* Device providers at run time. Announcements go out under one recursive
 * lock per provider, so every listener sees them in the order the devices
 * list changed; the class's stop runs outside it, as a monitoring thread
 * may be waiting for it. */
#include "crv-private.h"
#include "crvdevice-private.h"

/* Keeps one run record per device provider: its listeners, how often it was started and the names
   it hides. The first attach starts the provider, through the class's start or by adding what its
   probe finds; the last detach stops it and empties the devices list. A device change edits that
   list under the object lock and then tells the listeners, with the announce lock held across
   both. A class may delay the outcome of its start with start_later and give it with
   start_complete. Where both locks are needed, the announce lock comes first. */
typedef struct {
  const CrvDeviceListenerFuncs *funcs; /* NULL: a plain crv_device_provider_start */
  gpointer data;
  gboolean reported;
} Listener;

/* Stored as qdata on the provider and freed with it. The announce lock guards listeners, starts,
   running and pending; hidden is guarded by the provider's object lock. */
typedef struct {
  GRecMutex announce;
  GList *listeners;
  guint starts;
  /* Set as soon as the class's start returns TRUE, so it is also TRUE while pending is set. */
  gboolean running;
  gboolean pending; /* the class's start goes on */
  GPtrArray *hidden;
} ProviderRun;

static void
provider_run_free (gpointer data)
{
  ProviderRun *run = data;
  g_list_free_full (run->listeners, g_free);
  g_ptr_array_unref (run->hidden);
  g_rec_mutex_clear (&run->announce);
  g_free (run);
}

/* Makes the record on first use. Lookup and creation share one object lock, so two threads get the
   same record; the caller must not hold that lock. */
static ProviderRun *
provider_run (CrvDeviceProvider *provider)
{
  static GQuark quark;
  if (!quark)
    quark = g_quark_from_static_string ("crv-device-provider-run");
  CRV_OBJECT_LOCK (provider);
  ProviderRun *run = g_object_get_qdata (G_OBJECT (provider), quark);
  if (!run) {
    run = g_new0 (ProviderRun, 1);
    g_rec_mutex_init (&run->announce);
    run->hidden = g_ptr_array_new_with_free_func (g_free);
    g_object_set_qdata_full (G_OBJECT (provider), quark, run, provider_run_free);
  }
  CRV_OBJECT_UNLOCK (provider);
  return run;
}

static void
tell (CrvDeviceProvider *provider, Listener *listener, CrvMessage *message)
{
  if (listener->funcs && listener->funcs->message)
    listener->funcs->message (listener->data, provider, message);
}

/* With the announce lock held; takes over the message and drops it after the last listener. */
static void
announce (CrvDeviceProvider *provider, ProviderRun *run, CrvMessage *message)
{
  for (GList *l = run->listeners; l; l = l->next)
    tell (provider, l->data, message);
  crv_message_unref (message);
}

/* With the announce lock: tells every listener not told yet how the start went. */
static void
report_started (CrvDeviceProvider *provider, ProviderRun *run, gboolean success)
{
  for (GList *l = run->listeners; l; l = l->next) {
    Listener *listener = l->data;
    if (listener->reported)
      continue;
    /* Set before the callback, so that a call coming back here through the recursive lock does not
       tell this listener twice. */
    listener->reported = TRUE;
    if (listener->funcs && listener->funcs->started)
      listener->funcs->started (listener->data, provider, success);
  }
}

/* With the announce lock held, for the first start. */
static gboolean
start_first (CrvDeviceProvider *provider, ProviderRun *run)
{
  CrvDeviceProviderClass *klass = CRV_DEVICE_PROVIDER_GET_CLASS (provider);
  if (klass->start) {
    /* The class may call start_later within its start; cleared first, the flag afterwards speaks
       for this start alone. */
    run->pending = FALSE;
    if (!klass->start (provider)) {
      run->pending = FALSE;
      return FALSE;
    }
  } else if (klass->probe) {
    GList *found = klass->probe (provider);
    for (GList *l = found; l; l = l->next)
      crv_device_provider_device_add (provider, l->data);
    g_list_free (found);
  }
  run->running = TRUE;
  /* If start_complete already ran within the class's start, the listeners have been told, and
     their reported flags make this call pass over them. */
  if (!run->pending)
    report_started (provider, run, TRUE);
  return TRUE;
}

gboolean
_crv_device_provider_attach (CrvDeviceProvider *provider, const CrvDeviceListenerFuncs *funcs, gpointer data)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER (provider), FALSE);
  ProviderRun *run = provider_run (provider);
  Listener *listener = g_new0 (Listener, 1);
  listener->funcs = funcs;
  listener->data = data;

  g_rec_mutex_lock (&run->announce);
  /* Added before the start, so that devices the class adds during it reach this listener. */
  run->listeners = g_list_append (run->listeners, listener);
  if (run->starts == 0) {
    if (!start_first (provider, run)) {
      run->listeners = g_list_remove (run->listeners, listener);
      g_free (listener);
      g_rec_mutex_unlock (&run->announce);
      return FALSE;
    }
  } else {
    CRV_OBJECT_LOCK (provider);
    /* A late listener gets the present devices as added messages. The announce lock, held since
       the append, keeps other threads from changing the list, so no device is missed or told
       twice. */
    GList *present = g_list_copy_deep (provider->devices, (GCopyFunc) g_object_ref, NULL);
    CRV_OBJECT_UNLOCK (provider);
    for (GList *l = present; l; l = l->next) {
      CrvMessage *message = crv_message_new_device_added (CRV_OBJECT (provider), l->data);
      tell (provider, listener, message);
      crv_message_unref (message);
    }
    g_list_free_full (present, g_object_unref);
    /* While the start goes on, start_complete tells this listener along with the others. */
    if (!run->pending) {
      listener->reported = TRUE;
      if (funcs && funcs->started)
        funcs->started (data, provider, TRUE);
    }
  }
  run->starts++;
  g_rec_mutex_unlock (&run->announce);
  return TRUE;
}

void
_crv_device_provider_detach (CrvDeviceProvider *provider, gpointer data)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER (provider));
  ProviderRun *run = provider_run (provider);
  gboolean last = FALSE;

  g_rec_mutex_lock (&run->announce);
  for (GList *l = run->listeners; l; l = l->next) {
    Listener *listener = l->data;
    if (listener->data == data) {
      run->listeners = g_list_delete_link (run->listeners, l);
      g_free (listener);
      /* Plain starts all have NULL data, so any of them can be the one removed. After two starts,
         the first stop takes starts from 2 to 1 and the provider runs on; the second reaches 0. */
      last = --run->starts == 0;
      break;
    }
  }
  gboolean was_running = last && run->running;
  if (last) {
    run->running = FALSE;
    run->pending = FALSE;
  }
  g_rec_mutex_unlock (&run->announce);
  if (!last)
    return;

  CrvDeviceProviderClass *klass = CRV_DEVICE_PROVIDER_GET_CLASS (provider);
  /* A provider that was only probed has nothing to stop. */
  if (was_running && klass->start && klass->stop)
    klass->stop (provider);
  CRV_OBJECT_LOCK (provider);
  /* Taken after the class's stop, so that devices added while stopping go too. They are released
     outside the lock, and no removed messages are sent. */
  GList *devices = provider->devices;
  provider->devices = NULL;
  CRV_OBJECT_UNLOCK (provider);
  g_list_free_full (devices, g_object_unref);
}

gboolean
crv_device_provider_start (CrvDeviceProvider *provider)
{
  return _crv_device_provider_attach (provider, NULL, NULL);
}

void
crv_device_provider_stop (CrvDeviceProvider *provider)
{
  _crv_device_provider_detach (provider, NULL);
}

gboolean
crv_device_provider_is_started (CrvDeviceProvider *provider)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER (provider), FALSE);
  ProviderRun *run = provider_run (provider);
  g_rec_mutex_lock (&run->announce);
  gboolean running = run->running;
  g_rec_mutex_unlock (&run->announce);
  return running;
}

/* For a class to call during its start, which must then still return TRUE. An earlier call is
   lost, as start_first clears the flag. */
void
crv_device_provider_start_later (CrvDeviceProvider *provider)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER (provider));
  ProviderRun *run = provider_run (provider);
  g_rec_mutex_lock (&run->announce);
  run->pending = TRUE;
  g_rec_mutex_unlock (&run->announce);
}

/* Without a pending start this does nothing, so a second call or one after the last detach has no
   effect. */
void
crv_device_provider_start_complete (CrvDeviceProvider *provider, gboolean success)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER (provider));
  ProviderRun *run = provider_run (provider);
  g_rec_mutex_lock (&run->announce);
  if (run->pending) {
    run->pending = FALSE;
    report_started (provider, run, success);
  }
  g_rec_mutex_unlock (&run->announce);
}

/* The caller owns the list and a reference to each device in it, whether it comes from the running
   provider's list or from a fresh probe. The probe's result is not stored here. */
GList *
crv_device_provider_get_devices (CrvDeviceProvider *provider)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER (provider), NULL);
  ProviderRun *run = provider_run (provider);
  g_rec_mutex_lock (&run->announce);
  gboolean running = run->running;
  GList *devices = NULL;
  if (running) {
    CRV_OBJECT_LOCK (provider);
    devices = g_list_copy_deep (provider->devices, (GCopyFunc) g_object_ref, NULL);
    CRV_OBJECT_UNLOCK (provider);
  }
  g_rec_mutex_unlock (&run->announce);
  if (running)
    return devices;

  CrvDeviceProviderClass *klass = CRV_DEVICE_PROVIDER_GET_CLASS (provider);
  devices = klass->probe ? klass->probe (provider) : NULL;
  for (GList *l = devices; l; l = l->next)
    g_object_ref_sink (l->data);
  return devices;
}

void
crv_device_provider_device_add (CrvDeviceProvider *provider, CrvDevice *device)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER (provider) && CRV_IS_DEVICE (device));
  ProviderRun *run = provider_run (provider);
  g_rec_mutex_lock (&run->announce);
  CRV_OBJECT_LOCK (provider);
  /* This is the list's reference: a floating device is sunk, any other gains one. */
  provider->devices = g_list_append (provider->devices, g_object_ref_sink (device));
  CRV_OBJECT_UNLOCK (provider);
  announce (provider, run, crv_message_new_device_added (CRV_OBJECT (provider), device));
  g_rec_mutex_unlock (&run->announce);
}

void
crv_device_provider_device_remove (CrvDeviceProvider *provider, CrvDevice *device)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER (provider) && CRV_IS_DEVICE (device));
  ProviderRun *run = provider_run (provider);
  g_rec_mutex_lock (&run->announce);
  CRV_OBJECT_LOCK (provider);
  GList *link = g_list_find (provider->devices, device);
  if (link)
    provider->devices = g_list_delete_link (provider->devices, link);
  CRV_OBJECT_UNLOCK (provider);
  if (link) {
    announce (provider, run, crv_message_new_device_removed (CRV_OBJECT (provider), device));
    /* The list's reference, kept until the message is out. */
    g_object_unref (device);
  }
  g_rec_mutex_unlock (&run->announce);
}

/* The new device takes the old one's place, so the list keeps its order. The old one's reference
   is dropped after the message. */
void
crv_device_provider_device_changed (CrvDeviceProvider *provider, CrvDevice *device, CrvDevice *changed_device)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER (provider) && CRV_IS_DEVICE (device) && CRV_IS_DEVICE (changed_device));
  ProviderRun *run = provider_run (provider);
  g_rec_mutex_lock (&run->announce);
  CRV_OBJECT_LOCK (provider);
  GList *link = g_list_find (provider->devices, changed_device);
  if (link)
    link->data = g_object_ref_sink (device);
  CRV_OBJECT_UNLOCK (provider);
  if (link) {
    announce (provider, run, crv_message_new_device_changed (CRV_OBJECT (provider), device, changed_device));
    g_object_unref (changed_device);
  } else {
    g_warning ("%s: changed device %p is not one of its devices", CRV_OBJECT_NAME (provider), changed_device);
  }
  g_rec_mutex_unlock (&run->announce);
}

/* A name is held once, so one unhide undoes any number of hides. */
void
crv_device_provider_hide_provider (CrvDeviceProvider *provider, const gchar *name)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER (provider) && name);
  ProviderRun *run = provider_run (provider);
  CRV_OBJECT_LOCK (provider);
  if (!g_ptr_array_find_with_equal_func (run->hidden, name, g_str_equal, NULL))
    g_ptr_array_add (run->hidden, g_strdup (name));
  CRV_OBJECT_UNLOCK (provider);
}

void
crv_device_provider_unhide_provider (CrvDeviceProvider *provider, const gchar *name)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER (provider) && name);
  ProviderRun *run = provider_run (provider);
  guint index;
  CRV_OBJECT_LOCK (provider);
  if (g_ptr_array_find_with_equal_func (run->hidden, name, g_str_equal, &index))
    g_ptr_array_remove_index (run->hidden, index);
  CRV_OBJECT_UNLOCK (provider);
}

/* The spare zeroed slot ends the array with NULL, as g_strfreev needs; with nothing hidden it is
   the only slot. */
gchar **
crv_device_provider_get_hidden_providers (CrvDeviceProvider *provider)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER (provider), NULL);
  ProviderRun *run = provider_run (provider);
  CRV_OBJECT_LOCK (provider);
  gchar **names = g_new0 (gchar *, run->hidden->len + 1);
  for (guint i = 0; i < run->hidden->len; i++)
    names[i] = g_strdup (g_ptr_array_index (run->hidden, i));
  CRV_OBJECT_UNLOCK (provider);
  return names;
}
