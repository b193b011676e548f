/* Bin monitors: a monitor for every child, also those added later; on a
 * top-level pipeline also the bus checks and the scenario context. */
#include "validate-monitor-private.h"

#include <string.h>

/* When a bin monitor is set up it creates monitors for the children present and then for each one
   that is added. Only a pipeline without a parent is also watched as a whole: its bus messages
   become reports, its property changes can be printed and a scenario may be attached. A message
   passes through on_sync_message for printing and reporting while it is being posted, and through
   on_queued_message for the scenario once it is queued. Dispose undoes the bus connections before
   it lets go of the scenario. */
G_DEFINE_TYPE (CrvValidateBinMonitor, crv_validate_bin_monitor, CRV_TYPE_VALIDATE_ELEMENT_MONITOR)

static void
monitor_child (CrvValidateBinMonitor *monitor, CrvElement *child)
{
  CrvValidateMonitor *base = CRV_VALIDATE_MONITOR (monitor);
  /* A child that already carries a monitor is not announced a second time. */
  if (g_object_get_data (G_OBJECT (child), CRV_VALIDATE_MONITOR_DATUM) == NULL)
    _crv_validate_monitor_print (base, CRV_VALIDATE_VERBOSITY_NEW_ELEMENTS, "(element-added) %s added to %s\n",
        CRV_OBJECT_NAME (child), crv_validate_reporter_get_name (CRV_VALIDATE_REPORTER (monitor)));
  CrvValidateMonitor *child_monitor = crv_validate_monitor_factory_create (CRV_OBJECT (child), base->runner, base);
  /* Nothing here needs the reference that the factory returned. */
  g_clear_object (&child_monitor);
}

static void
on_element_added (CrvBin *bin, CrvElement *child, gpointer data)
{
  (void) bin;
  /* The signal passes the monitor as user data, so later children take the same way as those found
     at setup. */
  monitor_child (data, child);
}

/* The monitor that reports what a message's source did: the source's own
 * when it has one, else the pipeline's. */
static CrvValidateReporter *
reporter_of (CrvValidateBinMonitor *monitor, CrvMessage *message)
{
  CrvObject *src = CRV_MESSAGE_SRC (message);
  /* A message may have no source; the bin's own monitor then reports it. */
  gpointer found = src ? g_object_get_data (G_OBJECT (src), CRV_VALIDATE_MONITOR_DATUM) : NULL;
  return CRV_VALIDATE_REPORTER (found ? found : monitor);
}

/* Turns errors, warnings and missing plugins into reports; other messages leave without one. */
static void
report_bus_message (CrvValidateBinMonitor *monitor, CrvMessage *message)
{
  CrvObject *src = CRV_MESSAGE_SRC (message);
  /* Made up front for all cases and freed at the end, also when the message turns out to need no
     report. */
  gchar *path = src ? crv_object_get_path_string (src) : g_strdup ("(NULL)");
  GError *error = NULL;
  gchar *debug = NULL;
  switch (CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_ERROR:
      crv_message_parse_error (message, &error, &debug);
      crv_validate_report (reporter_of (monitor, message), CRV_VALIDATE_ISSUE_ERROR_ON_BUS,
          "Got error: %s from %s -- Debug message: %s", error ? error->message : "(NULL)", path,
          debug ? debug : "(NULL)");
      break;
    case CRV_MESSAGE_WARNING:
      crv_message_parse_warning (message, &error, &debug);
      crv_validate_report (reporter_of (monitor, message), CRV_VALIDATE_ISSUE_WARNING_ON_BUS,
          "Got warning: %s from %s -- Debug message: %s", error ? error->message : "(NULL)", path,
          debug ? debug : "(NULL)");
      break;
    case CRV_MESSAGE_ELEMENT:
      /* Element messages carry all sorts of content, so the structure's name decides. */
      if (crv_message_has_name (message, "missing-plugin")) {
        const CrvStructure *s = crv_message_get_structure (message);
        const gchar *name = crv_structure_get_string (s, "name");
        const gchar *type = crv_structure_get_string (s, "type");
        /* Both fields may be absent: without them the text reads "Missing a plugin: (unnamed)". */
        crv_validate_report (reporter_of (monitor, message), CRV_VALIDATE_ISSUE_MISSING_PLUGIN,
            "Missing %s plugin: %s (from %s)", type ? type : "a", name ? name : "(unnamed)", path);
      }
      break;
    default:
      break;
  }
  /* The one cleanup for all cases; what a case did not fill in is still NULL, which these calls
     accept. */
  g_clear_error (&error);
  g_free (debug);
  g_free (path);
}

