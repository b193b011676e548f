/* CrvPad: the type, its properties and the setters of its functions, and
 * the pads' links and data flow. Chains and serialized events run under the
 * receiving pad's stream lock; flush-start does not, so it can unblock a
 * streaming thread that waits inside a chain. No object lock is held while
 * calling into another pad. */
#include "crvruntime-private.h"

#include <string.h>

/* Implements the pad type and the traffic over a link, with probes and tracers called along the
   way. A pad keeps its sticky events in a ranked array, and each entry records whether the current
   peer has had it. Linking clears these marks, and the next buffer or serialized event first
   delivers what is unmarked, so the peer learns of stream and caps before the data. The object
   lock guards the array, the current caps and the flags, while a sink pad's chain function and
   serialized events run under its stream lock. Deactivation sets flushing, wakes probes, then
   waits for that lock. */
enum { PROP_0, PROP_CAPS, PROP_DIRECTION, PROP_TEMPLATE, PROP_OFFSET, N_PROPS };
enum { LINKED, UNLINKED, N_SIGNALS };

/* Kept beyond class setup so that store_sticky can notify a caps change by its GParamSpec. */
static GParamSpec *properties[N_PROPS];
static guint signals[N_SIGNALS];

G_DEFINE_TYPE_WITH_PRIVATE (CrvPad, crv_pad, CRV_TYPE_OBJECT)

CrvPadPrivate *
_crv_pad_get_private (CrvPad *pad)
{
  return crv_pad_get_instance_private (pad);
}

static void clear_sticky (CrvPad *pad);

