/* tee: hands every buffer to each of its request source pads. */
#include "coreelements.h"

typedef struct {
  CrvElement parent;
  CrvPad *sinkpad;
  gboolean allow_not_linked; /* with the object lock */
} CrvTee;

typedef CrvElementClass CrvTeeClass;

G_DEFINE_TYPE (CrvTee, crv_tee, CRV_TYPE_ELEMENT)

#define TEE(obj) ((CrvTee *) (obj))

enum { PROP_0, PROP_NUM_SRC_PADS, PROP_ALLOW_NOT_LINKED, N_PROPS };

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src_%u", CRV_PAD_SRC, CRV_PAD_REQUEST,
    CRV_STATIC_CAPS_ANY);

static void
tee_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvTee *self = TEE (object);
  if (prop_id != PROP_ALLOW_NOT_LINKED) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    return;
  }
  CRV_OBJECT_LOCK (self);
  self->allow_not_linked = g_value_get_boolean (value);
  CRV_OBJECT_UNLOCK (self);
}

static void
tee_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvTee *self = TEE (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_NUM_SRC_PADS: g_value_set_int (value, CRV_ELEMENT (self)->numsrcpads); break;
    case PROP_ALLOW_NOT_LINKED: g_value_set_boolean (value, self->allow_not_linked); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

/* OK when one branch took the buffer (or an unlinked one, when allowed),
 * else the first branch's answer. */
static CrvFlowReturn
tee_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvTee *self = TEE (parent);
  CrvElement *element = CRV_ELEMENT (self);
  CRV_OBJECT_LOCK (self);
  GList *pads = g_list_copy_deep (element->srcpads, (GCopyFunc) g_object_ref, NULL);
  gboolean allow_not_linked = self->allow_not_linked;
  CRV_OBJECT_UNLOCK (self);
  CrvFlowReturn ret = pads || !allow_not_linked ? CRV_FLOW_NOT_LINKED : CRV_FLOW_OK;
  for (GList *l = pads; l; l = l->next) {
    CrvFlowReturn pad_ret = crv_pad_push (l->data, crv_buffer_ref (buffer));
    if (pad_ret == CRV_FLOW_OK || (pad_ret == CRV_FLOW_NOT_LINKED && allow_not_linked))
      ret = CRV_FLOW_OK;
    else if (ret != CRV_FLOW_OK)
      ret = pad_ret;
  }
  g_list_free_full (pads, g_object_unref);
  crv_buffer_unref (buffer);
  return ret;
}

static void
crv_tee_class_init (CrvTeeClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = tee_set_property;
  object_class->get_property = tee_get_property;
  g_object_class_install_property (object_class, PROP_NUM_SRC_PADS, g_param_spec_int ("num-src-pads",
      "Num Src Pads", "The number of source pads", 0, G_MAXINT, 0, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_ALLOW_NOT_LINKED, g_param_spec_boolean ("allow-not-linked",
      "Allow not linked", "Return OK even if there are no source pads or they are all unlinked", FALSE,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  crv_element_class_add_static_pad_template (klass, &sink_template);
  crv_element_class_add_static_pad_template (klass, &src_template);
  crv_core_element_class_set_metadata (klass, "Tee pipe fitting", "Generic", "1-to-N pipe fitting");
}

static void
crv_tee_init (CrvTee *self)
{
  self->sinkpad = crv_pad_new_from_static_template (&sink_template, "sink");
  crv_pad_set_chain_function (self->sinkpad, tee_chain);
  crv_element_add_pad (CRV_ELEMENT (self), self->sinkpad);
}
