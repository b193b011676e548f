/* The running side of bins: children change state sinks first, events and
 * queries go to the sinks or sources inside, and the children share the
 * bin's bus, clock and base time. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

static gboolean
is_flagged (CrvElement *element, guint flag)
{
  CRV_OBJECT_LOCK (element);
  gboolean set = CRV_OBJECT_FLAG_IS_SET (element, flag);
  CRV_OBJECT_UNLOCK (element);
  return set;
}

/* TRUE when a source pad of element leads to a child of the bin that is not
 * yet in done. */
static gboolean
feeds_pending_child (CrvBin *bin, CrvElement *element, GList *children, GList *done)
{
  gboolean feeds = FALSE;
  CRV_OBJECT_LOCK (element);
  for (GList *l = element->srcpads; l && !feeds; l = l->next) {
    CrvPad *peer = CRV_PAD (l->data)->peer;
    CrvObject *peer_parent = peer ? CRV_OBJECT_PARENT (peer) : NULL;
    if (peer_parent && CRV_IS_GHOST_PAD (peer_parent))
      peer_parent = CRV_OBJECT_PARENT (peer_parent);
    if (peer_parent && peer_parent != CRV_OBJECT (element) && g_list_find (children, peer_parent)
        && !g_list_find (done, peer_parent))
      feeds = TRUE;
  }
  CRV_OBJECT_UNLOCK (element);
  (void) bin;
  return feeds;
}

/* Children ordered from the sinks upstream; a loop is broken in the order
 * of addition. New references. */
static GList *
children_sinks_first (CrvBin *bin)
{
  GList *children = crv_bin_list_children (bin);
  GList *ordered = NULL;
  while (g_list_length (ordered) < g_list_length (children)) {
    gboolean progressed = FALSE;
    for (GList *l = children; l; l = l->next) {
      if (g_list_find (ordered, l->data) || feeds_pending_child (bin, l->data, children, ordered))
        continue;
      ordered = g_list_append (ordered, l->data);
      progressed = TRUE;
    }
    if (!progressed) {
      for (GList *l = children; l; l = l->next)
        if (!g_list_find (ordered, l->data)) {
          ordered = g_list_append (ordered, l->data);
          break;
        }
    }
  }
  g_list_free (children); /* the references move to ordered */
  return ordered;
}

static CrvStateChangeResult
combine (CrvStateChangeResult a, CrvStateChangeResult b)
{
  static const gint rank[] = { 3, 0, 1, 2 }; /* FAILURE > NO_PREROLL > ASYNC > SUCCESS */
  return rank[a] >= rank[b] ? a : b;
}

static CrvStateChangeResult
bin_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvBin *bin = CRV_BIN (element);
  CrvState next = CRV_STATE_TRANSITION_NEXT (transition);
  CrvElementClass *element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  CrvStateChangeResult ret = CRV_STATE_CHANGE_SUCCESS;

  gboolean going_up = next > CRV_STATE_TRANSITION_CURRENT (transition);
  /* The bin's own pads first when going up, last when going down. */
  if (going_up && element_class->change_state (element, transition) == CRV_STATE_CHANGE_FAILURE)
    return CRV_STATE_CHANGE_FAILURE;

  GList *children = children_sinks_first (bin);
  GList *async_children = NULL;
  for (GList *l = children; l; l = l->next) {
    CrvElement *child = l->data;
    if (is_flagged (child, CRV_ELEMENT_FLAG_LOCKED_STATE))
      continue;
    CrvStateChangeResult child_ret = crv_element_set_state (child, next);
    if (child_ret == CRV_STATE_CHANGE_ASYNC)
      async_children = g_list_prepend (async_children, child);
    ret = combine (ret, child_ret);
    if (ret == CRV_STATE_CHANGE_FAILURE)
      break;
  }
  /* Live: nothing prerolls, so the sinks count as there already. */
  if (ret == CRV_STATE_CHANGE_NO_PREROLL)
    for (GList *l = async_children; l; l = l->next)
      _crv_element_commit_async (l->data);
  g_list_free (async_children);
  g_list_free_full (children, crv_object_unref);

  if (!going_up && ret != CRV_STATE_CHANGE_FAILURE
      && element_class->change_state (element, transition) == CRV_STATE_CHANGE_FAILURE)
    ret = CRV_STATE_CHANGE_FAILURE;
  return ret;
}

static void
bin_set_bus (CrvElement *element, CrvBus *bus)
{
  CrvElementClass *element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  element_class->set_bus (element, bus);
  GList *children = crv_bin_list_children (CRV_BIN (element));
  for (GList *l = children; l; l = l->next)
    crv_element_set_bus (l->data, bus);
  g_list_free_full (children, crv_object_unref);
}

static gboolean
bin_set_clock (CrvElement *element, CrvClock *clock)
{
  CrvElementClass *element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  gboolean ok = element_class->set_clock (element, clock);
  GList *children = crv_bin_list_children (CRV_BIN (element));
  for (GList *l = children; l; l = l->next)
    ok &= crv_element_set_clock (l->data, clock);
  g_list_free_full (children, crv_object_unref);
  return ok;
}