static void
crv_pad_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvPad *pad = CRV_PAD (object);
  switch (prop_id) {
    case PROP_DIRECTION:
      /* No lock is needed, as the property is construct-only and is set before anyone else can see
         the pad. */
      pad->direction = g_value_get_enum (value);
      break;
    case PROP_TEMPLATE: {
      CrvPadTemplate *templ = g_value_get_object (value);
      crv_object_replace ((CrvObject **) &pad->padtemplate, (CrvObject *) templ);
      break;
    }
    case PROP_OFFSET:
      /* The offset has 64 bits, which some platforms do not read or write in one step, so both
         accessors take the lock. */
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
      /* The getter returns a reference of its own, and the value takes it over without adding
         another. */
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

/* Resetting both pointers after the call makes a second run harmless: with no notify left, nothing
   is released twice. */
static void
clear_function (gpointer *data, GDestroyNotify *notify)
{
  if (*notify)
    (*notify) (*data);
  *data = NULL;
  *notify = NULL;
}

/* References to other objects go here, plain memory waits for finalize. Dispose can run again,
   which is why clear_sticky empties the array but does not free it. */
static void
crv_pad_dispose (GObject *object)
{
  CrvPad *pad = CRV_PAD (object);
  _crv_pad_clear_probes (pad);
  clear_sticky (pad);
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
  /* The array has no clear function, so freeing it would not drop the events; clear_sticky did
     that in dispose. The private data must be used before the parent's finalize runs. */
  g_array_unref (_crv_pad_get_private (pad)->sticky);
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
  /* Construct-only, because link checks, event routing and the inner pad of a ghost pad all rely
     on a direction that does not change. */
  properties[PROP_DIRECTION] = g_param_spec_enum ("direction", "Direction", "The direction of the pad",
      CRV_TYPE_PAD_DIRECTION, CRV_PAD_UNKNOWN,
      G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  properties[PROP_TEMPLATE] = g_param_spec_object ("template", "Template",
      "The CrvPadTemplate of this pad", CRV_TYPE_PAD_TEMPLATE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_OFFSET] = g_param_spec_int64 ("offset", "Offset",
      "The running time offset of the pad", G_MININT64, G_MAXINT64, 0,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (gobject_class, N_PROPS, properties);

  /* With G_SIGNAL_RUN_LAST the class's own handler runs after the handlers connected in the
     ordinary way. crv_pad_link emits the signal on both pads. */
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
  _crv_pad_get_private (pad)->sticky = g_array_new (FALSE, TRUE, sizeof (CrvStickyEvent));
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
  /* A template can ask for a subtype of CrvPad; G_TYPE_NONE means the plain type. */
  GType type = templ->gtype != G_TYPE_NONE ? templ->gtype : CRV_TYPE_PAD;
  return g_object_new (type, "name", name, "direction", templ->direction, "template", templ, NULL);
}

CrvPad *
crv_pad_new_from_static_template (CrvStaticPadTemplate *templ, const gchar *name)
{
  CrvPadTemplate *pad_template = crv_static_pad_template_get (templ);
  if (!pad_template)
    return NULL;
  /* A floating template is sunk so that this function owns a reference. It can drop that one after
     the pad has received the template through its property. */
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
  /* The inner pad of a ghost pad has a pad as its parent. That is not an element, so the reference
     just obtained is dropped and the answer is NULL. */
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

/* The reference is taken under the lock, so the peer cannot go away between reading the field and
   using it. The caller must unref the result. */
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

/* A pad without a template counts as taking any caps, so it never fails the caps test in
   check_link. The caller owns the result. */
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
  /* The lock covers the ref as well, because store_sticky or clear_sticky may replace the pad's
     caps from another thread. */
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

/* The field name is pasted into three members: chain gives chainfunc, chaindata and chainnotify.
   The data of the previous function is released before the new one is stored. No lock is taken, so
   functions should be set before the pad carries data. */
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
  /* The table is indexed by the negated result: -4 gives "no common format". Anything outside the
     table, including positive values, gives "unknown". */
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
    /* Results without a name of their own are reported by their sign. */
    default: return ret > 0 ? "custom-success" : "custom-error";
  }
}

/* ---- links --------------------------------------------------------------- */

static CrvObject *
grandparent (CrvPad *pad)
{
  /* A pad in no element, or in an element without a container, gives NULL, so two elements without
     containers pass as siblings. */
  CrvObject *parent = CRV_OBJECT_PARENT (pad);
  if (parent == NULL || !CRV_IS_ELEMENT (parent))
    return NULL;
  return CRV_OBJECT_PARENT (parent);
}

/* The first failing test decides the result: direction, hierarchy, then caps. Whether a pad is
   already linked is not tested here. */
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
  /* Only templates are compared. Whether the caps of the actual stream fit shows later, when the
     peer accepts or refuses the CAPS event. */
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
  /* The peers are read without a lock, so this is advice for the moment; crv_pad_link makes the
     binding test. */
  return srcpad->peer == NULL && sinkpad->peer == NULL && check_link (srcpad, sinkpad) == CRV_PAD_LINK_OK;
}

/* Sets both peers, runs callbacks and signals without locks, and sends no event itself. The sticky
   events are only marked as due, so delivery is left to the next push from srcpad. */
CrvPadLinkReturn
crv_pad_link (CrvPad *srcpad, CrvPad *sinkpad)
{
  g_return_val_if_fail (CRV_IS_PAD (srcpad) && CRV_IS_PAD (sinkpad), CRV_PAD_LINK_REFUSED);
  CrvPadLinkReturn ret = check_link (srcpad, sinkpad);
  if (ret != CRV_PAD_LINK_OK)
    return ret;
  /* Lock order is source, then sink, the same as in crv_pad_unlink; mixing the orders could
     deadlock two threads. */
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
  /* The new peer gets the stream's sticky events before the next data. */
  CRV_OBJECT_LOCK (srcpad);
  /* Marks left from an earlier peer would make send_pending_sticky skip events that the new peer
     has never seen. */
  GArray *sticky = _crv_pad_get_private (srcpad)->sticky;
  for (guint i = 0; i < sticky->len; i++)
    g_array_index (sticky, CrvStickyEvent, i).received = FALSE;
  CRV_OBJECT_UNLOCK (srcpad);
  return CRV_PAD_LINK_OK;
}

gboolean
crv_pad_unlink (CrvPad *srcpad, CrvPad *sinkpad)
{
  g_return_val_if_fail (CRV_IS_PAD (srcpad) && CRV_IS_PAD (sinkpad), FALSE);
  CRV_OBJECT_LOCK (srcpad);
  CRV_OBJECT_LOCK (sinkpad);
  /* Requiring both pointers to match keeps a call with the wrong partner from cutting one half of
     another link. */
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
  /* The references from the peer fields are held until here, so handlers of the unlinked signal
     still get live pads. */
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
  /* The flag is set before the wake-up, so a thread that was held in a probe finds it when it
     looks again. */
  if (flushing)
    _crv_pad_wake_probes (pad);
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
  /* A thread held in a probe may own the stream lock. It has to be woken first, or the wait for
     that lock below might not end. */
  if (!active)
    _crv_pad_wake_probes (pad);
  /* The inner pad is switched before the early return, so it follows even when the ghost pad's own
     state is unchanged. */
  if (CRV_IS_GHOST_PAD (pad)) {
    CrvPad *internal = crv_ghost_pad_get_internal (CRV_GHOST_PAD (pad));
    crv_pad_set_active (internal, active);
  }
  /* A repeated call stops here and does not run activatemodefunc again. */
  if (was_active == active)
    return TRUE;
  gboolean ok = TRUE;
  if (pad->activatemodefunc)
    ok = pad->activatemodefunc (pad, CRV_OBJECT_PARENT (pad), CRV_PAD_MODE_PUSH, active);
  if (!active) {
    /* Wait for a streaming thread to leave the pad. */
    CRV_PAD_STREAM_LOCK (pad);
    /* With the stream lock held no chain is running. The pad forgets its sticky events and caps,
       so the next activation starts without those of the old stream. */
    clear_sticky (pad);
    CRV_PAD_STREAM_UNLOCK (pad);
  }
  return ok;
}

/* ---- sticky events ----------------------------------------------------------- */

static gint
sticky_rank (CrvEventType type)
{
  /* One table answers two questions: which events are sticky, and in what order a peer must get
     them. A type that is not listed has rank -1, so adding one here makes it sticky. */
  static const CrvEventType order[] = {
    CRV_EVENT_STREAM_START, CRV_EVENT_CAPS, CRV_EVENT_SEGMENT, CRV_EVENT_TAG, CRV_EVENT_TOC, CRV_EVENT_EOS,
  };
  for (guint i = 0; i < G_N_ELEMENTS (order); i++)
    if (order[i] == type)
      return (gint) i;
  return -1;
}

gboolean
crv_event_is_sticky (CrvEvent *event)
{
  return sticky_rank (CRV_EVENT_TYPE (event)) >= 0;
}

/* The caller must hold the object lock. store_sticky removes the old entry before it adds one, so
   there is at most one per type and the search can stop at the first match. */
static void
sticky_remove_locked (GArray *sticky, CrvEventType type)
{
  for (guint i = 0; i < sticky->len; i++) {
    CrvStickyEvent *entry = &g_array_index (sticky, CrvStickyEvent, i);
    if (CRV_EVENT_TYPE (entry->event) == type) {
      crv_event_unref (entry->event);
      g_array_remove_index (sticky, i);
      return;
    }
  }
}

/* Keeps the event in its place among the pad's sticky events; caps become
 * the pad's current caps. */
static void
store_sticky (CrvPad *pad, CrvEvent *event)
{
  CrvEventType type = CRV_EVENT_TYPE (event);
  gint rank = sticky_rank (type);
  CrvCaps *caps = NULL;
  if (type == CRV_EVENT_CAPS)
    crv_event_parse_caps (event, &caps);
  CRV_OBJECT_LOCK (pad);
  GArray *sticky = _crv_pad_get_private (pad)->sticky;
  /* A new event takes the place of an older one of the same type. */
  sticky_remove_locked (sticky, type);
  /* A new stream cancels the end of the previous one; otherwise the old EOS would be sent again
     after the new start. */
  if (type == CRV_EVENT_STREAM_START)
    sticky_remove_locked (sticky, CRV_EVENT_EOS);
  /* Finds the first entry that does not rank lower. With STREAM_START (0), CAPS (1) and EOS (5)
     stored, a TAG (3) passes two entries and is inserted at index 2, ahead of EOS. */
  guint at = 0;
  while (at < sticky->len && sticky_rank (CRV_EVENT_TYPE (g_array_index (sticky, CrvStickyEvent, at).event)) < rank)
    at++;
  /* A fresh entry counts as not received, even if the peer had an earlier event of the same type. */
  CrvStickyEvent entry = { crv_event_ref (event), FALSE };
  g_array_insert_val (sticky, at, entry);
  if (caps)
    crv_caps_replace (&pad->caps, caps);
  CRV_OBJECT_UNLOCK (pad);
  /* Handlers may read the caps, which takes the object lock, so the notification comes after the
     unlock. */
  if (caps)
    g_object_notify_by_pspec (G_OBJECT (pad), properties[PROP_CAPS]);
}

static void
clear_sticky (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  GArray *sticky = _crv_pad_get_private (pad)->sticky;
  for (guint i = 0; i < sticky->len; i++)
    crv_event_unref (g_array_index (sticky, CrvStickyEvent, i).event);
  /* Only the length is reset, as the array itself is needed again at the next activation. */
  g_array_set_size (sticky, 0);
  crv_caps_replace (&pad->caps, NULL);
  CRV_OBJECT_UNLOCK (pad);
}

/* Returns a reference the caller must drop, or NULL if the pad holds no event of that type. */
CrvEvent *
crv_pad_get_sticky_event (CrvPad *pad, CrvEventType type)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  CrvEvent *found = NULL;
  CRV_OBJECT_LOCK (pad);
  GArray *sticky = _crv_pad_get_private (pad)->sticky;
  for (guint i = 0; i < sticky->len && !found; i++)
    if (CRV_EVENT_TYPE (g_array_index (sticky, CrvStickyEvent, i).event) == type)
      found = crv_event_ref (g_array_index (sticky, CrvStickyEvent, i).event);
  CRV_OBJECT_UNLOCK (pad);
  return found;
}

