/* Test plugin "inspectfields", kept out of the registry of the other
 * inspector suites: caps fields that hold caps or a structure, and a flags
 * value that names no entry. */
#include <corvane/corvane.h>

/* Offers one element, "capsfields", that exists for its class data alone: it sets up no streaming
   and keeps no state in its instances. Registering the element in plugin_init creates its GType,
   and class_init later attaches the pad template and the read-only property. The flags type behind
   that property is registered while class_init runs. Reading the property goes to
   fields_get_property, which answers from the property's own spec. */
static GType
inspect_fields_flags_get_type (void)
{
  static gsize type;
  /* GObject keeps a pointer to this table instead of copying it, so it has to stay static. The
     zeroed entry ends the list. */
  static const GFlagsValue values[] = {
    { 1, "FIELDS_FLAG_ONE", "one" },
    { 4, "FIELDS_FLAG_FOUR", "four" },
    { 0, NULL, NULL }
  };

  /* A type name can be registered once per process. One thread gets in here while others wait
     until g_once_init_leave stores the non-zero type. */
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("InspectFieldsFlags", values));
  return type;
}

typedef struct { CrvElement parent; } InspectCapsFields;
typedef struct { CrvElementClass parent_class; } InspectCapsFieldsClass;
G_DEFINE_TYPE (InspectCapsFields, inspect_caps_fields, CRV_TYPE_ELEMENT)

static CrvStaticPadTemplate fields_sink = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("application/x-crv-fields, "
        "inner=(CrvStructure)\"inner, depth=(int)2, label=(string)deep;\", "
        "choices=(CrvUniqueList){ (CrvCaps)\"audio/x-raw, rate=(int)48000\", (CrvCaps)\"audio/x-alaw\" }"));

static void
fields_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  (void) object;
  (void) prop_id;
  /* With no field behind the property, the default in the spec, 0, is the value handed back. */
  g_value_set_flags (value, G_PARAM_SPEC_FLAGS (pspec)->default_value);
}

static void
inspect_caps_fields_class_init (InspectCapsFieldsClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);

  /* Has to come before the install below, since GObject refuses a readable property on a class
     without get_property. */
  gobject_class->get_property = fields_get_property;
  /* no entry has the value 0 */
  g_object_class_install_property (gobject_class, 1, g_param_spec_flags ("no-flags", "No flags",
      "A flags value that names no entry", inspect_fields_flags_get_type (), 0,
      G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  crv_element_class_add_static_pad_template (element_class, &fields_sink);
  crv_element_class_set_static_metadata (element_class, "Caps fields", "Testing/Sink",
      "Caps fields that hold caps or a structure", "Inspector tests");
}

static void inspect_caps_fields_init (InspectCapsFields *self) { (void) self; }

static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "capsfields", 0, inspect_caps_fields_get_type ());
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "inspectfields", "Caps fields for the inspector's tests",
    plugin_init, "2.0.1", "BSD", "inspect-tests", "Inspector tests", "https://example.invalid/inspect", NULL)
