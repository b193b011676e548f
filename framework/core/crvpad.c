/* CrvPad: the type, its properties and the setters of its functions, and
 * the pads' links and data flow. Chains and serialized events run under the
 * receiving pad's stream lock; flush-start does not, so it can unblock a
 * streaming thread that waits inside a chain. No object lock is held while
 * calling into another pad. */
#include "crvruntime-private.h"

#include <string.h>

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
  crv_object_replace ((CrvObject **) &pad->padtemplate, NULL);
  G_OBJECT_CLASS (crv_pad_parent_class)->dispose (object);
}

static void
crv_pad_finalize (GObject *object)
{
  CrvPad *pad = CRV_PAD (object);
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
}

static void
crv_pad_init (CrvPad *pad)
{
  g_rec_mutex_init (&pad->stream_rec_lock);
  g_cond_init (&pad->block_cond);
  pad->mode = CRV_PAD_MODE_NONE;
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


static const gchar *const link_names[] = {
  "ok", "wrong hierarchy", "was linked", "wrong direction", "no common format", "no scheduler", "refused",
};

const gchar *
crv_pad_link_get_name (CrvPadLinkReturn ret)
{
  guint index = (guint) -ret;
  return index < G_N_ELEMENTS (link_names) ? link_names[index] : "unknown";
}

const gchar *
crv_flow_get_name (CrvFlowReturn ret)
{
  switch (ret) {
    case CRV_FLOW_OK: return "ok";
    case CRV_FLOW_NOT_LINKED: return "not-linked";
    case CRV_FLOW_FLUSHING: return "flushing";
    case CRV_FLOW_EOS: return "eos";
    case CRV_FLOW_NOT_NEGOTIATED: return "not-negotiated";
    case CRV_FLOW_ERROR: return "error";
    case CRV_FLOW_NOT_SUPPORTED: return "not-supported";
    default: return ret > 0 ? "custom-success" : "custom-error";
  }
}

/* ---- links --------------------------------------------------------------- */

static CrvObject *
grandparent (CrvPad *pad)
{
  CrvObject *parent = CRV_OBJECT_PARENT (pad);
  if (parent == NULL || !CRV_IS_ELEMENT (parent))
    return NULL;
  return CRV_OBJECT_PARENT (parent);
}

static CrvPadLinkReturn
check_link (CrvPad *srcpad, CrvPad *sinkpad)
{
  if (srcpad->direction != CRV_PAD_SRC || sinkpad->direction != CRV_PAD_SINK)
    return CRV_PAD_LINK_WRONG_DIRECTION;
  /* Siblings only, unless a ghost pad's inner pad is one end. */
  gboolean both_in_elements = CRV_OBJECT_PARENT (srcpad) && CRV_IS_ELEMENT (CRV_OBJECT_PARENT (srcpad))
      && CRV_OBJECT_PARENT (sinkpad) && CRV_IS_ELEMENT (CRV_OBJECT_PARENT (sinkpad));
  if (both_in_elements && grandparent (srcpad) != grandparent (sinkpad))
    return CRV_PAD_LINK_WRONG_HIERARCHY;
  CrvCaps *srccaps = crv_pad_get_pad_template_caps (srcpad);
  CrvCaps *sinkcaps = crv_pad_get_pad_template_caps (sinkpad);
  gboolean compatible = crv_caps_can_intersect (srccaps, sinkcaps);
  crv_caps_unref (srccaps);
  crv_caps_unref (sinkcaps);
  return compatible ? CRV_PAD_LINK_OK : CRV_PAD_LINK_NOFORMAT;
}

gboolean
crv_pad_can_link (CrvPad *srcpad, CrvPad *sinkpad)
{
  return srcpad->peer == NULL && sinkpad->peer == NULL && check_link (srcpad, sinkpad) == CRV_PAD_LINK_OK;
}

CrvPadLinkReturn
crv_pad_link (CrvPad *srcpad, CrvPad *sinkpad)
{
  g_return_val_if_fail (CRV_IS_PAD (srcpad) && CRV_IS_PAD (sinkpad), CRV_PAD_LINK_REFUSED);
  CrvPadLinkReturn ret = check_link (srcpad, sinkpad);
  if (ret != CRV_PAD_LINK_OK)
    return ret;
  CRV_OBJECT_LOCK (srcpad);
  CRV_OBJECT_LOCK (sinkpad);
  if (srcpad->peer || sinkpad->peer) {
    ret = CRV_PAD_LINK_WAS_LINKED;
  } else {
    srcpad->peer = g_object_ref (sinkpad);
    sinkpad->peer = g_object_ref (srcpad);
  }
  CRV_OBJECT_UNLOCK (sinkpad);
  CRV_OBJECT_UNLOCK (srcpad);
  if (ret != CRV_PAD_LINK_OK)
    return ret;
  if (srcpad->linkfunc)
    srcpad->linkfunc (srcpad, CRV_OBJECT_PARENT (srcpad), sinkpad);
  if (sinkpad->linkfunc)
    sinkpad->linkfunc (sinkpad, CRV_OBJECT_PARENT (sinkpad), srcpad);
  g_signal_emit_by_name (srcpad, "linked", sinkpad);
  g_signal_emit_by_name (sinkpad, "linked", srcpad);
  /* A link made while data already flows gets the caps at once. */
  CrvCaps *caps = crv_pad_get_current_caps (srcpad);
  if (caps) {
    crv_pad_send_event (sinkpad, crv_event_new_caps (caps));
    crv_caps_unref (caps);
  }
  return CRV_PAD_LINK_OK;
}

gboolean
crv_pad_unlink (CrvPad *srcpad, CrvPad *sinkpad)
{
  g_return_val_if_fail (CRV_IS_PAD (srcpad) && CRV_IS_PAD (sinkpad), FALSE);
  CRV_OBJECT_LOCK (srcpad);
  CRV_OBJECT_LOCK (sinkpad);
  gboolean linked = srcpad->peer == sinkpad && sinkpad->peer == srcpad;
  if (linked) {
    srcpad->peer = NULL;
    sinkpad->peer = NULL;
  }
  CRV_OBJECT_UNLOCK (sinkpad);
  CRV_OBJECT_UNLOCK (srcpad);
  if (!linked)
    return FALSE;
  if (srcpad->unlinkfunc)
    srcpad->unlinkfunc (srcpad, CRV_OBJECT_PARENT (srcpad));
  if (sinkpad->unlinkfunc)
    sinkpad->unlinkfunc (sinkpad, CRV_OBJECT_PARENT (sinkpad));
  g_signal_emit_by_name (srcpad, "unlinked", sinkpad);
  g_signal_emit_by_name (sinkpad, "unlinked", srcpad);
  g_object_unref (sinkpad);
  g_object_unref (srcpad);
  return TRUE;
}

/* ---- flags ---------------------------------------------------------------- */

void
crv_pad_set_flushing (CrvPad *pad, gboolean flushing)
{
  CRV_OBJECT_LOCK (pad);
  if (flushing)
    CRV_OBJECT_FLAG_SET (pad, CRV_PAD_FLAG_FLUSHING);
  else
    CRV_OBJECT_FLAG_UNSET (pad, CRV_PAD_FLAG_FLUSHING | CRV_PAD_FLAG_EOS);
  CRV_OBJECT_UNLOCK (pad);
}

gboolean
crv_pad_is_flushing (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  gboolean flushing = CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_FLUSHING);
  CRV_OBJECT_UNLOCK (pad);
  return flushing;
}