static void
on_sync_message (CrvBus *bus, CrvMessage *message, gpointer data)
{
  (void) bus;
  CrvValidateBinMonitor *monitor = data;
  CrvObject *src = CRV_MESSAGE_SRC (message);
  _crv_validate_monitor_print (CRV_VALIDATE_MONITOR (monitor), CRV_VALIDATE_VERBOSITY_MESSAGES,
      "(message) %s from %s\n", CRV_MESSAGE_TYPE_NAME (message), src ? CRV_OBJECT_NAME (src) : "(NULL)");
  /* Reporting happens here and not in the queued handler, so a message is reported even if the
     application never reads its bus. */
  report_bus_message (monitor, message);
}

/* The scenario answers messages once they are on the bus, so that what it
 * posts in turn (a request for NULL after an end of stream) comes after
 * them. */
static void
on_queued_message (CrvBus *bus, CrvMessage *message, gpointer data)
{
  (void) bus;
  CrvValidateBinMonitor *monitor = data;
  /* Connected only when a scenario exists, so there is no check for NULL. */
  _crv_validate_scenario_handle_message (monitor->scenario, message);
}

static void
on_deep_notify (CrvObject *object, CrvObject *origin, GParamSpec *pspec, gpointer data)
{
  (void) object;
  CrvValidateMonitor *monitor = data;
  /* Tested before the value is fetched, as properties can change often and reading them for
     nothing would be wasted work. A write-only property cannot be read at all. */
  if (!(_crv_validate_monitor_get_verbosity (monitor) & CRV_VALIDATE_VERBOSITY_PROPS_CHANGES)
      || !(pspec->flags & G_PARAM_READABLE))
    return;
  GValue value = G_VALUE_INIT;
  g_value_init (&value, pspec->value_type);
  g_object_get_property (G_OBJECT (origin), pspec->name, &value);
  /* Strings are printed as they are, without the quoting that serialising may add; a value without
     text shows as "(NULL)". */
  gchar *text = G_VALUE_HOLDS_STRING (&value) ? g_value_dup_string (&value) : crv_value_serialize (&value);
  gchar *path = crv_object_get_path_string (origin);
  _crv_validate_monitor_print (monitor, CRV_VALIDATE_VERBOSITY_PROPS_CHANGES, "(property change) %s.%s = %s\n",
      path, pspec->name, text ? text : "(NULL)");
  g_free (path);
  g_free (text);
  g_value_unset (&value);
}

/* Asked once, while the pipeline's monitor is set up, so a variable set later has no effect on it. */
static gboolean
scenario_wanted (void)
{
  return g_getenv ("CRV_VALIDATE_SCENARIO") != NULL || crv_validate_has_test_file ();
}

static void
watch_pipeline (CrvValidateBinMonitor *monitor, CrvElement *pipeline)
{
  CrvValidateMonitor *base = CRV_VALIDATE_MONITOR (monitor);
  monitor->bus = crv_element_get_bus (pipeline);
  if (monitor->bus) {
    /* Without this the bus would not emit "sync-message"; dispose makes the matching call to
       disable it. */
    crv_bus_enable_sync_message_emission (monitor->bus);
    monitor->sync_message_id = g_signal_connect (monitor->bus, "sync-message", G_CALLBACK (on_sync_message), monitor);
  }
  /* This connection ends with the monitor by itself, so no id is kept. Those on the bus are plain
     ones and have to be undone by hand. */
  g_signal_connect_object (pipeline, "deep-notify", G_CALLBACK (on_deep_notify), monitor, 0);
  if (scenario_wanted ())
    monitor->scenario = _crv_validate_scenario_new_for_pipeline (pipeline, base->runner);
  /* Without a scenario nobody would use the signal; the id then stays 0, which dispose checks. */
  if (monitor->bus && monitor->scenario)
    monitor->queued_message_id = g_signal_connect (monitor->bus, "message-queued", G_CALLBACK (on_queued_message),
        monitor);
}