void
crv_pad_sticky_events_foreach (CrvPad *pad, CrvPadStickyEventsForeachFunction func, gpointer user_data)
{
  g_return_if_fail (CRV_IS_PAD (pad) && func != NULL);
  CRV_OBJECT_LOCK (pad);
  GArray *sticky = _crv_pad_get_private (pad)->sticky;
  /* A copy with its own references lets func run without the lock. It may call back into the pad,
     and changes to the pad's list do not disturb the walk. */
  GPtrArray *events = g_ptr_array_new_with_free_func ((GDestroyNotify) crv_mini_object_unref);
  for (guint i = 0; i < sticky->len; i++)
    g_ptr_array_add (events, crv_event_ref (g_array_index (sticky, CrvStickyEvent, i).event));
  CRV_OBJECT_UNLOCK (pad);
  /* The condition does the work: the walk ends when func returns FALSE. */
  for (guint i = 0; i < events->len && func (pad, g_ptr_array_index (events, i), user_data); i++)
    ;
  g_ptr_array_unref (events);
}

gchar *
crv_pad_get_stream_id (CrvPad *pad)
{
  CrvEvent *event = crv_pad_get_sticky_event (pad, CRV_EVENT_STREAM_START);
  if (event == NULL)
    return NULL;
  const gchar *id = NULL;
  crv_event_parse_stream_start (event, &id);
  /* The id belongs to the event, so it is copied before the event is dropped. */
  gchar *copy = g_strdup (id);
  crv_event_unref (event);
  return copy;
}

