/* CrvBaseTransform: filters with one sink and one source pad. */
#include "crvruntime-private.h"

/* The flag links negotiation to data flow: negotiate writes it after each caps event and
   transform_chain reads it before each buffer. A refused format thus stops the data until upstream
   sends caps that work or the element goes from READY to PAUSED again. */
struct _CrvBaseTransformPrivate {
  gboolean caps_refused; /* with the sink pad's stream lock */
};

CRV_DEFINE_BASE_ELEMENT_TYPE (CrvBaseTransform, crv_base_transform)

static CrvPad *
other_pad (CrvBaseTransform *trans, CrvPad *pad)
{
  return pad == trans->sinkpad ? trans->srcpad : trans->sinkpad;
}

static CrvCaps *
default_transform_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *filter)
{
  (void) trans;
  (void) direction;
  return crv_caps_within (crv_caps_ref (caps), filter);
}

/* othercaps is consumed, and negotiate relies on that: it does not unref the peer's caps after
   this call. An override has to take over the reference in the same way. */
static CrvCaps *
default_fixate_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *othercaps)
{
  (void) trans;
  (void) direction;
  (void) caps;
  return crv_caps_fixate (othercaps);
}

/* The caps a pad could take: what the far side's peer takes, carried
 * through transform_caps both ways, within the pad's template. */
static CrvCaps *
query_caps (CrvBaseTransform *trans, CrvPad *pad, CrvCaps *filter)
{
  CrvBaseTransformClass *klass = CRV_BASE_TRANSFORM_GET_CLASS (trans);
  CrvPad *other = other_pad (trans, pad);
  CrvCaps *other_templ = crv_pad_get_pad_template_caps (other);
  /* The filter describes pad, so it is converted with pad's direction; the peer's answer describes
     the other pad and goes back with the other direction. For a subclass that doubles a rate, a
     filter of 8000 on the sink pad asks downstream about 16000, and that answer comes back as
     8000. */
  CrvCaps *other_filter = filter ? klass->transform_caps (trans, pad->direction, filter, NULL) : NULL;
  if (other_filter)
    other_filter = crv_caps_within (other_filter, other_templ);
  CrvCaps *peer = crv_pad_peer_query_caps (other, other_filter ? other_filter : other_templ);
  CrvCaps *back = klass->transform_caps (trans, other->direction, peer, NULL);
  CrvCaps *templ = crv_pad_get_pad_template_caps (pad);
  /* The filter is applied once more because the way there and back may widen the caps beyond what
     was asked for. */
  CrvCaps *result = crv_caps_within (crv_caps_intersect (back, templ), filter);
  crv_caps_unref (templ);
  crv_caps_unref (back);
  crv_caps_unref (peer);
  if (other_filter)
    crv_caps_unref (other_filter);
  crv_caps_unref (other_templ);
  return result;
}

/* Upstream's caps: transformed, fixated against what downstream takes,
 * set and sent on. */
static gboolean
negotiate (CrvBaseTransform *trans, CrvCaps *incaps)
{
  CrvBaseTransformClass *klass = CRV_BASE_TRANSFORM_GET_CLASS (trans);
  CrvCaps *possible = klass->transform_caps (trans, CRV_PAD_SINK, incaps, NULL);
  CrvCaps *templ = crv_pad_get_pad_template_caps (trans->srcpad);
  CrvCaps *within = crv_caps_intersect (possible, templ);
  CrvCaps *peer = crv_pad_peer_query_caps (trans->srcpad, within);
  crv_caps_unref (within);
  crv_caps_unref (templ);
  crv_caps_unref (possible);
  gboolean ok = !crv_caps_is_empty (peer);
  CrvCaps *outcaps = NULL;
  /* Unchanged caps win over fixating: input fixed at 48000 stays there if downstream takes 44100
     or 48000, and fixate_caps is not asked. */
  if (ok && crv_caps_is_fixed (incaps) && crv_caps_is_always_compatible (incaps, peer)) {
    outcaps = crv_caps_ref (incaps); /* the same caps pass, when they may */
    crv_caps_unref (peer);
  } else if (ok) {
    outcaps = klass->fixate_caps (trans, CRV_PAD_SINK, incaps, peer);
  } else {
    crv_caps_unref (peer);
  }
  /* set_caps comes before the event, so the subclass is configured by the time downstream learns
     the format; if it refuses, nothing is sent. */
  ok = outcaps && !crv_caps_is_empty (outcaps) && (klass->set_caps == NULL || klass->set_caps (trans, incaps, outcaps));
  if (ok && !crv_caps_is_any (outcaps))
    ok = crv_pad_push_event (trans->srcpad, crv_event_new_caps (outcaps));
  if (outcaps)
    crv_caps_unref (outcaps);
  trans->priv->caps_refused = !ok;
  return ok;
}

static gboolean
default_sink_event (CrvBaseTransform *trans, CrvEvent *event)
{
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_CAPS: {
      CrvCaps *caps = NULL;
      crv_event_parse_caps (event, &caps);
      /* The incoming event goes no further, as negotiate sends a new one with the output caps. It
         is released only afterwards because caps was read out of it. */
      gboolean ok = negotiate (trans, caps);
      crv_event_unref (event);
      return ok;
    }
    case CRV_EVENT_SEGMENT: {
      const CrvSegment *segment;
      crv_event_parse_segment (event, &segment);
      trans->segment = *segment;
      break;
    }
    case CRV_EVENT_FLUSH_STOP:
      crv_segment_init (&trans->segment, CRV_FORMAT_UNDEFINED);
      break;
    default:
      break;
  }
  return crv_pad_push_event (trans->srcpad, event);
}

static gboolean
default_src_event (CrvBaseTransform *trans, CrvEvent *event)
{
  return crv_pad_push_event (trans->sinkpad, event);
}

