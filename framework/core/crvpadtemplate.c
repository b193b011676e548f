/* Pad templates and static pad templates. */
#include "crv-private.h"

/* Describes the pads an element can have, in a registered object type and in a plain static
   struct. The object constructors all end in crv_pad_template_new_with_gtype, which checks its
   arguments and stores them through construct-only properties, so these are fixed once
   g_object_new returns. For a static template the caps are fetched first and then handed to that
   same constructor. Documentation caps sit outside the properties, can be set later, and replace
   the real caps only in the getter for documentation. */
enum { PROP_0, PROP_NAME_TEMPLATE, PROP_DIRECTION, PROP_PRESENCE, PROP_CAPS, PROP_GTYPE, N_PROPS };
enum { PAD_CREATED, N_SIGNALS };
static guint signals[N_SIGNALS];

G_DEFINE_TYPE (CrvPadTemplate, crv_pad_template, CRV_TYPE_OBJECT)

static CrvStaticPadTemplate *
static_template_copy (CrvStaticPadTemplate *templ)
{
  return templ; /* static templates live as long as the program */
}

/* Nothing is freed because the copy function hands back the same pointer. Boxed values of this
   type share one struct, which must therefore outlive each value that refers to it. */
static void
static_template_free (CrvStaticPadTemplate *templ)
{
  (void) templ;
}

G_DEFINE_BOXED_TYPE (CrvStaticPadTemplate, crv_static_pad_template, static_template_copy, static_template_free)