/* What a flush leaves on a pad it passes: the flushing flag; after it, no
 * segment and no end of stream. */
static void
note_flush (CrvPad *pad, CrvEvent *event)
{
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_FLUSH_START) {
    crv_pad_set_flushing (pad, TRUE);
  } else if (CRV_EVENT_TYPE (event) == CRV_EVENT_FLUSH_STOP) {
    crv_pad_set_flushing (pad, FALSE);
    CRV_OBJECT_LOCK (pad);
    /* The other sticky events survive a flush. The peer's copy is handled the same way when the
       FLUSH_STOP reaches it. */
    sticky_remove_locked (_crv_pad_get_private (pad)->sticky, CRV_EVENT_SEGMENT);
    sticky_remove_locked (_crv_pad_get_private (pad)->sticky, CRV_EVENT_EOS);
    CRV_OBJECT_UNLOCK (pad);
  }
}

static gboolean send_event (CrvPad *pad, CrvEvent *event);

/* event is compared, not used: the pad's own entry holds it. */
static void
mark_received (CrvPad *pad, CrvEvent *event, gboolean received)
{
  CRV_OBJECT_LOCK (pad);
  GArray *sticky = _crv_pad_get_private (pad)->sticky;
  /* If the entry was replaced in the meantime nothing matches, and the newer event keeps its own
     mark. */
  for (guint i = 0; i < sticky->len; i++)
    if (g_array_index (sticky, CrvStickyEvent, i).event == event)
      g_array_index (sticky, CrvStickyEvent, i).received = received;
  CRV_OBJECT_UNLOCK (pad);
}

/* Hands the peer the sticky events it has not had, in order; caps it
 * refuses make not-negotiated. */
static CrvFlowReturn
send_pending_sticky (CrvPad *pad, CrvPad *peer)
{
  /* Each round searches from the start, because the lock is released while the peer handles an
     event and the array may have changed by then. */
  for (;;) {
    CrvEvent *next = NULL;
    CRV_OBJECT_LOCK (pad);
    GArray *sticky = _crv_pad_get_private (pad)->sticky;
    for (guint i = 0; i < sticky->len && !next; i++)
      if (!g_array_index (sticky, CrvStickyEvent, i).received) {
        /* Marked before the lock is released, so that another pass during the send does not pick
           the same event. */
        g_array_index (sticky, CrvStickyEvent, i).received = TRUE;
        next = crv_event_ref (g_array_index (sticky, CrvStickyEvent, i).event);
      }
    CRV_OBJECT_UNLOCK (pad);
    if (next == NULL)
      return CRV_FLOW_OK;
    gboolean is_caps = CRV_EVENT_TYPE (next) == CRV_EVENT_CAPS;
    /* Only refused caps stop the flow, since data in an unknown format would follow. Another type
       that is refused stays marked and is not offered again from here. */
    if (!send_event (peer, next) && is_caps) {
      mark_received (pad, next, FALSE); /* tried again with the next push */
      return CRV_FLOW_NOT_NEGOTIATED;
    }
  }
}

/* ---- buffers -------------------------------------------------------------- */

