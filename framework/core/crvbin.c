/* CrvBin: the type, its signals and children management, and the running
 * side: children change state sinks first, events and queries go to the
 * sinks or sources inside, and the children share the bin's clock and base
 * time. Children post on the bin's child bus, whose messages go through
 * the handle_message virtual method in the posting thread: the default
 * keeps the children's EOS until every sink below has had one, then posts
 * one of its own once the bin has announced PLAYING (so its STATE_CHANGED
 * to PLAYING always comes first), and hands every other message on to the
 * bin's bus. */
#include "crvruntime-private.h"

#include <string.h>

enum { PROP_0, PROP_ASYNC_HANDLING, PROP_MESSAGE_FORWARD, N_PROPS };
enum { ELEMENT_ADDED, ELEMENT_REMOVED, DEEP_ELEMENT_ADDED, DEEP_ELEMENT_REMOVED, DO_LATENCY, N_SIGNALS };

static guint signals[N_SIGNALS];

/* Bookkeeping for the children's EOS. record_eos collects the senders and decides when a round is
   complete, bin_state_changed releases an EOS that came too early, and _crv_bin_reset_eos starts a
   new round without touching playing. */
typedef struct {
  gboolean async_handling;
  gboolean message_forward;
  GMutex lock;              /* guards the four below */
  GHashTable *eos_children; /* children that had their EOS, borrowed */
  /* Set once the round is complete, also when the EOS is only held, so that later EOS messages in
     the same round do not complete it again. */
  gboolean eos_posted;
  gboolean eos_held;        /* every sink had EOS before the bin was PLAYING */
  gboolean playing;         /* the bin has announced PLAYING */
} CrvBinPrivate;

G_DEFINE_TYPE_WITH_PRIVATE (CrvBin, crv_bin, CRV_TYPE_ELEMENT)

