/* Links and data flow of pads. Chains and serialized events run under the
 * receiving pad's stream lock; flush-start does not, so it can unblock a
 * streaming thread that waits inside a chain. No object lock is held while
 * calling into another pad. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <string.h>

/* Connects a source pad to a sink pad and moves buffers, events and queries over that link. Linked
   pads hold a reference to each other in their peer fields, written under both object locks. A
   push takes its own reference to the peer, drops the lock and then runs the peer's chain or event
   function; the default event and query handlers carry on through the pads on the element's other
   side. The flushing and EOS flags decide whether a pad still takes buffers. Element helpers find
   or request pads to link, and a ghost pad relays through an inner pad of the opposite direction. */
static const gchar *const link_names[] = {
  "ok", "wrong hierarchy", "was linked", "wrong direction", "no common format", "no scheduler", "refused",
};

const gchar *
crv_pad_link_get_name (CrvPadLinkReturn ret)
{
  /* Results are looked up by their negated value, so the order of link_names must follow the enum:
     -2 becomes index 2, "was linked". A positive value such as 1 wraps to a huge unsigned number
     and ends as "unknown". */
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
    /* Values without a case of their own are told apart by sign alone. */
    default: return ret > 0 ? "custom-success" : "custom-error";
  }
}

/* ---- links --------------------------------------------------------------- */

static CrvObject *
grandparent (CrvPad *pad)
{
  /* NULL stands both for a pad outside an element and for an element without a parent. Two
     elements that are in no container therefore compare as equal in check_link. No reference is
     taken on the result. */
  CrvObject *parent = CRV_OBJECT_PARENT (pad);
  if (parent == NULL || !CRV_IS_ELEMENT (parent))
    return NULL;
  return CRV_OBJECT_PARENT (parent);
}

/* Tests direction, then hierarchy, then template caps, and reports the first that fails. The peer
   fields are left to the callers. */
static CrvPadLinkReturn
check_link (CrvPad *srcpad, CrvPad *sinkpad)
{
  if (srcpad->direction != CRV_PAD_SRC || sinkpad->direction != CRV_PAD_SINK)
    return CRV_PAD_LINK_WRONG_DIRECTION;
  /* Siblings only, unless a ghost pad's inner pad is one end. */
  gboolean both_in_elements = CRV_OBJECT_PARENT (srcpad) && CRV_IS_ELEMENT (CRV_OBJECT_PARENT (srcpad))
      && CRV_OBJECT_PARENT (sinkpad) && CRV_IS_ELEMENT (CRV_OBJECT_PARENT (sinkpad));
  /* The elements' containers are compared, not the elements, so pads of two elements in one bin
     may link while pads from different bins may not. */
  if (both_in_elements && grandparent (srcpad) != grandparent (sinkpad))
    return CRV_PAD_LINK_WRONG_HIERARCHY;
  /* Templates decide here, not the current caps, so a link can be made before any caps are known.
     Both results are references of our own and are dropped after the comparison. */
  CrvCaps *srccaps = crv_pad_get_pad_template_caps (srcpad);
  CrvCaps *sinkcaps = crv_pad_get_pad_template_caps (sinkpad);
  gboolean compatible = crv_caps_can_intersect (srccaps, sinkcaps);
  crv_caps_unref (srccaps);
  crv_caps_unref (sinkcaps);
  return compatible ? CRV_PAD_LINK_OK : CRV_PAD_LINK_NOFORMAT;
}

/* Gives a snapshot taken without locks. The state may change before a link is made, so
   crv_pad_link looks at the peers again under both locks. */
gboolean
crv_pad_can_link (CrvPad *srcpad, CrvPad *sinkpad)
{
  return srcpad->peer == NULL && sinkpad->peer == NULL && check_link (srcpad, sinkpad) == CRV_PAD_LINK_OK;
}