static CrvFlowReturn
chain_into (CrvPad *peer, CrvBuffer *buffer)
{
  CRV_PAD_STREAM_LOCK (peer);
  CRV_OBJECT_LOCK (peer);
  /* Read with the stream lock held, so a flush or EOS that came in during the wait is noticed. */
  gboolean flushing = CRV_OBJECT_FLAG_IS_SET (peer, CRV_PAD_FLAG_FLUSHING);
  gboolean eos = CRV_OBJECT_FLAG_IS_SET (peer, CRV_PAD_FLAG_EOS);
  CRV_OBJECT_UNLOCK (peer);
  CrvFlowReturn ret;
  /* Probes get the address of this pointer and may exchange the buffer, so their result is read
     back from it. */
  gpointer data = buffer;
  if (flushing) {
    ret = CRV_FLOW_FLUSHING;
  } else if (eos) {
    ret = CRV_FLOW_EOS;
  } else if (peer->chainfunc == NULL) {
    ret = CRV_FLOW_NOT_SUPPORTED;
  } else {
    CrvProbeOutcome outcome = _crv_pad_run_probes (peer, CRV_PAD_PROBE_TYPE_BUFFER | CRV_PAD_PROBE_TYPE_PUSH, &data);
    buffer = data;
    if (outcome == CRV_PROBE_PASSED) {
      /* The chain function owns the buffer now. The other paths leave the pointer set, and the
         single unref at the end covers them. */
      buffer = NULL;
      ret = peer->chainfunc (peer, CRV_OBJECT_PARENT (peer), data);
    } else {
      /* A buffer that a probe took out of the stream counts as delivered, so the sender carries
         on. */
      ret = outcome == CRV_PROBE_FLUSHED ? CRV_FLOW_FLUSHING : CRV_FLOW_OK;
    }
  }
  CRV_PAD_STREAM_UNLOCK (peer);
  /* The buffer is dropped after the stream lock is released, so freeing it does not hold up the
     stream. */
  if (buffer)
    crv_buffer_unref (buffer);
  return ret;
}

static CrvFlowReturn
push_buffer (CrvPad *pad, CrvBuffer *buffer)
{
  gpointer data = buffer;
  /* Probes run before the flags and the peer are read. A probe may hold the thread for a while,
     and the state is then looked up afresh. */
  CrvProbeOutcome outcome = _crv_pad_run_probes (pad, CRV_PAD_PROBE_TYPE_BUFFER | CRV_PAD_PROBE_TYPE_PUSH, &data);
  if (outcome != CRV_PROBE_PASSED) {
    crv_buffer_unref (data);
    return outcome == CRV_PROBE_FLUSHED ? CRV_FLOW_FLUSHING : CRV_FLOW_OK;
  }
  buffer = data;
  CRV_OBJECT_LOCK (pad);
  gboolean flushing = CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_FLUSHING);
  CrvPad *peer = pad->peer ? g_object_ref (pad->peer) : NULL;
  CRV_OBJECT_UNLOCK (pad);
  /* Flushing is tested first, then the link, then the pending events. CRV_FLOW_OK can only come
     from send_pending_sticky, so peer is not NULL when the buffer is chained. */
  CrvFlowReturn ret = flushing ? CRV_FLOW_FLUSHING : peer ? send_pending_sticky (pad, peer) : CRV_FLOW_NOT_LINKED;
  if (ret == CRV_FLOW_OK)
    ret = chain_into (peer, buffer);
  else
    crv_buffer_unref (buffer);
  if (peer)
    g_object_unref (peer);
  return ret;
}

CrvFlowReturn
crv_pad_push (CrvPad *pad, CrvBuffer *buffer)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && pad->direction == CRV_PAD_SRC, CRV_FLOW_ERROR);
  /* Both hooks share this record; the second one finds the result in flow. */
  CrvTracerHookArgs args = { .pad = pad, .buffer = buffer };
  _crv_tracers_call (CRV_TRACER_HOOK_PAD_PUSH_PRE, &args);
  _crv_pad_enter (pad);
  args.flow = push_buffer (pad, buffer);
  _crv_pad_leave (pad);
  _crv_tracers_call (CRV_TRACER_HOOK_PAD_PUSH_POST, &args);
  return args.flow;
}

/* ---- events --------------------------------------------------------------- */

