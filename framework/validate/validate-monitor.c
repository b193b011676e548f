/* The monitor base class: a reporter watching one object, its verbosity
 * and the factory that picks the monitor kind for an object. */
#include "validate-monitor-private.h"
#include "validate-media-descriptor-private.h"

#include <stdarg.h>

/* Ties a monitor to a watched bin, element or pad and answers, for that place in the tree, what to
   print, which media descriptor applies and which pipeline is on top. The factory hands back the
   monitor an object already carries or builds one: it links runner and parent, names the reporter,
   attaches to the target, then calls the class's setup hook. The target owns the monitor through
   its datum while the monitor holds the target weakly, so the two form no reference cycle. Parents
   are held by reference, which lets the lookups climb to the top monitor. */
enum { PROP_0, PROP_HANDLES_STATES, PROP_VERBOSITY, N_PROPS };
static GParamSpec *properties[N_PROPS];

/* GObject keeps a pointer to this table once the type is registered, so it has to stay static. The
   entry with NULL names ends it. */
static const GFlagsValue verbosity_values[] = {
  { CRV_VALIDATE_VERBOSITY_NONE, "CRV_VALIDATE_VERBOSITY_NONE", "none" },
  { CRV_VALIDATE_VERBOSITY_POSITION, "CRV_VALIDATE_VERBOSITY_POSITION", "position" },
  { CRV_VALIDATE_VERBOSITY_MESSAGES, "CRV_VALIDATE_VERBOSITY_MESSAGES", "messages" },
  { CRV_VALIDATE_VERBOSITY_PROPS_CHANGES, "CRV_VALIDATE_VERBOSITY_PROPS_CHANGES", "props-changes" },
  { CRV_VALIDATE_VERBOSITY_NEW_ELEMENTS, "CRV_VALIDATE_VERBOSITY_NEW_ELEMENTS", "new-elements" },
  { CRV_VALIDATE_VERBOSITY_ALL, "CRV_VALIDATE_VERBOSITY_ALL", "all" },
  { 0, NULL, NULL }
};

GType
crv_validate_verbosity_flags_get_type (void)
{
  static gsize type;
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("CrvValidateVerbosityFlags", verbosity_values));
  return type;
}

/* Climbs to the monitor without a parent and returns its target with a new reference for the
   caller. The result is NULL when that target is gone or is not a pipeline, as when a lone bin is
   watched. */
static CrvElement *
monitor_get_pipeline (CrvValidateReporter *reporter)
{
  CrvValidateMonitor *top = CRV_VALIDATE_MONITOR (reporter);
  while (top->parent_monitor)
    top = top->parent_monitor;
  CrvElement *element = _crv_validate_monitor_get_element (top);
  if (element && !CRV_IS_PIPELINE (element))
    g_clear_pointer (&element, crv_object_unref);
  return element;
}

static void
reporter_init (CrvValidateReporterInterface *iface)
{
  iface->get_pipeline = monitor_get_pipeline;
}

G_DEFINE_TYPE_WITH_CODE (CrvValidateMonitor, crv_validate_monitor, CRV_TYPE_OBJECT,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_VALIDATE_REPORTER, reporter_init))