/* On success each pad owns a reference to the other until crv_pad_unlink. The link functions and
   signals run after both locks are released, source side first, because they may call back into
   the pads. */
CrvPadLinkReturn
crv_pad_link (CrvPad *srcpad, CrvPad *sinkpad)
{
  g_return_val_if_fail (CRV_IS_PAD (srcpad) && CRV_IS_PAD (sinkpad), CRV_PAD_LINK_REFUSED);
  CrvPadLinkReturn ret = check_link (srcpad, sinkpad);
  if (ret != CRV_PAD_LINK_OK)
    return ret;
  /* The source pad is locked first here and in crv_pad_unlink. With one order in both places, two
     threads working on the same pair cannot each hold one lock and wait for the other. */
  CRV_OBJECT_LOCK (srcpad);
  CRV_OBJECT_LOCK (sinkpad);
  /* One busy end is enough to refuse. Testing and setting under the same locks keeps two threads
     from both linking the same pad. */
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
    /* The event goes straight to the sink pad. Pushing it from the source pad would only store
       caps there that it already has. */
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
  /* Both directions must match, so a call for two pads that are linked elsewhere changes nothing
     and returns FALSE. */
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
  /* These are the references the two peer fields held. They are dropped last so that both pads
     outlive the callbacks and signal handlers above. */
  g_object_unref (sinkpad);
  g_object_unref (srcpad);
  return TRUE;
}

/* ---- flags ---------------------------------------------------------------- */

void
crv_pad_set_flushing (CrvPad *pad, gboolean flushing)
{
  /* The end of a flush also clears EOS, so a pad that had reached end of stream takes buffers
     again. The start of a flush leaves EOS as it is. */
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
  /* The old state is kept so that a repeated call with the same value refreshes the flags but does
     not run activatemodefunc a second time. */
  gboolean was_active = pad->mode != CRV_PAD_MODE_NONE;
  if (active)
    CRV_OBJECT_FLAG_UNSET (pad, CRV_PAD_FLAG_FLUSHING | CRV_PAD_FLAG_EOS);
  else
    CRV_OBJECT_FLAG_SET (pad, CRV_PAD_FLAG_FLUSHING);
  /* On deactivation the flushing flag is already set when the stream lock is requested further
     down. New buffers are then turned away instead of keeping that lock busy. */
  pad->mode = active ? CRV_PAD_MODE_PUSH : CRV_PAD_MODE_NONE;
  CRV_OBJECT_UNLOCK (pad);
  if (CRV_IS_GHOST_PAD (pad)) {
    /* This comes before the early return, so the inner pad is brought in line even when the ghost
       pad itself does not change. */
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
    /* Caps are dropped only with the stream lock held, so they do not vanish in the middle of a
       running chain. */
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
  /* From here on the buffer belongs to this function: each path either drops it or hands it to the
     peer's chain function, and the caller must not use it afterwards. */
  CRV_OBJECT_LOCK (pad);
  if (CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_FLUSHING)) {
    CRV_OBJECT_UNLOCK (pad);
    crv_buffer_unref (buffer);
    return CRV_FLOW_FLUSHING;
  }
  /* Another thread may unlink the pads as soon as the lock is released. The extra reference keeps
     the peer alive until the push is done. */
  CrvPad *peer = pad->peer ? g_object_ref (pad->peer) : NULL;
  CRV_OBJECT_UNLOCK (pad);
  if (peer == NULL) {
    crv_buffer_unref (buffer);
    return CRV_FLOW_NOT_LINKED;
  }
  CrvFlowReturn ret;
  CRV_PAD_STREAM_LOCK (peer);
  CRV_OBJECT_LOCK (peer);
  /* The flags are read after the stream lock is obtained, because a flush or an EOS may have
     arrived while this thread waited for it. */
  gboolean flushing = CRV_OBJECT_FLAG_IS_SET (peer, CRV_PAD_FLAG_FLUSHING);
  gboolean eos = CRV_OBJECT_FLAG_IS_SET (peer, CRV_PAD_FLAG_EOS);
  CRV_OBJECT_UNLOCK (peer);
  /* Flushing is tested before EOS, so a pad with both flags answers flushing. */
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
  /* The EOS flag is not handled here; crv_pad_send_event sets it after the step that takes the
     stream lock. */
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
      /* Notification waits until the lock is released, since a handler may read the caps property
         and its getter takes the same lock. */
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
  /* On a source pad no event takes the stream lock, whatever its type. */
  gboolean serialized = crv_event_is_serialized (event) && pad->direction == CRV_PAD_SINK;
  if (pad->direction == CRV_PAD_SINK || CRV_EVENT_TYPE (event) != CRV_EVENT_CAPS)
    pad_note_event (pad, event);
  /* Refusing before the stream lock is taken spares the event a wait behind a running chain.
     FLUSH_STOP is exempt because it is the event that ends this state. */
  if (serialized && CRV_EVENT_TYPE (event) != CRV_EVENT_FLUSH_STOP && crv_pad_is_flushing (pad)) {
    crv_event_unref (event);
    return FALSE;
  }
  if (serialized)
    CRV_PAD_STREAM_LOCK (pad);
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_EOS && pad->direction == CRV_PAD_SINK) {
    /* The flag is set before the event function runs and stays set whatever that returns. Later
       buffers get EOS from crv_pad_push until a flush ends or the pad is activated again. */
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
  /* A source pad keeps the mark even if it has no peer. Caps pushed too early return FALSE below,
     but stay on the pad, and crv_pad_link sends them on later. */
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

/* State of one walk over the pads on the other side. The result starts as TRUE where all must
   agree and as FALSE where one taker is enough; any tells a walk that tried no pad from one that
   was refused. */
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
  /* Each push uses up one reference, so every branch gets its own. */
  gboolean ok = crv_pad_push_event (pad, crv_event_ref (forward->event));
  /* Upstream events need one taker, downstream ones every branch. */
  if (crv_event_is_upstream (forward->event))
    forward->result |= ok;
  else
    forward->result &= ok;
  /* The walk goes on after a refusal too, so the remaining branches still see the event. */
  return TRUE;
}