static CrvPadProbeType
event_probe_type (CrvEvent *event)
{
  CrvEventType type = CRV_EVENT_TYPE (event);
  /* Flush events carry a probe type of their own in place of an upstream or downstream one. */
  if (type == CRV_EVENT_FLUSH_START || type == CRV_EVENT_FLUSH_STOP)
    return CRV_PAD_PROBE_TYPE_EVENT_FLUSH | CRV_PAD_PROBE_TYPE_PUSH;
  return CRV_PAD_PROBE_TYPE_PUSH
      | (crv_event_is_upstream (event) ? CRV_PAD_PROBE_TYPE_EVENT_UPSTREAM : CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
}

/* Runs the probes on an event; FALSE when it goes no further, with *ok
 * what the push answers. */
static gboolean
probe_event (CrvPad *pad, CrvEvent **event, gboolean *ok)
{
  gpointer data = *event;
  CrvProbeOutcome outcome = _crv_pad_run_probes (pad, event_probe_type (*event), &data);
  *event = data;
  /* For an event that goes no further, only a flush answers FALSE. One that a probe dropped or
     handled answers TRUE, so the sender does not take it for a refusal. */
  if (outcome == CRV_PROBE_PASSED)
    return TRUE;
  crv_event_unref (*event);
  *ok = outcome != CRV_PROBE_FLUSHED;
  return FALSE;
}

/* The receiving side: the pad's event function, serialized events under
 * its stream lock; a sink pad keeps the sticky events it took. */
static gboolean
send_event (CrvPad *pad, CrvEvent *event)
{
  gboolean ok = TRUE;
  if (!probe_event (pad, &event, &ok))
    return ok;
  /* Worked out after the probes, which may have exchanged the event for another. */
  gboolean serialized = crv_event_is_serialized (event) && pad->direction == CRV_PAD_SINK;
  note_flush (pad, event);
  /* A serialized event is turned away before it can wait for the stream lock. FLUSH_STOP must get
     through to end the flush. */
  if (serialized && CRV_EVENT_TYPE (event) != CRV_EVENT_FLUSH_STOP && crv_pad_is_flushing (pad)) {
    crv_event_unref (event);
    return FALSE;
  }
  if (serialized)
    CRV_PAD_STREAM_LOCK (pad);
  /* Set ahead of the event function, so buffers that follow are answered with EOS even if the
     function refuses the event. */
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_EOS && pad->direction == CRV_PAD_SINK) {
    CRV_OBJECT_LOCK (pad);
    CRV_OBJECT_FLAG_SET (pad, CRV_PAD_FLAG_EOS);
    CRV_OBJECT_UNLOCK (pad);
  }
  /* The event function uses up the event, so a second reference is kept for storing it afterwards. */
  CrvEvent *sticky = pad->direction == CRV_PAD_SINK && crv_event_is_sticky (event) ? crv_event_ref (event) : NULL;
  if (pad->eventfunc)
    ok = pad->eventfunc (pad, CRV_OBJECT_PARENT (pad), event);
  else
    ok = crv_pad_event_default (pad, CRV_OBJECT_PARENT (pad), event);
  if (sticky) {
    /* Storing only what was accepted means that a sink pad's current caps are the last ones it
       agreed to. While the event function runs, they are still the previous ones. */
    if (ok)
      store_sticky (pad, sticky);
    crv_event_unref (sticky);
  }
  if (serialized)
    CRV_PAD_STREAM_UNLOCK (pad);
  return ok;
}

gboolean
crv_pad_send_event (CrvPad *pad, CrvEvent *event)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && event != NULL, FALSE);
  return send_event (pad, event);
}

/* A source pad keeps a sticky event and hands the peer what it lacks up to
 * it; the event's answer is whether the peer took it. */
static gboolean
push_downstream (CrvPad *pad, CrvPad *peer, CrvEvent *event)
{
  /* A flush's end comes before anything the peer still lacks. */
  if (!crv_event_is_serialized (event) || CRV_EVENT_TYPE (event) == CRV_EVENT_FLUSH_STOP)
    return send_event (peer, event);
  /* Such an event is not kept on the pad, but it still has its place in the stream, so the pending
     sticky events go ahead of it. */
  if (!crv_event_is_sticky (event)) {
    send_pending_sticky (pad, peer);
    return send_event (peer, event);
  }
  /* The ones the peer lacks go first; this one's answer is its own. */
  store_sticky (pad, event);
  /* store_sticky entered the event as not received. Without this mark send_pending_sticky would
     send it too, and the peer would get it twice. */
  mark_received (pad, event, TRUE);
  send_pending_sticky (pad, peer);
  /* The peer uses up one reference; the other is needed to compare against the stored entry below. */
  gboolean ok = send_event (peer, crv_event_ref (event));
  /* A refused event of any sticky type becomes due again here, so a later push offers it once
     more. */
  if (!ok)
    mark_received (pad, event, FALSE);
  crv_event_unref (event);
  return ok;
}