static void
crv_bin_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvBinPrivate *priv = crv_bin_get_instance_private (CRV_BIN (object));
  switch (prop_id) {
    case PROP_ASYNC_HANDLING: priv->async_handling = g_value_get_boolean (value); break;
    case PROP_MESSAGE_FORWARD: priv->message_forward = g_value_get_boolean (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_bin_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvBinPrivate *priv = crv_bin_get_instance_private (CRV_BIN (object));
  switch (prop_id) {
    case PROP_ASYNC_HANDLING: g_value_set_boolean (value, priv->async_handling); break;
    case PROP_MESSAGE_FORWARD: g_value_set_boolean (value, priv->message_forward); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

/* A child added anywhere below is told to every bin above it. */
static void
announce_deep (CrvBin *bin, guint signal, CrvBin *sub_bin, CrvElement *child)
{
  /* Each object on the way up is kept referenced while its handlers run, so one that drops the bin
     cannot free it before its parent has been looked up. The new parent reference then replaces
     the old one. */
  CrvObject *current = g_object_ref (CRV_OBJECT (bin));
  while (current && CRV_IS_BIN (current)) {
    g_signal_emit (current, signals[signal], 0, sub_bin, child);
    CrvObject *parent = crv_object_get_parent (current);
    g_object_unref (current);
    current = parent;
  }
  /* Something is left here only if the walk met a parent that is not a bin. */
  if (current)
    g_object_unref (current);
}

static void
on_child_deep_added (CrvBin *child_bin, CrvBin *sub_bin, CrvElement *child, CrvBin *bin)
{
  (void) child_bin;
  g_signal_emit (bin, signals[DEEP_ELEMENT_ADDED], 0, sub_bin, child);
}

static void
on_child_deep_removed (CrvBin *child_bin, CrvBin *sub_bin, CrvElement *child, CrvBin *bin)
{
  (void) child_bin;
  g_signal_emit (bin, signals[DEEP_ELEMENT_REMOVED], 0, sub_bin, child);
}

/* A new child joins the bin's bus, clock and times. */
static void
child_joined (CrvBin *bin, CrvElement *child)
{
  /* This is the inner bus, not the one the bin itself posts on: child_message intercepts what
     arrives there, which is how the bin gets to see its children's messages first. */
  crv_element_set_bus (child, bin->child_bus);
  CrvClock *clock = crv_element_get_clock (CRV_ELEMENT (bin));
  crv_element_set_clock (child, clock);
  if (clock)
    crv_object_unref (clock);
  crv_element_set_base_time (child, crv_element_get_base_time (CRV_ELEMENT (bin)));
}

static void
child_leaving (CrvElement *child)
{
  crv_element_set_bus (child, NULL);
  crv_element_set_clock (child, NULL);
}

static gboolean
crv_bin_default_add_element (CrvBin *bin, CrvElement *element)
{
  /* A name already taken by a direct child, or an element that cannot be parented here, is refused
     before the list or the count changes. Names inside sub-bins are not compared. */
  gchar *name = crv_object_get_name (CRV_OBJECT (element));
  CrvElement *existing = crv_bin_get_by_name_direct (bin, name);
  g_free (name);
  if (existing) {
    g_object_unref (existing);
    return FALSE;
  }
  if (!crv_object_set_parent (CRV_OBJECT (element), CRV_OBJECT (bin)))
    return FALSE;

  /* List, count and cookie change under one lock, so a reader that holds it sees them agree. The
     signals come after unlocking because their handlers may call back into the bin, whose getters
     take the same lock. */
  CRV_OBJECT_LOCK (bin);
  bin->children = g_list_append (bin->children, element);
  bin->numchildren++;
  bin->children_cookie++;
  CRV_OBJECT_UNLOCK (bin);

  child_joined (bin, element);
  g_signal_emit (bin, signals[ELEMENT_ADDED], 0, element);
  announce_deep (bin, DEEP_ELEMENT_ADDED, bin, element);
  if (CRV_IS_BIN (element)) {
    /* the sub-bin tells its own additions on, through its parent */
    g_signal_connect_object (element, "deep-element-added", G_CALLBACK (on_child_deep_added), bin, 0);
    g_signal_connect_object (element, "deep-element-removed", G_CALLBACK (on_child_deep_removed), bin, 0);
  }
  return TRUE;
}

static gboolean
crv_bin_default_remove_element (CrvBin *bin, CrvElement *element)
{
  CRV_OBJECT_LOCK (bin);
  if (!g_list_find (bin->children, element)) {
    CRV_OBJECT_UNLOCK (bin);
    return FALSE;
  }
  CRV_OBJECT_UNLOCK (bin);

  /* Keeps the element alive until the signals are out, since unparenting may drop the last other
     reference. */
  g_object_ref (element);
  child_leaving (element);
  if (CRV_IS_BIN (element)) {
    /* Matched by function and data, so only this bin's handlers go. Without it a sub-bin moved to
       another parent would still report its additions here. */
    g_signal_handlers_disconnect_by_func (element, on_child_deep_added, bin);
    g_signal_handlers_disconnect_by_func (element, on_child_deep_removed, bin);
  }
  CRV_OBJECT_LOCK (bin);
  bin->children = g_list_remove (bin->children, element);
  bin->numchildren--;
  bin->children_cookie++;
  CRV_OBJECT_UNLOCK (bin);
  crv_object_unparent (CRV_OBJECT (element));

  g_signal_emit (bin, signals[ELEMENT_REMOVED], 0, element);
  announce_deep (bin, DEEP_ELEMENT_REMOVED, bin, element);
  g_object_unref (element);
  return TRUE;
}

static void
crv_bin_dispose (GObject *object)
{
  CrvBin *bin = CRV_BIN (object);
  /* Each pass has to take the head off the list for the loop to end, so a subclass that replaces
     remove_element must unlink the child as well. Going through crv_bin_remove also detaches bus
     and clock and emits the removal signals. */
  while (bin->children)
    crv_bin_remove (bin, bin->children->data);
  if (bin->child_bus) {
    /* The intercept carries a plain pointer to the bin, and others may still hold the bus, so it
       is unhooked before the bus is let go. GObject may run dispose more than once; a later run
       finds child_bus NULL and skips this. */
    _crv_bus_set_intercept (bin->child_bus, NULL, NULL, NULL);
    g_clear_pointer (&bin->child_bus, crv_object_unref);
  }
  G_OBJECT_CLASS (crv_bin_parent_class)->dispose (object);
}

static void
crv_bin_finalize (GObject *object)
{
  CrvBinPrivate *priv = crv_bin_get_instance_private (CRV_BIN (object));
  g_hash_table_unref (priv->eos_children);
  g_mutex_clear (&priv->lock);
  G_OBJECT_CLASS (crv_bin_parent_class)->finalize (object);
}

/* ---- children's messages --------------------------------------------------------- */

/* A sink, or a bin with sinks inside. */
static gboolean
ends_with_eos (CrvElement *child)
{
  /* A sub-bin posts one EOS of its own on behalf of the sinks in it, so it counts like a single
     sink here. One without sinks is not waited for. */
  if (!CRV_IS_BIN (child))
    return CRV_OBJECT_FLAG_IS_SET (child, CRV_ELEMENT_FLAG_SINK);
  GList *sinks = _crv_bin_list_sinks_deep (CRV_BIN (child));
  g_list_free_full (sinks, crv_object_unref);
  return sinks != NULL;
}

/* TRUE the first time every child that ends with EOS has had one. */
static gboolean
record_eos (CrvBin *bin, CrvObject *child)
{
  CrvBinPrivate *priv = crv_bin_get_instance_private (bin);
  GList *children = crv_bin_list_children (bin);
  g_mutex_lock (&priv->lock);
  g_hash_table_add (priv->eos_children, child);
  /* Take sinks A and B with the bin in PLAYING: A's EOS finds B missing and gives FALSE, B's
     completes the set and gives TRUE, and a further one finds eos_posted set and gives FALSE. */
  gboolean all = !priv->eos_posted;
  gboolean any = FALSE;
  for (GList *l = children; l && all; l = l->next)
    if (ends_with_eos (l->data)) {
      any = TRUE;
      all = g_hash_table_contains (priv->eos_children, l->data);
    }
  /* If no child ends with EOS the loop tests nothing and leaves all TRUE; any keeps that from
     counting as a complete round. */
  all = all && any;
  if (all)
    priv->eos_posted = TRUE;
  /* Complete before PLAYING was announced: FALSE keeps the caller from posting, and eos_held
     leaves the message to bin_state_changed. */
  if (all && !priv->playing) {
    priv->eos_held = TRUE;
    all = FALSE;
  }
  g_mutex_unlock (&priv->lock);
  g_list_free_full (children, crv_object_unref);
  return all;
}

/* Called once the bin's STATE_CHANGED is posted: an EOS held for PLAYING
 * follows it. */
static void
bin_state_changed (CrvElement *element, CrvState oldstate, CrvState newstate, CrvState pending)
{
  (void) oldstate;
  (void) pending;
  CrvBinPrivate *priv = crv_bin_get_instance_private (CRV_BIN (element));
  g_mutex_lock (&priv->lock);
  /* Changed under the lock that record_eos tests it with. The last EOS therefore either sees
     playing and is posted from there, or has set eos_held and is posted from here. Leaving PLAYING
     clears it, so a round that completes in PAUSED waits for the next PLAYING. */
  priv->playing = newstate == CRV_STATE_PLAYING;
  gboolean post = priv->playing && priv->eos_held;
  if (post)
    priv->eos_held = FALSE;
  /* The lock is released before posting because, for a bin inside another, the message runs the
     outer bin's handle_message in this same thread. */
  g_mutex_unlock (&priv->lock);
  if (post)
    crv_element_post_message (element, crv_message_new_eos (CRV_OBJECT (element)));
}

void
_crv_bin_reset_eos (CrvBin *bin)
{
  /* Sub-bins are reset too, since each keeps a round of its own and would otherwise stay silent
     after its first EOS. The children are visited after the lock is released, so two bins' private
     locks are not held together here. */
  CrvBinPrivate *priv = crv_bin_get_instance_private (bin);
  g_mutex_lock (&priv->lock);
  g_hash_table_remove_all (priv->eos_children);
  priv->eos_posted = FALSE;
  priv->eos_held = FALSE;
  g_mutex_unlock (&priv->lock);
  GList *children = crv_bin_list_children (bin);
  for (GList *l = children; l; l = l->next)
    if (CRV_IS_BIN (l->data))
      _crv_bin_reset_eos (l->data);
  g_list_free_full (children, crv_object_unref);
}

static void
bin_handle_message (CrvBin *bin, CrvMessage *message)
{
  CrvObject *src = CRV_MESSAGE_SRC (message);
  /* An EOS from nobody is no sink's to count: it passes on as posted. */
  if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_EOS && src && src != CRV_OBJECT (bin)) {
    /* A child's EOS is used up here, complete round or not. The new one names this bin as its
       source, so an outer bin counts it as the EOS of one child. */
    gboolean done = record_eos (bin, src);
    crv_message_unref (message);
    if (done)
      crv_element_post_message (CRV_ELEMENT (bin), crv_message_new_eos (CRV_OBJECT (bin)));
    return;
  }
  crv_element_post_message (CRV_ELEMENT (bin), message);
}

static CrvBusInterceptReply
child_message (CrvBus *bus, CrvMessage *message, gpointer data)
{
  (void) bus;
  CrvBin *bin = data;
  /* handle_message consumes a reference, so it gets one of its own. DROP ends the message's way on
     the child bus; whatever should travel further has been posted on the bin's own bus by then. */
  CRV_BIN_GET_CLASS (bin)->handle_message (bin, crv_message_ref (message));
  return CRV_BUS_INTERCEPT_DROP;
}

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
    /* A pad may be linked to one that belongs to a ghost pad rather than to an element. One more
       step up gives the owner of the ghost pad, which is the sub-bin that appears in children. */
    if (peer_parent && CRV_IS_GHOST_PAD (peer_parent))
      peer_parent = CRV_OBJECT_PARENT (peer_parent);
    /* An element linked to itself is left out, or it would wait for itself. Peers outside this bin
       are not in children and do not hold it back. */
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
  /* With src, filter and sink linked and added in that order, the first pass takes only sink, the
     second filter and the third src. Each pass adds at least one child, so the loop ends. */
  while (g_list_length (ordered) < g_list_length (children)) {
    gboolean progressed = FALSE;
    for (GList *l = children; l; l = l->next) {
      if (g_list_find (ordered, l->data) || feeds_pending_child (bin, l->data, children, ordered))
        continue;
      ordered = g_list_append (ordered, l->data);
      progressed = TRUE;
    }
    /* Every child left waits for another one. Taking just the first of them lets the next pass go
       on by links again. */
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
  /* The table is indexed by the numeric value of the result, so it has to follow the order of the
     enum. ASYNC combined with NO_PREROLL gives NO_PREROLL: one live child decides for the bin. */
  static const gint rank[] = { 3, 0, 1, 2 }; /* FAILURE > NO_PREROLL > ASYNC > SUCCESS */
  return rank[a] >= rank[b] ? a : b;
}

/* Lists the children afresh, so it also sees those added since the change began. A child with
   locked state takes no part in the bin's changes and is not waited for. */
static gboolean
has_async_child (CrvBin *bin)
{
  gboolean async = FALSE;
  GList *children = crv_bin_list_children (bin);
  for (GList *l = children; l && !async; l = l->next)
    async = !is_flagged (l->data, CRV_ELEMENT_FLAG_LOCKED_STATE) && _crv_element_tree_is_async (l->data);
  g_list_free_full (children, crv_object_unref);
  return async;
}

static CrvStateChangeResult
bin_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvBin *bin = CRV_BIN (element);
  CrvState next = CRV_STATE_TRANSITION_NEXT (transition);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (crv_bin_parent_class);
  CrvStateChangeResult ret = CRV_STATE_CHANGE_SUCCESS;

  gboolean going_up = next > CRV_STATE_TRANSITION_CURRENT (transition);
  /* The old round is cleared before the children move. A sink may reach EOS as soon as data flows,
     and clearing later would lose it. */
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED)
    _crv_bin_reset_eos (bin);
  /* The bin's own pads first when going up, last when going down. */
  if (going_up && element_class->change_state (element, transition) == CRV_STATE_CHANGE_FAILURE)
    return CRV_STATE_CHANGE_FAILURE;

  /* Apart from loops, an element downstream has been told to change before the one that feeds it,
     so data does not meet a sink that was not yet asked to get ready. */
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
    /* The children not yet reached keep their state, and those already changed are not turned back
       here. */
    if (ret == CRV_STATE_CHANGE_FAILURE)
      break;
  }
  /* Live: nothing prerolls, so the sinks count as there already. */
  if (ret == CRV_STATE_CHANGE_NO_PREROLL)
    for (GList *l = async_children; l; l = l->next)
      _crv_element_commit_async (l->data);
  /* async_children only borrows pointers that children holds references to, so its use has to end
     before those are dropped. */
  g_list_free (async_children);
  g_list_free_full (children, crv_object_unref);
  /* A sink that a streaming thread added meanwhile (behind a pad that came
   * out during the change) may still be prerolling: the step waits for it. */
  if (going_up && ret == CRV_STATE_CHANGE_SUCCESS && has_async_child (bin))
    ret = CRV_STATE_CHANGE_ASYNC;

  /* Skipped when a child has failed, so the bin's own step down is not taken then. Of the parent's
     result only a failure counts; otherwise what the children returned stands. */
  if (!going_up && ret != CRV_STATE_CHANGE_FAILURE
      && element_class->change_state (element, transition) == CRV_STATE_CHANGE_FAILURE)
    ret = CRV_STATE_CHANGE_FAILURE;
  return ret;
}