gboolean
crv_pad_is_active (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  gboolean active = pad->mode != CRV_PAD_MODE_NONE;
  CRV_OBJECT_UNLOCK (pad);
  return active;
}

gboolean
crv_pad_set_active (CrvPad *pad, gboolean active)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);
  CRV_OBJECT_LOCK (pad);
  gboolean was_active = pad->mode != CRV_PAD_MODE_NONE;
  if (active)
    CRV_OBJECT_FLAG_UNSET (pad, CRV_PAD_FLAG_FLUSHING | CRV_PAD_FLAG_EOS);
  else
    CRV_OBJECT_FLAG_SET (pad, CRV_PAD_FLAG_FLUSHING);
  pad->mode = active ? CRV_PAD_MODE_PUSH : CRV_PAD_MODE_NONE;
  CRV_OBJECT_UNLOCK (pad);
  if (CRV_IS_GHOST_PAD (pad)) {
    CrvPad *internal = crv_ghost_pad_get_internal (CRV_GHOST_PAD (pad));
    crv_pad_set_active (internal, active);
  }
  if (was_active == active)
    return TRUE;
  gboolean ok = TRUE;
  if (pad->activatemodefunc)
    ok = pad->activatemodefunc (pad, CRV_OBJECT_PARENT (pad), CRV_PAD_MODE_PUSH, active);
  if (!active) {
    /* Wait for a streaming thread to leave the pad. */
    CRV_PAD_STREAM_LOCK (pad);
    CRV_OBJECT_LOCK (pad);
    crv_caps_replace (&pad->caps, NULL);
    CRV_OBJECT_UNLOCK (pad);
    CRV_PAD_STREAM_UNLOCK (pad);
  }
  return ok;
}

