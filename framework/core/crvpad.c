/* CrvPad: the type, its properties and the setters of its functions. */
#include "crv-private.h"

enum { PROP_0, PROP_CAPS, PROP_DIRECTION, PROP_TEMPLATE, PROP_OFFSET, N_PROPS };
enum { LINKED, UNLINKED, N_SIGNALS };

static GParamSpec *properties[N_PROPS];
static guint signals[N_SIGNALS];

G_DEFINE_TYPE (CrvPad, crv_pad, CRV_TYPE_OBJECT)

static void
crv_pad_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvPad *pad = CRV_PAD (object);
  switch (prop_id) {
    case PROP_DIRECTION:
      pad->direction = g_value_get_enum (value);
      break;
    case PROP_TEMPLATE: {
      CrvPadTemplate *templ = g_value_get_object (value);
      crv_object_replace ((CrvObject **) &pad->padtemplate, (CrvObject *) templ);
      break;
    }
    case PROP_OFFSET:
      CRV_OBJECT_LOCK (pad);
      pad->offset = g_value_get_int64 (value);
      CRV_OBJECT_UNLOCK (pad);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_pad_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvPad *pad = CRV_PAD (object);
  switch (prop_id) {
    case PROP_CAPS:
      g_value_take_boxed (value, crv_pad_get_current_caps (pad));
      break;
    case PROP_DIRECTION:
      g_value_set_enum (value, pad->direction);
      break;
    case PROP_TEMPLATE:
      g_value_set_object (value, pad->padtemplate);
      break;
    case PROP_OFFSET:
      CRV_OBJECT_LOCK (pad);
      g_value_set_int64 (value, pad->offset);
      CRV_OBJECT_UNLOCK (pad);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
clear_function (gpointer *data, GDestroyNotify *notify)
{
  if (*notify)
    (*notify) (*data);
  *data = NULL;
  *notify = NULL;
}

static void
crv_pad_dispose (GObject *object)
{
  CrvPad *pad = CRV_PAD (object);
  _crv_pad_dispose_dynamic (pad);
  crv_object_replace ((CrvObject **) &pad->padtemplate, NULL);
  G_OBJECT_CLASS (crv_pad_parent_class)->dispose (object);
}

static void
crv_pad_finalize (GObject *object)
{
  CrvPad *pad = CRV_PAD (object);
  _crv_pad_finalize_dynamic (pad);
  clear_function (&pad->activatedata, &pad->activatenotify);
  clear_function (&pad->activatemodedata, &pad->activatemodenotify);
  clear_function (&pad->linkdata, &pad->linknotify);
  clear_function (&pad->unlinkdata, &pad->unlinknotify);
  clear_function (&pad->chaindata, &pad->chainnotify);
  clear_function (&pad->chainlistdata, &pad->chainlistnotify);
  clear_function (&pad->getrangedata, &pad->getrangenotify);
  clear_function (&pad->eventdata, &pad->eventnotify);
  clear_function (&pad->querydata, &pad->querynotify);
  if (pad->caps)
    crv_caps_unref (pad->caps);
  g_rec_mutex_clear (&pad->stream_rec_lock);
  g_cond_clear (&pad->block_cond);
  G_OBJECT_CLASS (crv_pad_parent_class)->finalize (object);
}

static void
crv_pad_class_init (CrvPadClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_pad_set_property;
  gobject_class->get_property = crv_pad_get_property;
  gobject_class->dispose = crv_pad_dispose;
  gobject_class->finalize = crv_pad_finalize;
  CRV_OBJECT_CLASS (klass)->path_string_separator = ":";

  properties[PROP_CAPS] = g_param_spec_boxed ("caps", "Caps", "The capabilities of the pad",
      CRV_TYPE_CAPS, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  properties[PROP_DIRECTION] = g_param_spec_enum ("direction", "Direction", "The direction of the pad",
      CRV_TYPE_PAD_DIRECTION, CRV_PAD_UNKNOWN,
      G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  properties[PROP_TEMPLATE] = g_param_spec_object ("template", "Template",
      "The CrvPadTemplate of this pad", CRV_TYPE_PAD_TEMPLATE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_OFFSET] = g_param_spec_int64 ("offset", "Offset",
      "The running time offset of the pad", G_MININT64, G_MAXINT64, 0,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (gobject_class, N_PROPS, properties);

  signals[LINKED] = g_signal_new ("linked", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvPadClass, linked), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PAD);
  signals[UNLINKED] = g_signal_new ("unlinked", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvPadClass, unlinked), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PAD);

  _crv_pad_class_init_dynamic (klass);
}

static void
crv_pad_init (CrvPad *pad)
{
  g_rec_mutex_init (&pad->stream_rec_lock);
  g_cond_init (&pad->block_cond);
  pad->mode = CRV_PAD_MODE_NONE;
  _crv_pad_init_dynamic (pad);
}

CrvPad *
crv_pad_new (const gchar *name, CrvPadDirection direction)
{
  return g_object_new (CRV_TYPE_PAD, "name", name, "direction", direction, NULL);
}

CrvPad *
crv_pad_new_from_template (CrvPadTemplate *templ, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_PAD_TEMPLATE (templ), NULL);
  GType type = templ->gtype != G_TYPE_NONE ? templ->gtype : CRV_TYPE_PAD;
  return g_object_new (type, "name", name, "direction", templ->direction, "template", templ, NULL);
}

CrvPad *
crv_pad_new_from_static_template (CrvStaticPadTemplate *templ, const gchar *name)
{
  CrvPadTemplate *pad_template = crv_static_pad_template_get (templ);
  if (!pad_template)
    return NULL;
  g_object_ref_sink (pad_template);
  CrvPad *pad = crv_pad_new_from_template (pad_template, name);
  g_object_unref (pad_template);
  return pad;
}

CrvPadDirection
crv_pad_get_direction (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), CRV_PAD_UNKNOWN);
  return pad->direction;
}