static gboolean
bin_set_clock (CrvElement *element, CrvClock *clock)
{
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (crv_bin_parent_class);
  gboolean ok = element_class->set_clock (element, clock);
  GList *children = crv_bin_list_children (CRV_BIN (element));
  /* The &= does not short-circuit, so each child is given the clock even after an earlier one has
     refused it. */
  for (GList *l = children; l; l = l->next)
    ok &= crv_element_set_clock (l->data, clock);
  g_list_free_full (children, crv_object_unref);
  return ok;
}

/* Every element below bin (not bins) that carries the flag. */
static GList *
flagged_leaves (CrvBin *bin, guint flag)
{
  /* Lists from sub-bins arrive with references already taken and are joined as they are, and a
     bin's own flags are not looked at. The caller frees both the list and its references. */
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
  /* One sink that takes a seek is enough, so that case starts FALSE and is ORed; a downstream
     event has to reach every source, so it starts TRUE and is ANDed. Answers of TRUE and FALSE
     make a seek succeed and an EOS fail. No targets at all means FALSE. */
  gboolean ok = targets == NULL ? FALSE : !upstream;
  for (GList *l = targets; l; l = l->next) {
    /* Each target gets a reference of its own and the caller's is dropped at the end, so the event
       is consumed even when there is no target. */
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
    /* One query object is passed to all the sinks, so each answer replaces the last and has to be
       read out at once. Answers of 5 s and 7 s leave best at 7 s. */
    gint64 value = -1;
    if (CRV_QUERY_TYPE (query) == CRV_QUERY_POSITION)
      crv_query_parse_position (query, NULL, &value);
    else
      crv_query_parse_duration (query, NULL, &value);
    best = MAX (best, value);
  }
  g_list_free_full (sinks, crv_object_unref);
  /* The query still holds the answer of the sink asked last, which need not be the largest, so
     best is written back. */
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
  /* A do-latency handler that returns TRUE takes the whole job over: no sink is asked, no event is
     sent and the pipeline's stored latency stays as it is. */
  gboolean handled = FALSE;
  g_signal_emit (bin, signals[DO_LATENCY], 0, &handled);
  if (handled)
    return TRUE;
  GList *sinks = flagged_leaves (bin, CRV_ELEMENT_FLAG_SINK);
  CrvClockTime latency = 0;
  /* Sinks that do not answer or are not live add nothing. Live minimums of 20 ms and 50 ms give 50
     ms for both sinks, and with no live sink the latency sent is 0. */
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
  /* This needs a second loop because the maximum is known only once all the sinks have been asked. */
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

static void
crv_bin_class_init (CrvBinClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_bin_set_property;
  gobject_class->get_property = crv_bin_get_property;
  gobject_class->dispose = crv_bin_dispose;
  gobject_class->finalize = crv_bin_finalize;
  klass->handle_message = bin_handle_message;
  klass->add_element = crv_bin_default_add_element;
  klass->remove_element = crv_bin_default_remove_element;
  /* set_bus is not among the replaced methods: the children sit on child_bus, which stays the same
     when the bin itself is given another bus. The clock has no such go-between, so bin_set_clock
     hands it down. */
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  element_class->change_state = bin_change_state;
  element_class->state_changed = bin_state_changed;
  element_class->set_clock = bin_set_clock;
  element_class->send_event = bin_send_event;
  element_class->query = bin_query;

  g_object_class_install_property (gobject_class, PROP_ASYNC_HANDLING,
      g_param_spec_boolean ("async-handling", "Async Handling",
          "The bin will handle Asynchronous state changes", FALSE,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (gobject_class, PROP_MESSAGE_FORWARD,
      g_param_spec_boolean ("message-forward", "Message Forward",
          "Forwards all children messages", FALSE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

  GType type = G_TYPE_FROM_CLASS (klass);
  signals[ELEMENT_ADDED] = g_signal_new ("element-added", type, G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET (CrvBinClass, element_added), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_ELEMENT);
  signals[ELEMENT_REMOVED] = g_signal_new ("element-removed", type, G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET (CrvBinClass, element_removed), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_ELEMENT);
  signals[DEEP_ELEMENT_ADDED] = g_signal_new ("deep-element-added", type, G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET (CrvBinClass, deep_element_added), NULL, NULL, NULL, G_TYPE_NONE, 2,
      CRV_TYPE_BIN, CRV_TYPE_ELEMENT);
  signals[DEEP_ELEMENT_REMOVED] = g_signal_new ("deep-element-removed", type, G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET (CrvBinClass, deep_element_removed), NULL, NULL, NULL, G_TYPE_NONE, 2,
      CRV_TYPE_BIN, CRV_TYPE_ELEMENT);
  /* The accumulator ends the emission at the first TRUE. As the signal runs last, a do_latency
     class method comes after the handlers connected in the normal way and is reached only if none
     of them returned TRUE. */
  signals[DO_LATENCY] = g_signal_new ("do-latency", type, G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvBinClass, do_latency), g_signal_accumulator_true_handled, NULL, NULL,
      G_TYPE_BOOLEAN, 0);

  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Generic bin", "Generic/Bin",
      "Simple container object", "Corvane maintainers");
}

static void
crv_bin_init (CrvBin *bin)
{
  CrvBinPrivate *priv = crv_bin_get_instance_private (bin);
  g_mutex_init (&priv->lock);
  /* Without hash and equality functions GLib compares the keys by address, and with no destroy
     function the table owns none of them. */
  priv->eos_children = g_hash_table_new (NULL, NULL);
  bin->child_bus = crv_bus_new ();
  /* The bin is passed without a reference, as one held by its own bus would keep it from being
     disposed of. In return dispose has to remove the intercept. */
  _crv_bus_set_intercept (bin->child_bus, child_message, NULL, bin);
}

CrvElement *
crv_bin_new (const gchar *name)
{
  /* Built through the element factory called "bin", so that factory has to be available. */
  return crv_element_factory_make ("bin", name);
}

gboolean
crv_bin_add (CrvBin *bin, CrvElement *element)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), FALSE);
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  g_return_val_if_fail ((gpointer) bin != (gpointer) element, FALSE);
  CrvBinClass *klass = CRV_BIN_GET_CLASS (bin);
  CrvTracerHookArgs args = { .bin = bin, .element = element };
  /* The hooks bracket the virtual method and share args, which is how the POST hook learns the
     result. It is called for a refused element too. */
  _crv_tracers_call (CRV_TRACER_HOOK_BIN_ADD_PRE, &args);
  args.result = klass->add_element && klass->add_element (bin, element);
  _crv_tracers_call (CRV_TRACER_HOOK_BIN_ADD_POST, &args);
  /* A refused element that is still floating has no owner, so its floating reference is taken and
     released, which frees it if nobody else holds one. After a FALSE the caller may use the
     element only if it had a real reference before. */
  if (!args.result && g_object_is_floating (element)) {
    g_object_ref_sink (element);
    g_object_unref (element);
  }
  return args.result;
}

