/* Test plugin "inspectplain": what the stand-in's own test plugins leave
 * out for the inspector: a plugin outside the documented modules, pad
 * templates with pad types of their own, every element flag, and ranks at
 * a tie and below zero. */
#include <corvane/corvane.h>

/* A pad type with a property of its own. */
typedef struct { CrvPad parent; guint weight; } InspectWeightedPad;
typedef struct { CrvPadClass parent_class; } InspectWeightedPadClass;
/* The macro supplies inspect_weighted_pad_get_type, which registers the type on its first call.
   The pad template of the element further down passes that type on. */
G_DEFINE_TYPE (InspectWeightedPad, inspect_weighted_pad, CRV_TYPE_PAD)

static void
weighted_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  (void) prop_id;
  (void) pspec;
  ((InspectWeightedPad *) object)->weight = g_value_get_uint (value);
}

static void
inspect_weighted_pad_class_init (InspectWeightedPadClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  /* Set before the install, because GObject rejects a writable property while the class has no
     set_property. The property is write-only, so no getter is needed. */
  gobject_class->set_property = weighted_set_property;
  g_object_class_install_property (gobject_class, 1, g_param_spec_uint ("weight", "Weight",
      "How much the pad counts", 1, 16, 8, G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS));
}

/* GObject does not apply the default of a plain property to a new object, so the 8 of the param
   spec is repeated here. Change both together. */
static void inspect_weighted_pad_init (InspectWeightedPad *self) { self->weight = 8; }

/* A pad type that adds nothing. */
typedef struct { CrvPad parent; } InspectBarePad;
typedef struct { CrvPadClass parent_class; } InspectBarePadClass;
G_DEFINE_TYPE (InspectBarePad, inspect_bare_pad, CRV_TYPE_PAD)
static void inspect_bare_pad_class_init (InspectBarePadClass *klass) { (void) klass; }
static void inspect_bare_pad_init (InspectBarePad *self) { (void) self; }

/* Adds no fields; what sets the element apart is the templates from class_init and the flags from
   its instance init. */
typedef struct { CrvElement parent; } InspectPadTyped;
typedef struct { CrvElementClass parent_class; } InspectPadTypedClass;
G_DEFINE_TYPE (InspectPadTyped, inspect_pad_typed, CRV_TYPE_ELEMENT)

static CrvStaticPadTemplate weighted_src = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("text/x-crv-test, lines=(int)[ 1, 10 ]"));
/* A request template with no caps, in contrast to the always-present source template with a range
   above it. */
static CrvStaticPadTemplate bare_sink = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_REQUEST,
    CRV_STATIC_CAPS_NONE);

static void
inspect_pad_typed_class_init (InspectPadTypedClass *klass)
{
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);

  /* The get_type calls register the pad types in time for the templates to carry them. The
     element's init makes no pad from either template. */
  crv_element_class_add_static_pad_template_with_gtype (element_class, &weighted_src,
      inspect_weighted_pad_get_type ());
  crv_element_class_add_static_pad_template_with_gtype (element_class, &bare_sink, inspect_bare_pad_get_type ());
  crv_element_class_set_static_metadata (element_class, "Pad typed", "Testing/Filter",
      "Pad templates with pad types of their own", "Inspector tests");
}

static void
inspect_pad_typed_init (InspectPadTyped *self)
{
  /* These flags belong to the instance and not to the class, so an inspector has to create an
     element before it can see them. */
  CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_LOCKED_STATE | CRV_ELEMENT_FLAG_SINK | CRV_ELEMENT_FLAG_SOURCE
      | CRV_ELEMENT_FLAG_INDEXABLE);
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  /* One type goes in under two names, and the && skips "lowest" when "padtyped" fails. G_MAXUINT
     is the way to a rank below zero: its 32 set bits, read as a signed int, are -1. */
  return crv_element_register (plugin, "padtyped", 96, inspect_pad_typed_get_type ())
      && crv_element_register (plugin, "lowest", G_MAXUINT, inspect_pad_typed_get_type ());
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "inspectplain", "A plain plugin for the inspector's tests",
    plugin_init, "2.0.1", "BSD", "inspect-tests", "Inspector tests", "https://example.invalid/inspect", NULL)