gboolean
crv_pad_event_default (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  if (parent == NULL || !CRV_IS_ELEMENT (parent)) {
    crv_event_unref (event);
    return FALSE;
  }
  /* With two branches that answer TRUE and FALSE, a downstream event gives TRUE & TRUE & FALSE =
     FALSE, and an upstream one gives FALSE | TRUE | FALSE = TRUE. */
  ForwardEvent forward = { pad, event, !crv_event_is_upstream (event), FALSE };
  if (pad->direction == CRV_PAD_SINK)
    crv_element_foreach_src_pad (CRV_ELEMENT (parent), forward_event, &forward);
  else
    crv_element_foreach_sink_pad (CRV_ELEMENT (parent), forward_event, &forward);
  /* The type is read before the unref, which may free the event. A SEEK that found no pad must
     answer FALSE, because nobody has carried it out. */
  CrvEventType type = CRV_EVENT_TYPE (event);
  crv_event_unref (event);
  /* An element with no pad to forward to has consumed the event. */
  return forward.any ? forward.result : type != CRV_EVENT_SEEK;
}

/* A source pad stores the caps and sends them to its peer, so FALSE may just mean that there is no
   peer yet. A sink pad treats them as if they had just arrived. */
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
  /* The query stays with the caller, who reads the answer out of the same object. */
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

/* Needs no counterpart to the any field of ForwardEvent: no pad to ask and no answer both end as
   FALSE. */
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

/* The query keeps its direction of travel. One that arrives at a source pad came from downstream,
   so it moves on to the peers of the element's sink pads. */
gboolean
crv_pad_query_default (CrvPad *pad, CrvObject *parent, CrvQuery *query)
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