void
crv_bin_add_many (CrvBin *bin, CrvElement *element_1, ...)
{
  va_list args;
  va_start (args, element_1);
  /* The list has to end with NULL, or va_arg reads past the arguments. A refused element does not
     stop the rest, and the caller is not told about it. */
  for (CrvElement *element = element_1; element; element = va_arg (args, CrvElement *))
    crv_bin_add (bin, element);
  va_end (args);
}

gboolean
crv_bin_remove (CrvBin *bin, CrvElement *element)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), FALSE);
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  CrvBinClass *klass = CRV_BIN_GET_CLASS (bin);
  CrvTracerHookArgs args = { .bin = bin, .element = element };
  /* Runs before the default method checks membership, so tracers also see attempts on an element
     that is no child of this bin; args.result tells them apart in the POST hook. */
  _crv_tracers_call (CRV_TRACER_HOOK_BIN_REMOVE_PRE, &args);
  args.result = klass->remove_element && klass->remove_element (bin, element);
  _crv_tracers_call (CRV_TRACER_HOOK_BIN_REMOVE_POST, &args);
  return args.result;
}

void
crv_bin_remove_many (CrvBin *bin, CrvElement *element_1, ...)
{
  va_list args;
  va_start (args, element_1);
  for (CrvElement *element = element_1; element; element = va_arg (args, CrvElement *))
    crv_bin_remove (bin, element);
  va_end (args);
}