/* ---- buffers -------------------------------------------------------------- */

CrvFlowReturn
crv_pad_push (CrvPad *pad, CrvBuffer *buffer)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && pad->direction == CRV_PAD_SRC, CRV_FLOW_ERROR);
  CRV_OBJECT_LOCK (pad);
  if (CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_FLUSHING)) {
    CRV_OBJECT_UNLOCK (pad);
    crv_buffer_unref (buffer);
    return CRV_FLOW_FLUSHING;
  }
  CrvPad *peer = pad->peer ? g_object_ref (pad->peer) : NULL;
  CRV_OBJECT_UNLOCK (pad);
  if (peer == NULL) {
    crv_buffer_unref (buffer);
    return CRV_FLOW_NOT_LINKED;
  }
  CrvFlowReturn ret;
  CRV_PAD_STREAM_LOCK (peer);
  CRV_OBJECT_LOCK (peer);
  gboolean flushing = CRV_OBJECT_FLAG_IS_SET (peer, CRV_PAD_FLAG_FLUSHING);
  gboolean eos = CRV_OBJECT_FLAG_IS_SET (peer, CRV_PAD_FLAG_EOS);
  CRV_OBJECT_UNLOCK (peer);
  if (flushing) {
    crv_buffer_unref (buffer);
    ret = CRV_FLOW_FLUSHING;
  } else if (eos) {
    crv_buffer_unref (buffer);
    ret = CRV_FLOW_EOS;
  } else if (peer->chainfunc == NULL) {
    crv_buffer_unref (buffer);
    ret = CRV_FLOW_NOT_SUPPORTED;
  } else {
    ret = peer->chainfunc (peer, CRV_OBJECT_PARENT (peer), buffer);
  }
  CRV_PAD_STREAM_UNLOCK (peer);
  g_object_unref (peer);
  return ret;
}

/* ---- events --------------------------------------------------------------- */

/* What a flush or a CAPS event leaves on a pad it passes: the flushing flag,
 * the current caps. */
static void
pad_note_event (CrvPad *pad, CrvEvent *event)
{
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_FLUSH_START:
      crv_pad_set_flushing (pad, TRUE);
      break;
    case CRV_EVENT_FLUSH_STOP:
      crv_pad_set_flushing (pad, FALSE);
      break;
    case CRV_EVENT_CAPS: {
      CrvCaps *caps = NULL;
      crv_event_parse_caps (event, &caps);
      CRV_OBJECT_LOCK (pad);
      crv_caps_replace (&pad->caps, caps);
      CRV_OBJECT_UNLOCK (pad);
      g_object_notify (G_OBJECT (pad), "caps");
      break;
    }
    default:
      break;
  }
}

/* Runs the pad's event function on an event that arrived at it. A source
 * pad took the caps when it pushed them. */
gboolean
crv_pad_send_event (CrvPad *pad, CrvEvent *event)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && event != NULL, FALSE);
  gboolean serialized = crv_event_is_serialized (event) && pad->direction == CRV_PAD_SINK;
  if (pad->direction == CRV_PAD_SINK || CRV_EVENT_TYPE (event) != CRV_EVENT_CAPS)
    pad_note_event (pad, event);
  if (serialized && CRV_EVENT_TYPE (event) != CRV_EVENT_FLUSH_STOP && crv_pad_is_flushing (pad)) {
    crv_event_unref (event);
    return FALSE;
  }
  if (serialized)
    CRV_PAD_STREAM_LOCK (pad);
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_EOS && pad->direction == CRV_PAD_SINK) {
    CRV_OBJECT_LOCK (pad);
    CRV_OBJECT_FLAG_SET (pad, CRV_PAD_FLAG_EOS);
    CRV_OBJECT_UNLOCK (pad);
  }
  gboolean ret;
  if (pad->eventfunc)
    ret = pad->eventfunc (pad, CRV_OBJECT_PARENT (pad), event);
  else
    ret = crv_pad_event_default (pad, CRV_OBJECT_PARENT (pad), event);
  if (serialized)
    CRV_PAD_STREAM_UNLOCK (pad);
  return ret;
}

gboolean
crv_pad_push_event (CrvPad *pad, CrvEvent *event)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && event != NULL, FALSE);
  if (pad->direction == CRV_PAD_SRC)
    pad_note_event (pad, event);
  CrvPad *peer = crv_pad_get_peer (pad);
  if (peer == NULL) {
    crv_event_unref (event);
    return FALSE;
  }
  gboolean ret = crv_pad_send_event (peer, event);
  g_object_unref (peer);
  return ret;
}