static gboolean
push_event (CrvPad *pad, CrvEvent *event)
{
  gboolean ok = TRUE;
  if (!probe_event (pad, &event, &ok))
    return ok;
  /* A source pad notes a flush on its way out; a sink pad, whose events go upstream, does not. */
  if (pad->direction == CRV_PAD_SRC)
    note_flush (pad, event);
  CrvPad *peer = crv_pad_get_peer (pad);
  if (peer == NULL) {
    /* Kept for a peer linked later. */
    gboolean sticky = pad->direction == CRV_PAD_SRC && crv_event_is_sticky (event);
    /* Counts as success, because the event will reach the next peer through send_pending_sticky.
       Without a peer, other events are lost and answer FALSE. */
    if (sticky)
      store_sticky (pad, event);
    crv_event_unref (event);
    return sticky;
  }
  ok = pad->direction == CRV_PAD_SRC ? push_downstream (pad, peer, event) : send_event (peer, event);
  g_object_unref (peer);
  return ok;
}

gboolean
crv_pad_push_event (CrvPad *pad, CrvEvent *event)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && event != NULL, FALSE);
  CrvTracerHookArgs args = { .pad = pad, .event = event };
  _crv_tracers_call (CRV_TRACER_HOOK_PAD_PUSH_EVENT_PRE, &args);
  /* Read before the push, which uses up the event. The same value must decide on enter and leave,
     or the two would not pair up. */
  gboolean serialized = crv_event_is_serialized (event);
  if (serialized)
    _crv_pad_enter (pad);
  args.result = push_event (pad, event);
  if (serialized)
    _crv_pad_leave (pad);
  _crv_tracers_call (CRV_TRACER_HOOK_PAD_PUSH_EVENT_POST, &args);
  return args.result;
}

/* Carries the running answer from pad to pad; any stays FALSE if there was no other pad, which
   crv_pad_event_default answers differently from a refusal. */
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
  /* The push uses up a reference, and the original must last until the walk is over. */
  gboolean ok = crv_pad_push_event (pad, crv_event_ref (forward->event));
  /* Upstream events need one taker, downstream ones every branch. */
  if (crv_event_is_upstream (forward->event))
    forward->result |= ok;
  else
    forward->result &= ok;
  return TRUE;
}

/* Uses up the event on every path and sends it on through the other side of the element. */
gboolean
crv_pad_event_default (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  if (parent == NULL || !CRV_IS_ELEMENT (parent)) {
    crv_event_unref (event);
    return FALSE;
  }
  /* The start value is the neutral one: TRUE for the & of downstream events, FALSE for the | of
     upstream ones. One refusal among three branches thus fails a downstream event but not an
     upstream one. */
  ForwardEvent forward = { pad, event, !crv_event_is_upstream (event), FALSE };
  if (pad->direction == CRV_PAD_SINK)
    crv_element_foreach_src_pad (CRV_ELEMENT (parent), forward_event, &forward);
  else
    crv_element_foreach_sink_pad (CRV_ELEMENT (parent), forward_event, &forward);
  /* Needed after the unref, when the event may be gone: a SEEK that met no pad answers FALSE,
     other types TRUE. */
  CrvEventType type = CRV_EVENT_TYPE (event);
  crv_event_unref (event);
  /* An element with no pad to forward to has consumed the event. */
  return forward.any ? forward.result : type != CRV_EVENT_SEEK;
}

/* On a source pad without a peer this still succeeds unless a probe sees a flush, as the caps are
   kept for a later link. */
gboolean
crv_pad_set_caps (CrvPad *pad, CrvCaps *caps)
{
  if (pad->direction == CRV_PAD_SRC)
    return crv_pad_push_event (pad, crv_event_new_caps (caps));
  return crv_pad_send_event (pad, crv_event_new_caps (caps));
}

/* ---- queries -------------------------------------------------------------- */

/* A query leaving a source pad travels downstream. */
static CrvPadProbeType
query_probe_type (CrvPad *pad, gboolean outgoing)
{
  /* Outgoing at a source pad compares TRUE with TRUE and means downstream. Incoming at a sink pad
     compares FALSE with FALSE and is downstream too; the two mixed cases are upstream. */
  gboolean downstream = (pad->direction == CRV_PAD_SRC) == outgoing;
  return CRV_PAD_PROBE_TYPE_PUSH | (downstream ? CRV_PAD_PROBE_TYPE_QUERY_DOWNSTREAM : CRV_PAD_PROBE_TYPE_QUERY_UPSTREAM);
}

/* TRUE when a probe took the query: *answer says whether it is answered. */
static gboolean
probed_query (CrvPad *pad, CrvQuery *query, gboolean outgoing, gboolean *answer)
{
  gpointer data = query;
  /* Handled means that the probe filled in the answer. A query that was dropped or flushed also
     ends here, but unanswered. */
  CrvProbeOutcome outcome = _crv_pad_run_probes (pad, query_probe_type (pad, outgoing), &data);
  *answer = outcome == CRV_PROBE_HANDLED;
  return outcome != CRV_PROBE_PASSED;
}