CrvElement *
crv_bin_get_by_name_direct (CrvBin *bin, const gchar *name)
{
  CrvElement *found = NULL;
  CRV_OBJECT_LOCK (bin);
  /* The reference is taken while the lock is held, before another thread can remove the child. The
     caller has to release it. */
  for (GList *l = bin->children; l && !found; l = l->next)
    if (g_strcmp0 (CRV_OBJECT_NAME (l->data), name) == 0)
      found = g_object_ref (l->data);
  CRV_OBJECT_UNLOCK (bin);
  return found;
}

guint
crv_bin_get_children_count (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), 0);
  CRV_OBJECT_LOCK (bin);
  guint count = (guint) bin->numchildren;
  CRV_OBJECT_UNLOCK (bin);
  return count;
}

CrvElement *
crv_bin_get_nth_child (CrvBin *bin, guint n)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  CRV_OBJECT_LOCK (bin);
  /* n counts from zero in order of addition. Past the end GLib gives NULL, which is returned as it
     is. */
  CrvElement *child = g_list_nth_data (bin->children, n);
  if (child)
    g_object_ref (child);
  CRV_OBJECT_UNLOCK (bin);
  return child;
}

GList *
crv_bin_list_children (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  CRV_OBJECT_LOCK (bin);
  /* A snapshot with a reference on each child, so callers can walk it without the lock while
     children come and go. It may be out of date by then, and both the list and the references are
     the caller's to free. */
  GList *children = g_list_copy_deep (bin->children, (GCopyFunc) g_object_ref, NULL);
  CRV_OBJECT_UNLOCK (bin);
  return children;
}