static void
monitor_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvValidateMonitor *monitor = CRV_VALIDATE_MONITOR (object);
  switch (prop_id) {
    case PROP_HANDLES_STATES: {
      CrvValidateMonitorClass *klass = CRV_VALIDATE_MONITOR_GET_CLASS (monitor);
      /* A class that leaves the hook unset reads as FALSE. */
      g_value_set_boolean (value, klass->handles_states ? klass->handles_states (monitor) : FALSE);
      break;
    }
    case PROP_VERBOSITY:
      g_value_set_flags (value, monitor->verbosity);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
monitor_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvValidateMonitor *monitor = CRV_VALIDATE_MONITOR (object);
  switch (prop_id) {
    case PROP_VERBOSITY:
      monitor->verbosity = g_value_get_flags (value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
monitor_finalize (GObject *object)
{
  CrvValidateMonitor *monitor = CRV_VALIDATE_MONITOR (object);
  /* GObject tracks the weak reference by its address inside this struct, so it must be cleared
     before the memory goes. */
  g_weak_ref_clear (&monitor->target);
  g_clear_object (&monitor->parent_monitor);
  g_clear_object (&monitor->runner);
  G_OBJECT_CLASS (crv_validate_monitor_parent_class)->finalize (object);
}

static void
crv_validate_monitor_class_init (CrvValidateMonitorClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->get_property = monitor_get_property;
  object_class->set_property = monitor_set_property;
  object_class->finalize = monitor_finalize;
  properties[PROP_HANDLES_STATES] = g_param_spec_boolean ("handles-states", "Handles states",
      "TRUE while a scenario sets the pipeline's states", FALSE, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  properties[PROP_VERBOSITY] = g_param_spec_flags ("verbosity", "Verbosity", "What the monitor prints as it runs",
      CRV_TYPE_VALIDATE_VERBOSITY_FLAGS, CRV_VALIDATE_VERBOSITY_NONE,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (object_class, N_PROPS, properties);
}

static void
crv_validate_monitor_init (CrvValidateMonitor *monitor)
{
  g_weak_ref_init (&monitor->target, NULL);
  monitor->verbosity = CRV_VALIDATE_VERBOSITY_NONE;
}

/* Turns the weak reference into a strong one: the caller must unref the result, which is NULL once
   the target is gone. */
CrvObject *
crv_validate_monitor_get_target (CrvValidateMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_MONITOR (monitor), NULL);
  return g_weak_ref_get (&monitor->target);
}

CrvElement *
_crv_validate_monitor_get_element (CrvValidateMonitor *monitor)
{
  CrvObject *target = crv_validate_monitor_get_target (monitor);
  /* The reference just taken passes to the caller for an element and is dropped here for another
     target, such as a pad. */
  if (target && !CRV_IS_ELEMENT (target))
    g_clear_pointer (&target, crv_object_unref);
  return (CrvElement *) target;
}

void
crv_validate_monitor_set_media_descriptor (CrvValidateMonitor *monitor, gpointer media_descriptor)
{
  g_return_if_fail (CRV_IS_VALIDATE_MONITOR (monitor));
  g_return_if_fail (media_descriptor == NULL || CRV_IS_VALIDATE_MEDIA_DESCRIPTOR (media_descriptor));
  /* NULL removes only this monitor's own descriptor; lookups then go on to its parents. */
  monitor->media_descriptor = media_descriptor;
  if (media_descriptor)
    _crv_validate_media_descriptor_watch (monitor, media_descriptor);
}

gpointer
crv_validate_monitor_get_media_descriptor (CrvValidateMonitor *monitor)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_MONITOR (monitor), NULL);
  /* The nearest descriptor wins: one set on an element's monitor hides the pipeline's for that
     element and its pads. */
  for (CrvValidateMonitor *m = monitor; m; m = m->parent_monitor)
    if (m->media_descriptor)
      return m->media_descriptor;
  return NULL;
}

/* Children print as the top monitor's verbosity says. */
CrvValidateVerbosityFlags
_crv_validate_monitor_get_verbosity (CrvValidateMonitor *monitor)
{
  CrvValidateMonitor *top = monitor;
  while (top->parent_monitor)
    top = top->parent_monitor;
  /* A verbosity set on a child is stored and can be read back, but plays no part here. */
  return top->verbosity;
}

void
_crv_validate_monitor_print (CrvValidateMonitor *monitor, CrvValidateVerbosityFlags flag, const gchar *format, ...)
{
  /* One shared bit is enough to print. The test comes before the formatting, so silenced messages
     build no string. */
  if (!(_crv_validate_monitor_get_verbosity (monitor) & flag))
    return;
  va_list args;
  va_start (args, format);
  gchar *text = g_strdup_vprintf (format, args);
  va_end (args);
  crv_validate_printf (NULL, "%s", text);
  g_free (text);
}

/* Each watched object carries its monitor, which lives as long as it. */
void
_crv_validate_monitor_attach (CrvValidateMonitor *monitor, CrvObject *target)
{
  g_weak_ref_set (&monitor->target, target);
  /* The datum takes a reference of its own, apart from the creator's, and gives it up when the
     target is destroyed. */
  g_object_set_data_full (G_OBJECT (target), CRV_VALIDATE_MONITOR_DATUM, g_object_ref (monitor), g_object_unref);
}

CrvValidateMonitor *
crv_validate_monitor_factory_create (CrvObject *target, CrvValidateRunner *runner, CrvValidateMonitor *parent)
{
  g_return_val_if_fail (CRV_IS_OBJECT (target), NULL);
  /* An object watched already keeps its first monitor: the runner and parent passed now are
     ignored and setup does not run again. Either way the caller owns a reference to what is
     returned. */
  CrvValidateMonitor *known = g_object_get_data (G_OBJECT (target), CRV_VALIDATE_MONITOR_DATUM);
  if (known)
    return g_object_ref (known);
  /* The order matters: a bin is an element too, so testing for elements first would give it the
     plain element monitor. */
  GType type = CRV_IS_BIN (target) ? CRV_TYPE_VALIDATE_BIN_MONITOR
      : CRV_IS_ELEMENT (target) ? CRV_TYPE_VALIDATE_ELEMENT_MONITOR
      : CRV_IS_PAD (target) ? CRV_TYPE_VALIDATE_PAD_MONITOR : G_TYPE_INVALID;
  if (type == G_TYPE_INVALID) {
    CRV_WARNING_OBJECT (target, "nothing monitors a %s", G_OBJECT_TYPE_NAME (target));
    return NULL;
  }
  CrvValidateMonitor *monitor = g_object_new (type, NULL);
  g_object_ref_sink (monitor);
  monitor->runner = runner ? g_object_ref (runner) : NULL;
  monitor->parent_monitor = parent ? g_object_ref (parent) : NULL;
  if (parent)
    monitor->verbosity = parent->verbosity;
  crv_validate_reporter_set_runner (CRV_VALIDATE_REPORTER (monitor), runner);
  /* Pads of different elements often share a name such as "src", so a pad reports under its path. */
  gchar *name = CRV_IS_PAD (target) ? crv_object_get_path_string (target) : g_strdup (CRV_OBJECT_NAME (target));
  crv_validate_reporter_set_name (CRV_VALIDATE_REPORTER (monitor), name);
  g_free (name);
  _crv_validate_monitor_attach (monitor, target);
  /* The hook may need the target, and may start reports from other threads, so runner, name and
     target are set before it runs. */
  CrvValidateMonitorClass *klass = CRV_VALIDATE_MONITOR_GET_CLASS (monitor);
  if (klass->setup)
    klass->setup (monitor);
  return monitor;
}