typedef void (*QueryParseValue) (CrvQuery *query, CrvFormat *format, gint64 *value);

/* Position and duration are asked the same way; only the query differs. */
static gboolean
pad_query_value (CrvPad *pad, CrvQuery *query, QueryParseValue parse, gint64 *value)
{
  /* Takes over the query and drops it at the end. The caller's value is written only on success,
     so a preset default survives a failure, and NULL is accepted for it. */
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
  /* A pad has at most one task. If there is one already, it is started again with its first
     function, and the func of this call is not used. */
  if (task == NULL) {
    task = crv_task_new (func, user_data, notify);
    /* This is the lock that crv_pad_set_active takes when it waits for the streaming thread. */
    crv_task_set_lock (task, CRV_PAD_GET_STREAM_LOCK (pad));
    /* Pad "src" of element "dec" gives "dec:src"; without a parent the name is ":src". */
    gchar *name = g_strdup_printf ("%s:%s", CRV_OBJECT_PARENT (pad) ? CRV_OBJECT_NAME (CRV_OBJECT_PARENT (pad)) : "",
        CRV_OBJECT_NAME (pad));
    crv_task_set_name (task, name);
    g_free (name);
    pad->task = task;
  } else if (notify) {
    /* The existing task does not take this user_data, so it is released at once. */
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
  /* Without a task there is nothing to pause and the answer is FALSE, whereas crv_pad_stop_task
     returns TRUE then. */
  return task ? crv_task_pause (task) : FALSE;
}

gboolean
crv_pad_stop_task (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  CrvTask *task = pad->task;
  /* Detaching under the lock gives the task to one caller only, so two concurrent stops do not
     free it twice. */
  pad->task = NULL;
  CRV_OBJECT_UNLOCK (pad);
  if (task == NULL)
    return TRUE;
  /* The order counts: the thread is told to stop, then waited for, and only then is the task
     freed. The object lock is not held, as the task's function may need it to finish. */
  crv_task_stop (task);
  crv_task_join (task);
  crv_task_free (task);
  return TRUE;
}

/* ---- element links -------------------------------------------------------- */

static CrvPad *
pad_by_name (CrvElement *element, const gchar *name)
{
  /* An existing pad is preferred; a new one is requested only if none has that name. The caller
     owns the returned reference. */
  CrvPad *pad = crv_element_get_static_pad (element, name);
  return pad ? pad : crv_element_request_pad_simple (element, name);
}

CrvPad *
crv_element_get_unlinked_pad (CrvElement *element, CrvPadDirection direction)
{
  CrvPad *found = NULL;
  CRV_OBJECT_LOCK (element);
  for (GList *l = direction == CRV_PAD_SRC ? element->srcpads : element->sinkpads; l && !found; l = l->next) {
    CrvPad *pad = l->data;
    if (pad->peer == NULL)
      found = g_object_ref (pad);
  }
  CRV_OBJECT_UNLOCK (element);
  return found;
}

/* A request pad of the direction from the element's first such template. */
static CrvPad *
request_any (CrvElement *element, CrvPadDirection direction)
{
  for (GList *l = crv_element_get_pad_template_list (element); l; l = l->next) {
    CrvPadTemplate *templ = l->data;
    if (templ->direction == direction && templ->presence == CRV_PAD_REQUEST)
      return crv_element_request_pad (element, templ, NULL, NULL);
  }
  return NULL;
}

/* Without a pad name the destination is searched for a pad compatible with srcpad. The reason for
   a failed link is lost here, as only success or failure is returned. */
static gboolean
link_pad_pair (CrvPad *srcpad, CrvElement *dest, const gchar *destpadname)
{
  CrvPad *sinkpad = destpadname ? pad_by_name (dest, destpadname)
                                : crv_element_get_compatible_pad (dest, srcpad, NULL);
  if (sinkpad == NULL)
    return FALSE;
  gboolean ok = crv_pad_link (srcpad, sinkpad) == CRV_PAD_LINK_OK;
  g_object_unref (sinkpad);
  return ok;
}

/* A given source pad name limits the attempt to that pad. Otherwise the unlinked source pads are
   tried in list order until one links, and a request pad is the last resort. */
gboolean
crv_element_link_pads (CrvElement *src, const gchar *srcpadname, CrvElement *dest, const gchar *destpadname)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (src) && CRV_IS_ELEMENT (dest), FALSE);
  if (srcpadname) {
    CrvPad *srcpad = pad_by_name (src, srcpadname);
    if (srcpad == NULL)
      return FALSE;
    gboolean ok = link_pad_pair (srcpad, dest, destpadname);
    g_object_unref (srcpad);
    return ok;
  }
  /* The pads are collected with references under the element's lock and linked after it is
     released, because linking runs callbacks and may look up or request pads. */
  GList *candidates = NULL;
  CRV_OBJECT_LOCK (src);
  for (GList *l = src->srcpads; l; l = l->next)
    if (CRV_PAD (l->data)->peer == NULL)
      candidates = g_list_append (candidates, g_object_ref (l->data));
  CRV_OBJECT_UNLOCK (src);
  gboolean ok = FALSE;
  for (GList *l = candidates; l && !ok; l = l->next)
    ok = link_pad_pair (l->data, dest, destpadname);
  g_list_free_full (candidates, g_object_unref);
  if (!ok) {
    CrvPad *requested = request_any (src, CRV_PAD_SRC);
    if (requested) {
      ok = link_pad_pair (requested, dest, destpadname);
      /* A pad that was requested just for this link is given back when the link fails. */
      if (!ok)
        crv_element_release_request_pad (src, requested);
      g_object_unref (requested);
    }
  }
  return ok;
}