static void
collect_recurse (CrvBin *bin, GList **out)
{
  GList *children = crv_bin_list_children (bin);
  for (GList *l = children; l; l = l->next) {
    *out = g_list_prepend (*out, g_object_ref (l->data));
    /* A bin comes directly before its contents. For children a, b and d with c inside b,
       prepending builds d, c, b, a, and crv_bin_list_recurse turns that into a, b, c, d. */
    if (CRV_IS_BIN (l->data))
      collect_recurse (l->data, out);
  }
  g_list_free_full (children, g_object_unref);
}

GList *
crv_bin_list_recurse (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  GList *all = NULL;
  collect_recurse (bin, &all);
  return g_list_reverse (all);
}

static GList *
filter_children (CrvBin *bin, gboolean (*keep) (CrvElement *, gconstpointer), gconstpointer data,
    gboolean recurse)
{
  /* keep runs on a snapshot, outside the bin's lock. Matches get a second reference, so dropping
     the snapshot does not take them away, and the final reverse restores the order. */
  GList *all = recurse ? crv_bin_list_recurse (bin) : crv_bin_list_children (bin);
  GList *kept = NULL;
  for (GList *l = all; l; l = l->next)
    if (keep (l->data, data))
      kept = g_list_prepend (kept, g_object_ref (l->data));
  g_list_free_full (all, g_object_unref);
  return g_list_reverse (kept);
}