typedef struct {
  CrvPad *from;
  CrvEvent *event;
  gboolean result;
  gboolean any;
} ForwardEvent;

static gboolean
forward_event (CrvElement *element, CrvPad *pad, gpointer user_data)
{
  (void) element;
  ForwardEvent *forward = user_data;
  if (pad == forward->from)
    return TRUE;
  forward->any = TRUE;
  gboolean ok = crv_pad_push_event (pad, crv_event_ref (forward->event));
  /* Upstream events need one taker, downstream ones every branch. */
  if (crv_event_is_upstream (forward->event))
    forward->result |= ok;
  else
    forward->result &= ok;
  return TRUE;
}

gboolean
crv_pad_event_default (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  if (parent == NULL || !CRV_IS_ELEMENT (parent)) {
    crv_event_unref (event);
    return FALSE;
  }
  ForwardEvent forward = { pad, event, !crv_event_is_upstream (event), FALSE };
  if (pad->direction == CRV_PAD_SINK)
    crv_element_foreach_src_pad (CRV_ELEMENT (parent), forward_event, &forward);
  else
    crv_element_foreach_sink_pad (CRV_ELEMENT (parent), forward_event, &forward);
  CrvEventType type = CRV_EVENT_TYPE (event);
  crv_event_unref (event);
  /* An element with no pad to forward to has consumed the event. */
  return forward.any ? forward.result : type != CRV_EVENT_SEEK;
}

gboolean
crv_pad_set_caps (CrvPad *pad, CrvCaps *caps)
{
  if (pad->direction == CRV_PAD_SRC)
    return crv_pad_push_event (pad, crv_event_new_caps (caps));
  return crv_pad_send_event (pad, crv_event_new_caps (caps));
}

/* ---- queries -------------------------------------------------------------- */

gboolean
crv_pad_query (CrvPad *pad, CrvQuery *query)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && query != NULL, FALSE);
  if (pad->queryfunc)
    return pad->queryfunc (pad, CRV_OBJECT_PARENT (pad), query);
  return crv_pad_query_default (pad, CRV_OBJECT_PARENT (pad), query);
}

gboolean
crv_pad_peer_query (CrvPad *pad, CrvQuery *query)
{
  CrvPad *peer = crv_pad_get_peer (pad);
  if (peer == NULL)
    return FALSE;
  gboolean ret = crv_pad_query (peer, query);
  g_object_unref (peer);
  return ret;
}

typedef struct {
  CrvPad *from;
  CrvQuery *query;
  gboolean result;
} ForwardQuery;

static gboolean
forward_query (CrvElement *element, CrvPad *pad, gpointer user_data)
{
  (void) element;
  ForwardQuery *forward = user_data;
  if (pad == forward->from)
    return TRUE;
  forward->result = crv_pad_peer_query (pad, forward->query);
  return !forward->result; /* the first answer ends the walk */
}

static gboolean
forward_to_other_side (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  if (parent == NULL || !CRV_IS_ELEMENT (parent))
    return FALSE;
  ForwardQuery forward = { pad, query, FALSE };
  if (pad->direction == CRV_PAD_SRC)
    crv_element_foreach_sink_pad (CRV_ELEMENT (parent), forward_query, &forward);
  else
    crv_element_foreach_src_pad (CRV_ELEMENT (parent), forward_query, &forward);
  return forward.result;
}

/* What the other side takes, within the pad's template; the template alone
 * where the other side has no answer. */
static gboolean
query_caps_default (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  CrvCaps *filter = NULL;
  crv_query_parse_caps (query, &filter);
  CrvCaps *templ = crv_pad_get_pad_template_caps (pad);
  CrvCaps *result;
  CrvCaps *other = NULL;
  if (forward_to_other_side (pad, parent, query))
    crv_query_parse_caps_result (query, &other);
  if (other)
    result = crv_caps_intersect (other, templ);
  else
    result = filter ? crv_caps_intersect (filter, templ) : crv_caps_ref (templ);
  crv_query_set_caps_result (query, result);
  crv_caps_unref (result);
  crv_caps_unref (templ);
  return TRUE;
}

static gboolean
query_accept_caps_default (CrvPad *pad, CrvQuery *query)
{
  CrvCaps *caps = NULL;
  crv_query_parse_accept_caps (query, &caps);
  CrvCaps *possible = crv_pad_query_caps (pad, caps);
  crv_query_set_accept_caps_result (query, caps && crv_caps_can_intersect (caps, possible));
  crv_caps_unref (possible);
  return TRUE;
}

