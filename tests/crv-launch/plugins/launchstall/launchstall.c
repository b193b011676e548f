/* Test plugin "launchstall": an element without pads whose way down from
 * PAUSED takes as long as its "stall" property says, so that the tests can
 * reach the launcher while its teardown hangs. */
#include <corvane/corvane.h>

/* Delays one state change on purpose: the sleep happens in change_state, in the thread that asked
   for the change, before the parent class does its part. The length comes from stall_ms, which the
   property functions write and read without a lock. Set the property before the element leaves
   PAUSED, as a value set during the sleep does not alter that sleep. */
typedef struct { CrvElement parent; guint stall_ms; } LaunchStall;
typedef struct { CrvElementClass parent_class; } LaunchStallClass;
G_DEFINE_TYPE (LaunchStall, launch_stall, CRV_TYPE_ELEMENT)

enum { PROP_0, PROP_STALL };

static CrvStateChangeResult
stall_change_state (CrvElement *element, CrvStateChange transition)
{
  /* g_usleep counts microseconds, so a stall of 250 sleeps for 250000. The cast comes before the
     multiplication so that, where gulong has 64 bits, values above 4294967 ms do not wrap in
     32-bit arithmetic. */
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY)
    g_usleep ((gulong) ((LaunchStall *) element)->stall_ms * 1000);
  /* The parent handles all transitions, the delayed one included, and its result is returned as it
     is. */
  return CRV_ELEMENT_CLASS (launch_stall_parent_class)->change_state (element, transition);
}

static void
stall_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  if (prop_id == PROP_STALL)
    ((LaunchStall *) object)->stall_ms = g_value_get_uint (value);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
}

static void
stall_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  if (prop_id == PROP_STALL)
    g_value_set_uint (value, ((LaunchStall *) object)->stall_ms);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
}

static void
launch_stall_class_init (LaunchStallClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);

  gobject_class->set_property = stall_set_property;
  gobject_class->get_property = stall_get_property;
  /* With the default of 0 the element goes down without a delay. */
  g_object_class_install_property (gobject_class, PROP_STALL, g_param_spec_uint ("stall", "Stall",
      "Milliseconds that going down from PAUSED takes", 0, G_MAXUINT, 0,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  element_class->change_state = stall_change_state;
  crv_element_class_set_static_metadata (element_class, "Stalling teardown", "Testing",
      "Takes its time going down from PAUSED", "Launcher tests");
}

/* GObject zero-fills new instances, so stall_ms already equals the property's default of 0. */
static void launch_stall_init (LaunchStall *self) { (void) self; }

static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "stall", 0, launch_stall_get_type ());
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "launchstall", "A slow teardown for the launcher's tests",
    plugin_init, "1.0.0", "BSD", "launch-tests", "Launcher tests", "https://example.invalid/launch", NULL)
