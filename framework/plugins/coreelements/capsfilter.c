/* capsfilter: passes data unchanged and narrows what may be negotiated
 * through it to its caps. */
#include "coreelements.h"

typedef struct {
  CrvBaseTransform parent;
  CrvCaps *caps; /* with the object lock; never NULL */
} CrvCapsFilter;

typedef CrvBaseTransformClass CrvCapsFilterClass;

G_DEFINE_TYPE (CrvCapsFilter, crv_caps_filter, CRV_TYPE_BASE_TRANSFORM)

#define CAPS_FILTER(obj) ((CrvCapsFilter *) (obj))

enum { PROP_0, PROP_CAPS, N_PROPS };

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static void
caps_filter_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvCapsFilter *self = CAPS_FILTER (object);
  if (prop_id != PROP_CAPS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    return;
  }
  CrvCaps *caps = g_value_get_boxed (value);
  CRV_OBJECT_LOCK (self);
  crv_caps_take (&self->caps, caps ? crv_caps_ref (caps) : crv_caps_new_any ());
  CRV_OBJECT_UNLOCK (self);
}

static void
caps_filter_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvCapsFilter *self = CAPS_FILTER (object);
  if (prop_id != PROP_CAPS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    return;
  }
  CRV_OBJECT_LOCK (self);
  g_value_set_boxed (value, self->caps);
  CRV_OBJECT_UNLOCK (self);
}

static CrvCaps *
caps_filter_transform_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *filter)
{
  (void) direction;
  CrvCapsFilter *self = CAPS_FILTER (trans);
  CRV_OBJECT_LOCK (self);
  CrvCaps *mine = crv_caps_ref (self->caps);
  CRV_OBJECT_UNLOCK (self);
  CrvCaps *result = crv_caps_intersect (caps, mine);
  crv_caps_unref (mine);
  if (filter) {
    CrvCaps *narrowed = crv_caps_intersect (filter, result);
    crv_caps_unref (result);
    result = narrowed;
  }
  return result;
}

static void
caps_filter_finalize (GObject *object)
{
  crv_caps_unref (CAPS_FILTER (object)->caps);
  G_OBJECT_CLASS (crv_caps_filter_parent_class)->finalize (object);
}

static void
crv_caps_filter_class_init (CrvCapsFilterClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = caps_filter_set_property;
  object_class->get_property = caps_filter_get_property;
  object_class->finalize = caps_filter_finalize;
  klass->transform_caps = caps_filter_transform_caps;

  g_object_class_install_property (object_class, PROP_CAPS, g_param_spec_boxed ("caps", "Filter caps",
      "Restrict the possible allowed capabilities (NULL means ANY)", CRV_TYPE_CAPS,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | CRV_PARAM_MUTABLE_PLAYING));
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &sink_template);
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &src_template);
  crv_core_element_class_set_metadata (klass, "CapsFilter", "Generic",
      "Pass data without modification, limiting formats");
}

static void
crv_caps_filter_init (CrvCapsFilter *self)
{
  self->caps = crv_caps_new_any ();
}
