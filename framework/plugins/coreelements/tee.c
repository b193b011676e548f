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

enum { PROP_0, PROP_NUM_SRC_PADS, PROP_ALLOW_NOT_LINKED };

static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src_%u", CRV_PAD_SRC, CRV_PAD_REQUEST,
    CRV_STATIC_CAPS_ANY);

/* The number of source pads is the element's own count. */
static void
tee_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  if (prop_id != PROP_NUM_SRC_PADS) {
    crv_core_element_get_property (object, prop_id, value, pspec);
    return;
  }
  CRV_OBJECT_LOCK (object);
  g_value_set_int (value, CRV_ELEMENT (object)->numsrcpads);
  CRV_OBJECT_UNLOCK (object);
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

static gboolean
hand_on (CrvPad *sinkpad, CrvEvent *event, gpointer srcpad)
{
  (void) sinkpad;
  crv_pad_push_event (srcpad, crv_event_ref (event));
  return TRUE;
}

/* A branch added while the stream runs starts with the stream's sticky
 * events, which its pad keeps for its peer. */
static CrvPad *
tee_request_new_pad (CrvElement *element, CrvPadTemplate *templ, const gchar *name, const CrvCaps *caps)
{
  CrvPad *pad = CRV_ELEMENT_CLASS (crv_tee_parent_class)->request_new_pad (element, templ, name, caps);
  if (pad)
    crv_pad_sticky_events_foreach (TEE (element)->sinkpad, hand_on, pad);
  return pad;
}

static void
crv_tee_class_init (CrvTeeClass *klass)
{
  crv_core_element_class_init (klass, &crv_core_sink_template, &src_template, "Tee pipe fitting", "Generic",
      "1-to-N pipe fitting");
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->get_property = tee_get_property;
  klass->request_new_pad = tee_request_new_pad;
  g_object_class_install_property (object_class, PROP_NUM_SRC_PADS, g_param_spec_int ("num-src-pads",
      "Num Src Pads", "The number of source pads", 0, G_MAXINT, 0, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  crv_core_element_bind_property (klass, PROP_ALLOW_NOT_LINKED, G_STRUCT_OFFSET (CrvTee, allow_not_linked),
      g_param_spec_boolean ("allow-not-linked", "Allow not linked",
          "Return OK even if there are no source pads or they are all unlinked", FALSE,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}

static void
crv_tee_init (CrvTee *self)
{
  crv_core_element_add_pads (CRV_ELEMENT (self), &self->sinkpad, NULL);
  crv_pad_set_chain_function (self->sinkpad, tee_chain);
}