static gboolean
transform_pad_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvBaseTransform *trans = CRV_BASE_TRANSFORM (parent);
  CrvBaseTransformClass *klass = CRV_BASE_TRANSFORM_GET_CLASS (trans);
  return pad == trans->sinkpad ? klass->sink_event (trans, event) : klass->src_event (trans, event);
}

static gboolean
transform_pad_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  CrvBaseTransform *trans = CRV_BASE_TRANSFORM (parent);
  CrvBaseTransformClass *klass = CRV_BASE_TRANSFORM_GET_CLASS (trans);
  /* The subclass is asked first; FALSE means it did not handle the query, which then falls through
     to the defaults. */
  if (klass->query && klass->query (trans, pad->direction, query))
    return TRUE;
  switch (CRV_QUERY_TYPE (query)) {
    case CRV_QUERY_CAPS: {
      CrvCaps *filter = NULL;
      crv_query_parse_caps (query, &filter);
      CrvCaps *caps = query_caps (trans, pad, filter);
      crv_query_set_caps_result (query, caps);
      crv_caps_unref (caps);
      return TRUE;
    }
    case CRV_QUERY_ACCEPT_CAPS: {
      CrvCaps *caps = NULL;
      crv_query_parse_accept_caps (query, &caps);
      CrvCaps *possible = query_caps (trans, pad, NULL);
      /* An overlap is enough, the caps need not lie wholly within what is possible. NULL caps are
         answered with FALSE. */
      crv_query_set_accept_caps_result (query, caps && crv_caps_can_intersect (caps, possible));
      crv_caps_unref (possible);
      return TRUE;
    }
    default:
      return crv_pad_peer_query (other_pad (trans, pad), query);
  }
}

static CrvFlowReturn
transform_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvBaseTransform *trans = CRV_BASE_TRANSFORM (parent);
  CrvBaseTransformClass *klass = CRV_BASE_TRANSFORM_GET_CLASS (trans);
  if (trans->priv->caps_refused) {
    crv_buffer_unref (buffer);
    return CRV_FLOW_NOT_NEGOTIATED;
  }
  CrvFlowReturn ret = CRV_FLOW_OK;
  /* transform hands its output back through out, so the input is released here whatever it
     returned; transform_ip works on the buffer itself. If both are set transform wins, and with
     neither the buffer passes unchanged. */
  if (klass->transform) {
    CrvBuffer *out = NULL;
    ret = klass->transform (trans, buffer, &out);
    crv_buffer_unref (buffer);
    buffer = out;
  } else if (klass->transform_ip) {
    ret = klass->transform_ip (trans, buffer);
  }
  /* OK without a buffer is a valid outcome: there is nothing to push for this input. On any other
     result a buffer left over is dropped. */
  if (ret != CRV_FLOW_OK || buffer == NULL) {
    if (buffer)
      crv_buffer_unref (buffer);
    return ret;
  }
  return crv_pad_push (trans->srcpad, buffer);
}

static CrvStateChangeResult
transform_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvBaseTransform *trans = CRV_BASE_TRANSFORM (element);
  CrvBaseTransformClass *klass = CRV_BASE_TRANSFORM_GET_CLASS (trans);
  /* State is reset before start, and start runs before the parent's step, which is skipped if
     start fails. On the way down stop runs after the parent's step, whatever that returned. */
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    crv_segment_init (&trans->segment, CRV_FORMAT_UNDEFINED);
    trans->priv->caps_refused = FALSE;
    if (klass->start && !klass->start (trans))
      return CRV_STATE_CHANGE_FAILURE;
  }
  CrvStateChangeResult ret = parent_class->change_state (element, transition);
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY && klass->stop)
    klass->stop (trans);
  return ret;
}

static void
crv_base_transform_finalize (GObject *object)
{
  g_free (CRV_BASE_TRANSFORM (object)->priv);
  G_OBJECT_CLASS (parent_class)->finalize (object);
}

static void
crv_base_transform_class_init (CrvBaseTransformClass *klass)
{
  parent_class = g_type_class_peek_parent (klass);
  G_OBJECT_CLASS (klass)->finalize = crv_base_transform_finalize;
  CRV_ELEMENT_CLASS (klass)->change_state = transform_change_state;
  /* These four are called without a NULL check, so a subclass may replace them but not clear them.
     The other methods used here are tested first and may stay unset. */
  klass->transform_caps = default_transform_caps;
  klass->fixate_caps = default_fixate_caps;
  klass->sink_event = default_sink_event;
  klass->src_event = default_src_event;
}

static void
crv_base_transform_init (GTypeInstance *instance, gpointer g_class)
{
  CrvBaseTransform *trans = (CrvBaseTransform *) instance;
  trans->priv = g_new0 (CrvBaseTransformPrivate, 1);
  crv_segment_init (&trans->segment, CRV_FORMAT_UNDEFINED);
  /* g_class is the class of the type being created. The instance's own class pointer still names
     this base type during init, so the subclass's templates have to be looked up through g_class. */
  trans->sinkpad = _crv_element_add_template_pad (CRV_ELEMENT (trans), g_class, "sink", CRV_PAD_SINK);
  trans->srcpad = _crv_element_add_template_pad (CRV_ELEMENT (trans), g_class, "src", CRV_PAD_SRC);
  crv_pad_set_chain_function (trans->sinkpad, transform_chain);
  crv_pad_set_event_function (trans->sinkpad, transform_pad_event);
  crv_pad_set_event_function (trans->srcpad, transform_pad_event);
  crv_pad_set_query_function (trans->sinkpad, transform_pad_query);
  crv_pad_set_query_function (trans->srcpad, transform_pad_query);
}