static gboolean
has_flag (CrvElement *element, gconstpointer flag)
{
  return CRV_OBJECT_FLAG_IS_SET (element, GPOINTER_TO_UINT (flag));
}

static gboolean
made_by (CrvElement *element, gconstpointer factory_name)
{
  CrvElementFactory *factory = crv_element_get_factory (element);
  /* An element without a factory matches no name. */
  return factory && g_strcmp0 (CRV_OBJECT_NAME (factory), factory_name) == 0;
}

static gboolean
implements (CrvElement *element, gconstpointer iface)
{
  /* A GType can be wider than a guint, so it travels in the pointer through the gsize conversions,
     unlike the flags. */
  return G_TYPE_CHECK_INSTANCE_TYPE (element, GPOINTER_TO_SIZE (iface));
}

GList *
crv_bin_list_sinks (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  /* Looks at direct children only and includes a sub-bin that carries the flag itself, whereas
     _crv_bin_list_sinks_deep goes down into bins and does not list them. */
  return filter_children (bin, has_flag, GUINT_TO_POINTER (CRV_ELEMENT_FLAG_SINK), FALSE);
}

GList *
crv_bin_list_sources (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  return filter_children (bin, has_flag, GUINT_TO_POINTER (CRV_ELEMENT_FLAG_SOURCE), FALSE);
}