/* Every element below bin (not bins) that carries the flag. */
static GList *
flagged_leaves (CrvBin *bin, guint flag)
{
  GList *result = NULL;
  GList *children = crv_bin_list_children (bin);
  for (GList *l = children; l; l = l->next) {
    if (CRV_IS_BIN (l->data))
      result = g_list_concat (result, flagged_leaves (l->data, flag));
    else if (is_flagged (l->data, flag))
      result = g_list_append (result, crv_object_ref (l->data));
  }
  g_list_free_full (children, crv_object_unref);
  return result;
}

GList *
_crv_bin_list_sinks_deep (CrvBin *bin)
{
  return flagged_leaves (bin, CRV_ELEMENT_FLAG_SINK);
}

/* Seeks go to every sink (and travel upstream from there), EOS and other
 * downstream events to every source. */
static gboolean
bin_send_event (CrvElement *element, CrvEvent *event)
{
  gboolean upstream = crv_event_is_upstream (event);
  GList *targets = flagged_leaves (CRV_BIN (element), upstream ? CRV_ELEMENT_FLAG_SINK : CRV_ELEMENT_FLAG_SOURCE);
  gboolean ok = targets == NULL ? FALSE : !upstream;
  for (GList *l = targets; l; l = l->next) {
    gboolean sent = crv_element_send_event (l->data, crv_event_ref (event));
    ok = upstream ? (ok || sent) : (ok && sent);
  }
  g_list_free_full (targets, crv_object_unref);
  crv_event_unref (event);
  return ok;
}

/* Position and duration: the largest answer of the sinks; other queries:
 * the first sink that answers. */
static gboolean
bin_query (CrvElement *element, CrvQuery *query)
{
  GList *sinks = flagged_leaves (CRV_BIN (element), CRV_ELEMENT_FLAG_SINK);
  gboolean answered = FALSE;
  gint64 best = -1;
  gboolean take_max = CRV_QUERY_TYPE (query) == CRV_QUERY_POSITION || CRV_QUERY_TYPE (query) == CRV_QUERY_DURATION;
  for (GList *l = sinks; l; l = l->next) {
    if (!crv_element_query (l->data, query))
      continue;
    answered = TRUE;
    if (!take_max)
      break;
    gint64 value = -1;
    if (CRV_QUERY_TYPE (query) == CRV_QUERY_POSITION)
      crv_query_parse_position (query, NULL, &value);
    else
      crv_query_parse_duration (query, NULL, &value);
    best = MAX (best, value);
  }
  g_list_free_full (sinks, crv_object_unref);
  if (answered && take_max) {
    if (CRV_QUERY_TYPE (query) == CRV_QUERY_POSITION)
      crv_query_set_position (query, CRV_FORMAT_TIME, best);
    else
      crv_query_set_duration (query, CRV_FORMAT_TIME, best);
  }
  return answered;
}

/* The latency of the pipeline is the largest minimum latency reported
 * upstream of a sink; every sink then delays its rendering by it. */
gboolean
crv_bin_recalculate_latency (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), FALSE);
  GList *sinks = flagged_leaves (bin, CRV_ELEMENT_FLAG_SINK);
  CrvClockTime latency = 0;
  for (GList *l = sinks; l; l = l->next) {
    CrvQuery *query = crv_query_new_latency ();
    if (crv_element_query (l->data, query)) {
      gboolean live = FALSE;
      CrvClockTime min = 0;
      crv_query_parse_latency (query, &live, &min, NULL);
      if (live)
        latency = MAX (latency, min);
    }
    crv_query_unref (query);
  }
  for (GList *l = sinks; l; l = l->next)
    crv_element_send_event (l->data, crv_event_new_latency (latency));
  g_list_free_full (sinks, crv_object_unref);
  if (CRV_IS_PIPELINE (bin)) {
    CRV_OBJECT_LOCK (bin);
    CRV_PIPELINE (bin)->latency = latency;
    CRV_OBJECT_UNLOCK (bin);
  }
  return TRUE;
}

void
_crv_bin_class_init_dynamic (CrvBinClass *klass)
{
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  element_class->change_state = bin_change_state;
  element_class->set_bus = bin_set_bus;
  element_class->set_clock = bin_set_clock;
  element_class->send_event = bin_send_event;
  element_class->query = bin_query;
}

/* A new child joins the bin's bus, clock and times. */
void
_crv_bin_child_added_dynamic (CrvBin *bin, CrvElement *child)
{
  CrvBus *bus = crv_element_get_bus (CRV_ELEMENT (bin));
  crv_element_set_bus (child, bus);
  if (bus)
    crv_object_unref (bus);
  CrvClock *clock = crv_element_get_clock (CRV_ELEMENT (bin));
  crv_element_set_clock (child, clock);
  if (clock)
    crv_object_unref (clock);
  crv_element_set_base_time (child, crv_element_get_base_time (CRV_ELEMENT (bin)));
}

void
_crv_bin_child_removed_dynamic (CrvBin *bin, CrvElement *child)
{
  (void) bin;
  crv_element_set_bus (child, NULL);
  crv_element_set_clock (child, NULL);
}