gboolean
crv_element_link (CrvElement *src, CrvElement *dest)
{
  return crv_element_link_pads (src, NULL, dest, NULL);
}

/* The arguments must end with NULL, which stops the loop: a, b, c, NULL links a to b, then b to c.
   The first failure ends the work, and links made before it stay. */
gboolean
crv_element_link_many (CrvElement *element_1, CrvElement *element_2, ...)
{
  va_list args;
  va_start (args, element_2);
  gboolean ok = TRUE;
  CrvElement *from = element_1, *to = element_2;
  while (to != NULL) {
    if (!crv_element_link (from, to)) {
      ok = FALSE;
      break;
    }
    from = to;
    to = va_arg (args, CrvElement *);
  }
  va_end (args);
  return ok;
}

/* A filter is applied by placing a capsfilter element between the two, in the bin that holds src.
   So src must be in a bin already, unless filter is NULL. */
gboolean
crv_element_link_pads_filtered (CrvElement *src, const gchar *srcpadname, CrvElement *dest,
    const gchar *destpadname, CrvCaps *filter)
{
  if (filter == NULL)
    return crv_element_link_pads (src, srcpadname, dest, destpadname);
  CrvObject *bin = crv_object_get_parent (CRV_OBJECT (src));
  if (bin == NULL || !CRV_IS_BIN (bin)) {
    if (bin)
      g_object_unref (bin);
    return FALSE;
  }
  CrvElement *capsfilter = crv_element_factory_make ("capsfilter", NULL);
  gboolean ok = capsfilter != NULL;
  if (ok) {
    g_object_set (capsfilter, "caps", filter, NULL);
    /* The capsfilter has to join the bin first, since check_link refuses pads whose elements have
       different parents. */
    ok = crv_bin_add (CRV_BIN (bin), capsfilter)
        && crv_element_link_pads (src, srcpadname, capsfilter, "sink")
        && crv_element_link_pads (capsfilter, "src", dest, destpadname);
  }
  g_object_unref (bin);
  return ok;
}