CrvElement *
crv_pad_get_parent_element (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  CrvObject *parent = crv_object_get_parent (CRV_OBJECT (pad));
  if (parent && !CRV_IS_ELEMENT (parent)) {
    g_object_unref (parent);
    return NULL;
  }
  return (CrvElement *) parent;
}

CrvPadTemplate *
crv_pad_get_pad_template (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  return pad->padtemplate ? g_object_ref (pad->padtemplate) : NULL;
}

CrvPad *
crv_pad_get_peer (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  CRV_OBJECT_LOCK (pad);
  CrvPad *peer = pad->peer ? g_object_ref (pad->peer) : NULL;
  CRV_OBJECT_UNLOCK (pad);
  return peer;
}

gboolean
crv_pad_is_linked (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);
  CRV_OBJECT_LOCK (pad);
  gboolean linked = pad->peer != NULL;
  CRV_OBJECT_UNLOCK (pad);
  return linked;
}

CrvCaps *
crv_pad_get_pad_template_caps (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  if (pad->padtemplate)
    return crv_pad_template_get_caps (pad->padtemplate);
  return crv_caps_new_any ();
}

CrvCaps *
crv_pad_get_current_caps (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  CRV_OBJECT_LOCK (pad);
  CrvCaps *caps = pad->caps ? crv_caps_ref (pad->caps) : NULL;
  CRV_OBJECT_UNLOCK (pad);
  return caps;
}

gboolean
crv_pad_has_current_caps (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);
  CRV_OBJECT_LOCK (pad);
  gboolean has = pad->caps != NULL;
  CRV_OBJECT_UNLOCK (pad);
  return has;
}

#define DEFINE_SETTER(setter, FuncType, field) \
  void setter (CrvPad *pad, FuncType f, gpointer user_data, GDestroyNotify notify) \
  { \
    g_return_if_fail (CRV_IS_PAD (pad)); \
    if (pad->field##notify) \
      pad->field##notify (pad->field##data); \
    pad->field##func = f; \
    pad->field##data = user_data; \
    pad->field##notify = notify; \
  }

DEFINE_SETTER (crv_pad_set_activate_function_full, CrvPadActivateFunction, activate)
DEFINE_SETTER (crv_pad_set_activatemode_function_full, CrvPadActivateModeFunction, activatemode)
DEFINE_SETTER (crv_pad_set_chain_function_full, CrvPadChainFunction, chain)
DEFINE_SETTER (crv_pad_set_chain_list_function_full, CrvPadChainListFunction, chainlist)
DEFINE_SETTER (crv_pad_set_getrange_function_full, CrvPadGetRangeFunction, getrange)
DEFINE_SETTER (crv_pad_set_event_function_full, CrvPadEventFunction, event)
DEFINE_SETTER (crv_pad_set_query_function_full, CrvPadQueryFunction, query)
DEFINE_SETTER (crv_pad_set_link_function_full, CrvPadLinkFunction, link)
DEFINE_SETTER (crv_pad_set_unlink_function_full, CrvPadUnlinkFunction, unlink)