static void
crv_pad_template_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvPadTemplate *templ = CRV_PAD_TEMPLATE (object);
  switch (prop_id) {
    case PROP_NAME_TEMPLATE:
      g_free (templ->name_template);
      templ->name_template = g_value_dup_string (value);
      break;
    case PROP_DIRECTION:
      templ->direction = g_value_get_enum (value);
      break;
    case PROP_PRESENCE:
      templ->presence = g_value_get_enum (value);
      break;
    case PROP_CAPS:
      /* g_value_get_boxed lends the caps without a reference, so it is crv_caps_replace that fills
         the field which finalize later unrefs. */
      crv_caps_replace (&templ->caps, g_value_get_boxed (value));
      break;
    case PROP_GTYPE:
      templ->gtype = g_value_get_gtype (value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_pad_template_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvPadTemplate *templ = CRV_PAD_TEMPLATE (object);
  switch (prop_id) {
    case PROP_NAME_TEMPLATE: g_value_set_string (value, templ->name_template); break;
    case PROP_DIRECTION: g_value_set_enum (value, templ->direction); break;
    case PROP_PRESENCE: g_value_set_enum (value, templ->presence); break;
    case PROP_CAPS: g_value_set_boxed (value, templ->caps); break;
    case PROP_GTYPE: g_value_set_gtype (value, templ->gtype); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_pad_template_finalize (GObject *object)
{
  CrvPadTemplate *templ = CRV_PAD_TEMPLATE (object);
  g_free (templ->name_template);
  if (templ->caps)
    crv_caps_unref (templ->caps);
  if (templ->documentation_caps)
    crv_caps_unref (templ->documentation_caps);
  /* The parent's finalize comes last because it ends in freeing the instance whose fields are read
     above. */
  G_OBJECT_CLASS (crv_pad_template_parent_class)->finalize (object);
}

static void
crv_pad_template_class_init (CrvPadTemplateClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_pad_template_set_property;
  gobject_class->get_property = crv_pad_template_get_property;
  gobject_class->finalize = crv_pad_template_finalize;

  /* Construct-only makes GObject set each property once during g_object_new, with its default
     where the caller gave no value. G_PARAM_STATIC_STRINGS keeps pointers to the names and texts,
     so these must stay literals. */
  const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS;
  g_object_class_install_property (gobject_class, PROP_NAME_TEMPLATE,
      g_param_spec_string ("name-template", "Name template", "The name template of the pad template",
          NULL, flags));
  g_object_class_install_property (gobject_class, PROP_DIRECTION,
      g_param_spec_enum ("direction", "Direction", "The direction of the pad described by the pad template",
          CRV_TYPE_PAD_DIRECTION, CRV_PAD_UNKNOWN, flags));
  g_object_class_install_property (gobject_class, PROP_PRESENCE,
      g_param_spec_enum ("presence", "Presence", "When the pad described by the pad template will become available",
          CRV_TYPE_PAD_PRESENCE, CRV_PAD_ALWAYS, flags));
  g_object_class_install_property (gobject_class, PROP_CAPS,
      g_param_spec_boxed ("caps", "Caps", "The capabilities of the pad described by the pad template",
          CRV_TYPE_CAPS, flags));
  /* G_TYPE_NONE as the base type lets the property take whatever GType is given; the limit to
     CRV_TYPE_PAD and its subtypes is checked in crv_pad_template_new_with_gtype. */
  g_object_class_install_property (gobject_class, PROP_GTYPE,
      g_param_spec_gtype ("gtype", "GType", "The GType of the pad that should be created",
          G_TYPE_NONE, flags));

  /* With G_SIGNAL_RUN_LAST the class's pad_created handler runs after handlers attached with plain
     g_signal_connect. */
  signals[PAD_CREATED] = g_signal_new ("pad-created", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvPadTemplateClass, pad_created), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PAD);
}

static void
crv_pad_template_init (CrvPadTemplate *templ)
{
  templ->gtype = G_TYPE_NONE;
}

/* Returns NULL with a critical warning for a missing name, invalid caps, a direction other than
   source or sink, or a type that is not a pad. G_TYPE_NONE means that no particular pad type is
   asked for. The caller keeps its own reference to caps. */
CrvPadTemplate *
crv_pad_template_new_with_gtype (const gchar *name_template, CrvPadDirection direction,
    CrvPadPresence presence, CrvCaps *caps, GType pad_type)
{
  g_return_val_if_fail (name_template != NULL, NULL);
  g_return_val_if_fail (CRV_IS_CAPS (caps), NULL);
  g_return_val_if_fail (direction == CRV_PAD_SRC || direction == CRV_PAD_SINK, NULL);
  g_return_val_if_fail (pad_type == G_TYPE_NONE || g_type_is_a (pad_type, CRV_TYPE_PAD), NULL);
  /* The same string goes in twice: as "name", which a parent class provides, and as
     "name-template", of which this class keeps a copy. */
  return g_object_new (CRV_TYPE_PAD_TEMPLATE, "name", name_template, "name-template", name_template,
      "direction", direction, "presence", presence, "caps", caps, "gtype", pad_type, NULL);
}

CrvPadTemplate *
crv_pad_template_new (const gchar *name_template, CrvPadDirection direction, CrvPadPresence presence,
    CrvCaps *caps)
{
  return crv_pad_template_new_with_gtype (name_template, direction, presence, caps, G_TYPE_NONE);
}

CrvPadTemplate *
crv_pad_template_new_from_static_pad_template_with_gtype (CrvStaticPadTemplate *pad_template, GType pad_type)
{
  g_return_val_if_fail (pad_template != NULL, NULL);
  CrvCaps *caps = crv_static_caps_get (&pad_template->static_caps);
  if (!caps)
    return NULL;
  CrvPadTemplate *templ = crv_pad_template_new_with_gtype (pad_template->name_template,
      pad_template->direction, pad_template->presence, caps, pad_type);
  /* The template holds its own reference by now, so the one from crv_static_caps_get is dropped. */
  crv_caps_unref (caps);
  return templ;
}

CrvPadTemplate *
crv_static_pad_template_get (CrvStaticPadTemplate *pad_template)
{
  return crv_pad_template_new_from_static_pad_template_with_gtype (pad_template, G_TYPE_NONE);
}

CrvCaps *
crv_static_pad_template_get_caps (CrvStaticPadTemplate *templ)
{
  g_return_val_if_fail (templ != NULL, NULL);
  return crv_static_caps_get (&templ->static_caps);
}

CrvCaps *
crv_pad_template_get_caps (CrvPadTemplate *templ)
{
  g_return_val_if_fail (CRV_IS_PAD_TEMPLATE (templ), NULL);
  return crv_caps_ref (templ->caps);
}

void
crv_pad_template_set_documentation_caps (CrvPadTemplate *templ, CrvCaps *caps)
{
  g_return_if_fail (CRV_IS_PAD_TEMPLATE (templ));
  crv_caps_replace (&templ->documentation_caps, caps);
}

/* Falls back to the template's caps while no documentation caps are set, and adds a reference for
   the caller in both cases. */
CrvCaps *
crv_pad_template_get_documentation_caps (CrvPadTemplate *templ)
{
  g_return_val_if_fail (CRV_IS_PAD_TEMPLATE (templ), NULL);
  return crv_caps_ref (templ->documentation_caps ? templ->documentation_caps : templ->caps);
}

/* Only emits the signal; it neither makes the pad nor adds it to an element. */
void
crv_pad_template_pad_created (CrvPadTemplate *templ, CrvPad *pad)
{
  g_signal_emit (templ, signals[PAD_CREATED], 0, pad);
}