gboolean
crv_pad_query_default (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  switch (CRV_QUERY_TYPE (query)) {
    case CRV_QUERY_CAPS:
      return query_caps_default (pad, parent, query);
    case CRV_QUERY_ACCEPT_CAPS:
      return query_accept_caps_default (pad, query);
    default:
      return forward_to_other_side (pad, parent, query);
  }
}

/* Asks pad (or its peer) and falls back to the pad's own template (or to
 * anything within filter) when there is no answer. */
static CrvCaps *
caps_answer (CrvPad *pad, CrvCaps *filter, gboolean peer)
{
  CrvQuery *query = crv_query_new_caps (filter);
  gboolean ok = peer ? crv_pad_peer_query (pad, query) : crv_pad_query (pad, query);
  CrvCaps *caps = NULL;
  if (ok)
    crv_query_parse_caps_result (query, &caps);
  if (caps)
    caps = crv_caps_ref (caps);
  crv_query_unref (query);
  if (caps)
    return caps;
  if (peer)
    return filter ? crv_caps_ref (filter) : crv_caps_new_any ();
  CrvCaps *templ = crv_pad_get_pad_template_caps (pad);
  if (filter == NULL)
    return templ;
  CrvCaps *result = crv_caps_intersect (filter, templ);
  crv_caps_unref (templ);
  return result;
}

CrvCaps *
crv_pad_query_caps (CrvPad *pad, CrvCaps *filter)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  return caps_answer (pad, filter, FALSE);
}

CrvCaps *
crv_pad_peer_query_caps (CrvPad *pad, CrvCaps *filter)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  return caps_answer (pad, filter, TRUE);
}

static gboolean
accept_answer (CrvPad *pad, CrvCaps *caps, gboolean peer)
{
  CrvQuery *query = crv_query_new_accept_caps (caps);
  gboolean ok = peer ? crv_pad_peer_query (pad, query) : crv_pad_query (pad, query);
  gboolean result = FALSE;
  if (ok)
    crv_query_parse_accept_caps_result (query, &result);
  crv_query_unref (query);
  /* An unlinked pad has nobody to refuse. */
  return ok ? result : peer && !crv_pad_is_linked (pad);
}

gboolean
crv_pad_query_accept_caps (CrvPad *pad, CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);
  return accept_answer (pad, caps, FALSE);
}

gboolean
crv_pad_peer_query_accept_caps (CrvPad *pad, CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);
  return accept_answer (pad, caps, TRUE);
}

typedef void (*QueryParseValue) (CrvQuery *query, CrvFormat *format, gint64 *value);

/* Position and duration are asked the same way; only the query differs. */
static gboolean
pad_query_value (CrvPad *pad, CrvQuery *query, QueryParseValue parse, gint64 *value)
{
  gboolean ok = crv_pad_query (pad, query);
  if (ok && value)
    parse (query, NULL, value);
  crv_query_unref (query);
  return ok;
}

gboolean
crv_pad_query_position (CrvPad *pad, CrvFormat format, gint64 *cur)
{
  return pad_query_value (pad, crv_query_new_position (format), crv_query_parse_position, cur);
}

gboolean
crv_pad_query_duration (CrvPad *pad, CrvFormat format, gint64 *duration)
{
  return pad_query_value (pad, crv_query_new_duration (format), crv_query_parse_duration, duration);
}

/* ---- tasks ---------------------------------------------------------------- */

gboolean
crv_pad_start_task (CrvPad *pad, CrvTaskFunction func, gpointer user_data, GDestroyNotify notify)
{
  CRV_OBJECT_LOCK (pad);
  CrvTask *task = pad->task;
  if (task == NULL) {
    task = crv_task_new (func, user_data, notify);
    crv_task_set_lock (task, CRV_PAD_GET_STREAM_LOCK (pad));
    gchar *name = g_strdup_printf ("%s:%s", CRV_OBJECT_PARENT (pad) ? CRV_OBJECT_NAME (CRV_OBJECT_PARENT (pad)) : "",
        CRV_OBJECT_NAME (pad));
    crv_task_set_name (task, name);
    g_free (name);
    pad->task = task;
  } else if (notify) {
    notify (user_data);
  }
  CRV_OBJECT_UNLOCK (pad);
  return crv_task_start (task);
}

gboolean
crv_pad_pause_task (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  CrvTask *task = pad->task;
  CRV_OBJECT_UNLOCK (pad);
  return task ? crv_task_pause (task) : FALSE;
}

gboolean
crv_pad_stop_task (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  CrvTask *task = pad->task;
  pad->task = NULL;
  CRV_OBJECT_UNLOCK (pad);
  if (task == NULL)
    return TRUE;
  crv_task_stop (task);
  crv_task_join (task);
  crv_task_free (task);
  return TRUE;
}