gboolean
crv_element_link_filtered (CrvElement *src, CrvElement *dest, CrvCaps *filter)
{
  return crv_element_link_pads_filtered (src, NULL, dest, NULL, filter);
}

void
crv_element_unlink (CrvElement *src, CrvElement *dest)
{
  /* Pads are collected before any is unlinked, because crv_pad_unlink runs callbacks that must not
     run under the element's lock. */
  GList *links = NULL;
  CRV_OBJECT_LOCK (src);
  for (GList *l = src->srcpads; l; l = l->next) {
    CrvPad *pad = l->data;
    if (pad->peer && CRV_OBJECT_PARENT (pad->peer) == CRV_OBJECT (dest))
      links = g_list_append (links, g_object_ref (pad));
  }
  CRV_OBJECT_UNLOCK (src);
  for (GList *l = links; l; l = l->next) {
    /* The link may have gone since the lock was released, so the peer is fetched anew. */
    CrvPad *peer = crv_pad_get_peer (l->data);
    if (peer) {
      crv_pad_unlink (l->data, peer);
      g_object_unref (peer);
    }
  }
  g_list_free_full (links, g_object_unref);
}

/* Expects a NULL at the end like crv_element_link_many, but goes through all pairs whether they
   were linked or not. */
void
crv_element_unlink_many (CrvElement *element_1, CrvElement *element_2, ...)
{
  va_list args;
  va_start (args, element_2);
  CrvElement *from = element_1, *to = element_2;
  while (to != NULL) {
    crv_element_unlink (from, to);
    from = to;
    to = va_arg (args, CrvElement *);
  }
  va_end (args);
}

/* ---- ghost pads ------------------------------------------------------------ */

struct _CrvGhostPad {
  /* Must stay the first member, so that a ghost pad can be used wherever a CrvPad is expected. */
  CrvPad pad;
  CrvPad *internal; /* opposite direction, parented to the ghost pad */
};

typedef struct {
  CrvPadClass parent_class;
} CrvGhostPadClass;

G_DEFINE_TYPE (CrvGhostPad, crv_ghost_pad, CRV_TYPE_PAD)

static CrvFlowReturn
ghost_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) parent;
  /* What arrives at a ghost sink pad leaves through the inner source pad, towards the target. */
  return crv_pad_push (CRV_GHOST_PAD (pad)->internal, buffer);
}

static gboolean
ghost_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) parent;
  return crv_pad_push_event (CRV_GHOST_PAD (pad)->internal, event);
}

static gboolean
ghost_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  (void) parent;
  return crv_pad_peer_query (CRV_GHOST_PAD (pad)->internal, query);
}

/* The inner pad's functions lead out through its ghost pad. */
static CrvFlowReturn
internal_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  /* The parent of the inner pad is the ghost pad, as set in crv_ghost_pad_constructed, so the cast
     holds. */
  return crv_pad_push (CRV_PAD (parent), buffer);
}

static gboolean
internal_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) pad;
  return crv_pad_push_event (CRV_PAD (parent), event);
}

static gboolean
internal_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  (void) pad;
  return crv_pad_peer_query (CRV_PAD (parent), query);
}

static void
crv_ghost_pad_constructed (GObject *object)
{
  /* The inner pad depends on the direction, a construct-only property that is not yet set when the
     init function runs. By this point it is. */
  G_OBJECT_CLASS (crv_ghost_pad_parent_class)->constructed (object);
  CrvGhostPad *gpad = CRV_GHOST_PAD (object);
  CrvPad *pad = CRV_PAD (object);
  CrvPadDirection inner = pad->direction == CRV_PAD_SRC ? CRV_PAD_SINK : CRV_PAD_SRC;
  gpad->internal = crv_pad_new (CRV_OBJECT_NAME (pad), inner);
  crv_object_set_parent (CRV_OBJECT (gpad->internal), CRV_OBJECT (pad));
  crv_pad_set_event_function (pad, ghost_event);
  crv_pad_set_query_function (pad, ghost_query);
  crv_pad_set_event_function (gpad->internal, internal_event);
  crv_pad_set_query_function (gpad->internal, internal_query);
  /* Buffers arrive only at the pad with sink direction. That is the ghost pad itself for a ghost
     sink and the inner pad for a ghost source. */
  if (pad->direction == CRV_PAD_SINK)
    crv_pad_set_chain_function (pad, ghost_chain);
  else
    crv_pad_set_chain_function (gpad->internal, internal_chain);
}