GList *
crv_bin_list_all_by_element_factory_name (CrvBin *bin, const gchar *factory_name)
{
  g_return_val_if_fail (CRV_IS_BIN (bin) && factory_name, NULL);
  return filter_children (bin, made_by, factory_name, TRUE);
}

static CrvElement *
find_first (CrvBin *bin, gboolean (*match) (CrvElement *, gconstpointer), gconstpointer data)
{
  /* The order is depth first, so a match inside an earlier sub-bin wins over a later direct child:
     with x holding a "foo" and another "foo" added after x, the one in x is returned. The result
     carries a reference. */
  GList *all = crv_bin_list_recurse (bin);
  CrvElement *found = NULL;
  for (GList *l = all; l && !found; l = l->next)
    if (match (l->data, data))
      found = g_object_ref (l->data);
  g_list_free_full (all, g_object_unref);
  return found;
}

static gboolean
named (CrvElement *element, gconstpointer name)
{
  return g_strcmp0 (CRV_OBJECT_NAME (element), name) == 0;
}

CrvElement *
crv_bin_get_by_name (CrvBin *bin, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_BIN (bin) && name, NULL);
  return find_first (bin, named, name);
}

CrvElement *
crv_bin_get_by_interface (CrvBin *bin, GType iface)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  g_return_val_if_fail (G_TYPE_IS_INTERFACE (iface), NULL);
  return find_first (bin, implements, GSIZE_TO_POINTER (iface));
}

CrvElement *
crv_bin_get_by_name_recurse_up (CrvBin *bin, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_BIN (bin) && name, NULL);
  CrvElement *found = crv_bin_get_by_name (bin, name);
  if (found)
    return found;
  /* Nothing below this bin matched, so the search moves one bin up and covers everything below
     that, this bin's contents included. It ends at the first match or when there is no parent bin;
     the parent's reference is released once the search above is done. */
  CrvObject *parent = crv_object_get_parent (CRV_OBJECT (bin));
  if (parent && CRV_IS_BIN (parent))
    found = crv_bin_get_by_name_recurse_up (CRV_BIN (parent), name);
  if (parent)
    g_object_unref (parent);
  return found;
}