gboolean
crv_pad_query (CrvPad *pad, CrvQuery *query)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && query != NULL, FALSE);
  gboolean answer;
  /* Comes before the tracer hooks, so these do not see a query that a probe took. */
  if (probed_query (pad, query, FALSE, &answer))
    return answer;
  CrvTracerHookArgs args = { .pad = pad, .query = query };
  _crv_tracers_call (CRV_TRACER_HOOK_PAD_QUERY_PRE, &args);
  if (pad->queryfunc)
    args.result = pad->queryfunc (pad, CRV_OBJECT_PARENT (pad), query);
  else
    args.result = crv_pad_query_default (pad, CRV_OBJECT_PARENT (pad), query);
  _crv_tracers_call (CRV_TRACER_HOOK_PAD_QUERY_POST, &args);
  return args.result;
}

gboolean
crv_pad_peer_query (CrvPad *pad, CrvQuery *query)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && query != NULL, FALSE);
  gboolean answer;
  /* Runs this pad's probes for an outgoing query; crv_pad_query then runs the peer's for the
     incoming one. */
  if (probed_query (pad, query, TRUE, &answer))
    return answer;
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
  /* The same query object goes to one pad after another and is not used up. */
  forward->result = crv_pad_peer_query (pad, forward->query);
  return !forward->result; /* the first answer ends the walk */
}

/* Separate from crv_pad_query_default so that the caps handler can ask the other side first and
   then narrow its answer. */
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
  /* The answer is written into the same query, so other is read from it and intersected before the
     final result replaces it. If the other side takes B and C and the template allows A and B, the
     result is B. */
  if (forward_to_other_side (pad, parent, query))
    crv_query_parse_caps_result (query, &other);
  if (other)
    result = crv_caps_intersect (other, templ);
  else
    result = filter ? crv_caps_intersect (filter, templ) : crv_caps_ref (templ);
  crv_query_set_caps_result (query, result);
  crv_caps_unref (result);
  crv_caps_unref (templ);
  /* Answered in each case, since the template is an answer even without the other side. */
  return TRUE;
}

static gboolean
query_accept_caps_default (CrvPad *pad, CrvQuery *query)
{
  CrvCaps *caps = NULL;
  crv_query_parse_accept_caps (query, &caps);
  /* Goes through the pad's own query function, so an element that narrows its caps there also
     decides what is accepted. */
  CrvCaps *possible = crv_pad_query_caps (pad, caps);
  /* An overlap is enough, and NULL caps are refused. The TRUE returned below only says that the
     query was answered; the verdict is in the query. */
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
  /* The parsed caps belong to the query, so a reference is taken before the query is dropped. */
  if (caps)
    caps = crv_caps_ref (caps);
  crv_query_unref (query);
  if (caps)
    return caps;
  /* The peer's template is not consulted: with no answer from there, nothing limits the caps
     beyond the filter. */
  if (peer)
    return filter ? crv_caps_ref (filter) : crv_caps_new_any ();
  return crv_caps_within (crv_pad_get_pad_template_caps (pad), filter);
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
  /* Two values are in play: ok says whether anyone answered, result what the answer was. Silence
     counts as a refusal, except when the peer was asked and the pad has none. */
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
  /* The query is owned here and dropped below. On failure value is left as the caller set it. */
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
  /* Only the first call creates the task. Later ones start the same task again with the function
     it already has. */
  if (task == NULL) {
    task = crv_task_new (func, user_data, notify);
    crv_task_set_lock (task, CRV_PAD_GET_STREAM_LOCK (pad));
    /* For pad "sink" of element "mix" this gives "mix:sink"; the part before the colon is empty
       without a parent. */
    gchar *name = g_strdup_printf ("%s:%s", CRV_OBJECT_PARENT (pad) ? CRV_OBJECT_NAME (CRV_OBJECT_PARENT (pad)) : "",
        CRV_OBJECT_NAME (pad));
    crv_task_set_name (task, name);
    g_free (name);
    pad->task = task;
  } else if (notify) {
    /* The user_data of this call has no task to own it, so it is released right away. */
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
  /* FALSE also when the pad has no task, unlike crv_pad_stop_task, for which that is success. */
  return task ? crv_task_pause (task) : FALSE;
}

gboolean
crv_pad_stop_task (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  CrvTask *task = pad->task;
  /* Cleared under the lock, so that of two concurrent callers only one frees the task, and a later
     crv_pad_start_task makes a new one. */
  pad->task = NULL;
  CRV_OBJECT_UNLOCK (pad);
  if (task == NULL)
    return TRUE;
  crv_task_free (task); /* stops and joins, or lets the thread end itself */
  return TRUE;
}