static void
crv_ghost_pad_dispose (GObject *object)
{
  CrvGhostPad *gpad = CRV_GHOST_PAD (object);
  /* Dispose can run more than once; the test and the reset to NULL below make a second run skip
     this part. */
  if (gpad->internal) {
    /* The link has to be undone explicitly, since the inner pad and the target hold references to
       each other. */
    CrvPad *peer = crv_pad_get_peer (gpad->internal);
    if (peer) {
      if (gpad->internal->direction == CRV_PAD_SRC)
        crv_pad_unlink (gpad->internal, peer);
      else
        crv_pad_unlink (peer, gpad->internal);
      g_object_unref (peer);
    }
    crv_object_unparent (CRV_OBJECT (gpad->internal));
    gpad->internal = NULL;
  }
  G_OBJECT_CLASS (crv_ghost_pad_parent_class)->dispose (object);
}

static void
crv_ghost_pad_init (CrvGhostPad *gpad)
{
  (void) gpad;
}

static void
crv_ghost_pad_class_init (CrvGhostPadClass *klass)
{
  G_OBJECT_CLASS (klass)->constructed = crv_ghost_pad_constructed;
  G_OBJECT_CLASS (klass)->dispose = crv_ghost_pad_dispose;
}

CrvPad *
crv_ghost_pad_new_no_target (const gchar *name, CrvPadDirection direction)
{
  return g_object_new (CRV_TYPE_GHOST_PAD, "name", name, "direction", direction, NULL);
}

CrvPad *
crv_ghost_pad_get_internal (CrvGhostPad *gpad)
{
  return gpad->internal;
}

/* The target is not stored anywhere: it is whatever the inner pad is linked to. The caller gets a
   reference, or NULL. */
CrvPad *
crv_ghost_pad_get_target (CrvGhostPad *gpad)
{
  return crv_pad_get_peer (gpad->internal);
}

/* The old link is undone first, so when the new one fails the ghost pad is left without a target. */
gboolean
crv_ghost_pad_set_target (CrvGhostPad *gpad, CrvPad *newtarget)
{
  CrvPad *internal = gpad->internal;
  CrvPad *old = crv_pad_get_peer (internal);
  if (old) {
    if (internal->direction == CRV_PAD_SRC)
      crv_pad_unlink (internal, old);
    else
      crv_pad_unlink (old, internal);
    g_object_unref (old);
  }
  if (newtarget == NULL)
    return TRUE;
  CrvPadLinkReturn ret = internal->direction == CRV_PAD_SRC ? crv_pad_link (internal, newtarget)
                                                            : crv_pad_link (newtarget, internal);
  return ret == CRV_PAD_LINK_OK;
}

CrvPad *
crv_ghost_pad_new (const gchar *name, CrvPad *target)
{
  g_return_val_if_fail (CRV_IS_PAD (target), NULL);
  /* The ghost pad takes the target's direction. Its inner pad then has the opposite one, which is
     what a link to the target needs. */
  CrvPad *pad = crv_ghost_pad_new_no_target (name ? name : CRV_OBJECT_NAME (target), target->direction);
  if (!crv_ghost_pad_set_target (CRV_GHOST_PAD (pad), target)) {
    /* A new pad may still have a floating reference. Sinking it first turns it into an ordinary
       one, which the unref then drops. */
    g_object_ref_sink (pad);
    g_object_unref (pad);
    return NULL;
  }
  return pad;
}
