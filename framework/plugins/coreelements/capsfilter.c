/* capsfilter: passes data unchanged and narrows what may be negotiated
 * through it to its caps. */
#include "coreelements.h"

/* Intersects the caps offered in negotiation with a settable value, which starts as any and is
   read under the object lock. The base transform calls the transform_caps hook, and the same
   intersection serves both directions. */
typedef struct {
  CrvBaseTransform parent;
  CrvCaps *caps; /* with the object lock; never NULL */
} CrvCapsFilter;

typedef CrvBaseTransformClass CrvCapsFilterClass;

G_DEFINE_TYPE (CrvCapsFilter, crv_caps_filter, CRV_TYPE_BASE_TRANSFORM)

#define CAPS_FILTER(obj) ((CrvCapsFilter *) (obj))

enum { PROP_0, PROP_CAPS };

/* Setting none means any. */
static void
caps_filter_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  /* The shared setter stores the value first; the check below then replaces an unset value by any
     caps. */
  crv_core_element_set_property (object, prop_id, value, pspec);
  CrvCapsFilter *self = CAPS_FILTER (object);
  CRV_OBJECT_LOCK (self);
  if (self->caps == NULL)
    self->caps = crv_caps_new_any ();
  CRV_OBJECT_UNLOCK (self);
}

static CrvCaps *
caps_filter_transform_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *filter)
{
  (void) direction;
  CrvCapsFilter *self = CAPS_FILTER (trans);
  CRV_OBJECT_LOCK (self);
  /* A reference of our own keeps the caps alive after the lock is dropped, even if the property is
     set meanwhile. */
  CrvCaps *mine = crv_caps_ref (self->caps);
  CRV_OBJECT_UNLOCK (self);
  CrvCaps *result = crv_caps_intersect (caps, mine);
  crv_caps_unref (mine);
  /* With any as the filter caps, result is simply what was offered. It is handed on here and not
     released. */
  return crv_caps_within (result, filter);
}

static void
crv_caps_filter_class_init (CrvCapsFilterClass *klass)
{
  crv_core_element_class_init (klass, &crv_core_sink_template, &crv_core_src_template, "CapsFilter", "Generic",
      "Pass data without modification, limiting formats");
  /* Set after the shared class setup, so that this setter is the one that stays in place. */
  G_OBJECT_CLASS (klass)->set_property = caps_filter_set_property;
  klass->transform_caps = caps_filter_transform_caps;
  crv_core_element_bind_property (klass, PROP_CAPS, G_STRUCT_OFFSET (CrvCapsFilter, caps),
      g_param_spec_boxed ("caps", "Filter caps", "Restrict the possible allowed capabilities (NULL means ANY)",
          CRV_TYPE_CAPS, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | CRV_PARAM_MUTABLE_PLAYING));
}

static void
crv_caps_filter_init (CrvCapsFilter *self)
{
  self->caps = crv_caps_new_any ();
}