/* The parent class sets up the element part first; the bin's children and, where it applies, the
   bus follow. */
static void
bin_monitor_setup (CrvValidateMonitor *base)
{
  CrvValidateBinMonitor *monitor = CRV_VALIDATE_BIN_MONITOR (base);
  ((CrvValidateMonitorClass *) crv_validate_bin_monitor_parent_class)->setup (base);
  /* Returns a reference, released at the end, or NULL when the element is already gone. */
  CrvElement *element = _crv_validate_monitor_get_element (base);
  if (element == NULL)
    return;
  CrvBin *bin = CRV_BIN (element);
  CRV_OBJECT_LOCK (bin);
  /* The lock is held only for the copy, as creating monitors under it could block on the same bin.
     Each child is referenced, so one removed meanwhile stays valid through the loop. */
  GList *children = g_list_copy_deep (bin->children, (GCopyFunc) crv_object_ref, NULL);
  CRV_OBJECT_UNLOCK (bin);
  for (GList *l = children; l; l = l->next)
    monitor_child (monitor, l->data);
  g_list_free_full (children, crv_object_unref);
  monitor->element_added_id = g_signal_connect_object (bin, "element-added", G_CALLBACK (on_element_added),
      monitor, 0);
  /* A pipeline nested in another bin is treated as an ordinary bin. The parent comes with a
     reference that has to be dropped. */
  CrvObject *parent = crv_object_get_parent (CRV_OBJECT (bin));
  if (parent == NULL && CRV_IS_PIPELINE (bin))
    watch_pipeline (monitor, element);
  g_clear_pointer (&parent, crv_object_unref);
  crv_object_unref (element);
}

/* False without a scenario; otherwise the scenario decides. */
static gboolean
bin_monitor_handles_states (CrvValidateMonitor *base)
{
  CrvValidateBinMonitor *monitor = CRV_VALIDATE_BIN_MONITOR (base);
  return monitor->scenario && crv_validate_scenario_handles_states (monitor->scenario);
}

/* GObject may call dispose more than once. The bus pointer is cleared, so the second call skips
   the disconnecting. */
static void
bin_monitor_dispose (GObject *object)
{
  CrvValidateBinMonitor *monitor = CRV_VALIDATE_BIN_MONITOR (object);
  if (monitor->bus) {
    g_signal_handler_disconnect (monitor->bus, monitor->sync_message_id);
    if (monitor->queued_message_id)
      g_signal_handler_disconnect (monitor->bus, monitor->queued_message_id);
    crv_bus_disable_sync_message_emission (monitor->bus);
    g_clear_pointer (&monitor->bus, crv_object_unref);
  }
  /* Comes after the handlers are disconnected, because on_queued_message uses the scenario without
     checking it. */
  g_clear_object (&monitor->scenario);
  G_OBJECT_CLASS (crv_validate_bin_monitor_parent_class)->dispose (object);
}

static void
crv_validate_bin_monitor_class_init (CrvValidateBinMonitorClass *klass)
{
  G_OBJECT_CLASS (klass)->dispose = bin_monitor_dispose;
  CrvValidateMonitorClass *monitor_class = (CrvValidateMonitorClass *) klass;
  /* These two override the base monitor's class functions; bin_monitor_setup calls the parent's
     version itself. */
  monitor_class->setup = bin_monitor_setup;
  monitor_class->handles_states = bin_monitor_handles_states;
}

static void
crv_validate_bin_monitor_init (CrvValidateBinMonitor *monitor)
{
  (void) monitor;
}

/* The caller owns the reference returned; NULL means that this bin has no scenario. */
CrvValidateScenario *
crv_validate_bin_monitor_get_scenario (CrvValidateBinMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_BIN_MONITOR (monitor), NULL);
  return monitor->scenario ? g_object_ref (monitor->scenario) : NULL;
}
