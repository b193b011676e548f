/* Pad probes: callbacks that see, drop, replace or hold the buffers, events
 * and queries passing a pad. Probes are kept with the pad's object lock and
 * called without it; a blocking probe holds the streaming thread on the
 * pad's block cond until it is removed or the pad flushes. */
#include "crvruntime-private.h"

/* One registered callback. The pad's list owns the reference that refcount starts with, and
   run_probes and run_idle take another around each call, so a probe removed meanwhile stays valid
   until its callback has returned. */
typedef struct {
  gint refcount;
  gulong id;
  CrvPadProbeType mask;
  CrvPadProbeCallback callback;
  gpointer user_data;
  GDestroyNotify destroy;
  /* Set under the object lock when the probe leaves the list; it makes a second removal a no-op,
     so the list's reference is dropped only once. */
  gboolean removed;
  gboolean idle_pending; /* an IDLE probe not yet called */
} CrvPadProbe;

static CrvPadProbe *
probe_ref (CrvPadProbe *probe)
{
  g_atomic_int_inc (&probe->refcount);
  return probe;
}

static void
probe_unref (gpointer data)
{
  CrvPadProbe *probe = data;
  if (!g_atomic_int_dec_and_test (&probe->refcount))
    return;
  if (probe->destroy)
    probe->destroy (probe->user_data);
  g_free (probe);
}

#define DATA_KINDS (CRV_PAD_PROBE_TYPE_ALL_BOTH | CRV_PAD_PROBE_TYPE_EVENT_FLUSH)

/* Flush events go only to probes that ask for them; other items to the
 * probes of their kind. */
static gboolean
probe_wants (CrvPadProbe *probe, CrvPadProbeType type)
{
  /* A pending IDLE probe sees no items, and so can't block, until run_idle has made its first
     call. */
  if (probe->removed || probe->idle_pending)
    return FALSE;
  if (type & CRV_PAD_PROBE_TYPE_EVENT_FLUSH)
    return (probe->mask & CRV_PAD_PROBE_TYPE_EVENT_FLUSH) != 0;
  return (probe->mask & type & CRV_PAD_PROBE_TYPE_ALL_BOTH) != 0;
}

/* Needs the object lock. It drops the list's reference, which may free the probe, so a caller that
   goes on using the probe must hold its own. */
static void
remove_locked (CrvPad *pad, CrvPadProbe *probe)
{
  CrvPadPrivate *priv = _crv_pad_get_private (pad);
  if (probe->removed)
    return;
  probe->removed = TRUE;
  priv->probes = g_list_remove (priv->probes, probe);
  /* Waiters recheck the list on waking: with two matching blocking probes, removing one sends the
     thread back to sleep and removing the second lets it go. */
  g_cond_broadcast (&pad->block_cond);
  probe_unref (probe);
}

static gboolean
any_blocking_locked (CrvPad *pad, CrvPadProbeType type)
{
  for (GList *l = _crv_pad_get_private (pad)->probes; l; l = l->next) {
    CrvPadProbe *probe = l->data;
    if ((probe->mask & CRV_PAD_PROBE_TYPE_BLOCKING) && probe_wants (probe, type))
      return TRUE;
  }
  return FALSE;
}

/* Holds the item while a blocking probe stays; FALSE when the pad flushed. */
static gboolean
wait_blocked (CrvPad *pad, CrvPadProbeType type)
{
  CRV_OBJECT_LOCK (pad);
  gboolean waited = FALSE;
  /* The loop rechecks after each wake-up, since the cond is shared by probe removal and flushing
     and may also wake spuriously. */
  while (any_blocking_locked (pad, type) && !CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_FLUSHING)) {
    CRV_OBJECT_FLAG_SET (pad, CRV_PAD_FLAG_BLOCKED);
    waited = TRUE;
    g_cond_wait (&pad->block_cond, CRV_OBJECT_GET_LOCK (pad));
  }
  if (waited)
    CRV_OBJECT_FLAG_UNSET (pad, CRV_PAD_FLAG_BLOCKED);
  /* A flush event is never reported as flushed, so it still travels on while the pad is flushing. */
  gboolean flushed = CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_FLUSHING) && !(type & CRV_PAD_PROBE_TYPE_EVENT_FLUSH);
  CRV_OBJECT_UNLOCK (pad);
  return !(waited && flushed);
}

CrvProbeOutcome
_crv_pad_run_probes (CrvPad *pad, CrvPadProbeType type, gpointer *data)
{
  /* Snapshot the matching probes with a reference each, so callbacks can run unlocked and may add
     or remove probes without upsetting this walk. */
  CRV_OBJECT_LOCK (pad);
  GList *probes = NULL;
  for (GList *l = _crv_pad_get_private (pad)->probes; l; l = l->next)
    if (probe_wants (l->data, type))
      probes = g_list_prepend (probes, probe_ref (l->data));
  CRV_OBJECT_UNLOCK (pad);
  if (probes == NULL)
    return CRV_PROBE_PASSED;
  /* Prepending built the list backwards; this restores the order in which probes were added. */
  probes = g_list_reverse (probes);
  CrvProbeOutcome outcome = CRV_PROBE_PASSED;
  gboolean hold = FALSE;
  /* The first DROP or HANDLED ends the walk, so later probes don't see the item. */
  for (GList *l = probes; l && outcome == CRV_PROBE_PASSED; l = l->next) {
    CrvPadProbe *probe = l->data;
    /* Each probe gets the data as the one before left it, because info.data is copied back after
       every call. */
    CrvPadProbeInfo info = { type | (probe->mask & CRV_PAD_PROBE_TYPE_BLOCKING), probe->id, *data };
    CrvPadProbeReturn ret = probe->callback (pad, &info, probe->user_data);
    *data = info.data;
    switch (ret) {
      case CRV_PAD_PROBE_DROP:
        outcome = CRV_PROBE_DROPPED;
        break;
      case CRV_PAD_PROBE_HANDLED:
        outcome = CRV_PROBE_HANDLED;
        break;
      case CRV_PAD_PROBE_REMOVE:
        CRV_OBJECT_LOCK (pad);
        remove_locked (pad, probe);
        CRV_OBJECT_UNLOCK (pad);
        break;
      case CRV_PAD_PROBE_OK:
        /* Only OK from a blocking probe asks for a hold. The wait comes after the loop, so the
           remaining probes are still called first. */
        hold |= (probe->mask & CRV_PAD_PROBE_TYPE_BLOCKING) != 0;
        break;
      case CRV_PAD_PROBE_PASS:
        break;
    }
  }
  g_list_free_full (probes, probe_unref);
  if (outcome == CRV_PROBE_PASSED && hold && !wait_blocked (pad, type))
    outcome = CRV_PROBE_FLUSHED;
  return outcome;
}

/* Calls the IDLE probes not yet called; the pad is idle. */
static void
run_idle (CrvPad *pad)
{
  /* The search restarts from the head each time, as the list may have changed while the lock was
     released for the callback. */
  for (;;) {
    CRV_OBJECT_LOCK (pad);
    CrvPadProbe *found = NULL;
    for (GList *l = _crv_pad_get_private (pad)->probes; l && !found; l = l->next) {
      CrvPadProbe *probe = l->data;
      if (probe->idle_pending)
        found = probe_ref (probe);
    }
    /* Cleared under the lock before the call, so two threads in here can't both call the same
       probe. Unless it is removed, it now receives items matching its mask. */
    if (found)
      found->idle_pending = FALSE;
    CRV_OBJECT_UNLOCK (pad);
    if (found == NULL)
      return;
    CrvPadProbeInfo info = { CRV_PAD_PROBE_TYPE_IDLE, found->id, NULL };
    if (found->callback (pad, &info, found->user_data) == CRV_PAD_PROBE_REMOVE) {
      CRV_OBJECT_LOCK (pad);
      remove_locked (pad, found);
      CRV_OBJECT_UNLOCK (pad);
    }
    probe_unref (found);
  }
}

void
_crv_pad_enter (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  _crv_pad_get_private (pad)->busy++;
  CRV_OBJECT_UNLOCK (pad);
}

void
_crv_pad_leave (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  /* Enter and leave calls nest: with busy at 2, the first leave gives 1 and does nothing, the
     second gives 0 and runs the idle probes. */
  gboolean idle = --_crv_pad_get_private (pad)->busy == 0;
  CRV_OBJECT_UNLOCK (pad);
  if (idle)
    run_idle (pad);
}

gulong
crv_pad_add_probe (CrvPad *pad, CrvPadProbeType mask, CrvPadProbeCallback callback, gpointer user_data,
    GDestroyNotify destroy_data)
{
  g_return_val_if_fail (CRV_IS_PAD (pad) && callback != NULL, 0);
  CrvPadProbe *probe = g_new0 (CrvPadProbe, 1);
  probe->refcount = 1;
  /* A mask naming no data kind gets them all except flush: BLOCKING alone becomes BLOCKING plus
     ALL_BOTH, while EVENT_FLUSH alone stays as it is. */
  probe->mask = (mask & DATA_KINDS) ? mask : mask | CRV_PAD_PROBE_TYPE_ALL_BOTH;
  probe->callback = callback;
  probe->user_data = user_data;
  probe->destroy = destroy_data;
  probe->idle_pending = (mask & CRV_PAD_PROBE_TYPE_IDLE) != 0;
  CrvPadPrivate *priv = _crv_pad_get_private (pad);
  CRV_OBJECT_LOCK (pad);
  probe->id = ++priv->last_probe_id;
  /* Copied while locked, because once the lock is released another thread may remove and free the
     probe. */
  gulong id = probe->id;
  priv->probes = g_list_append (priv->probes, probe);
  gboolean idle_now = probe->idle_pending && priv->busy == 0;
  CRV_OBJECT_UNLOCK (pad);
  if (!idle_now)
    return id;
  run_idle (pad);
  CRV_OBJECT_LOCK (pad);
  /* Compares the pointer only, without reading the probe, which may be freed by now. A probe
     already gone yields 0, as there is no id left to remove. */
  gboolean gone = g_list_find (priv->probes, probe) == NULL;
  CRV_OBJECT_UNLOCK (pad);
  return gone ? 0 : id;
}

void
crv_pad_remove_probe (CrvPad *pad, gulong id)
{
  g_return_if_fail (CRV_IS_PAD (pad));
  CRV_OBJECT_LOCK (pad);
  for (GList *l = _crv_pad_get_private (pad)->probes; l; l = l->next) {
    CrvPadProbe *probe = l->data;
    if (probe->id == id) {
      remove_locked (pad, probe);
      /* The removal freed this list node, so the walk must not go on to l->next. */
      break;
    }
  }
  CRV_OBJECT_UNLOCK (pad);
}

gboolean
crv_pad_is_blocked (CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);
  CRV_OBJECT_LOCK (pad);
  /* The flag is set only while a thread waits in wait_blocked, so a blocking probe that has not
     yet held an item gives FALSE. */
  gboolean blocked = CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_BLOCKED);
  CRV_OBJECT_UNLOCK (pad);
  return blocked;
}

void
_crv_pad_wake_probes (CrvPad *pad)
{
  /* Waking alone releases nothing: a waiter goes back to sleep unless the flushing flag is set or
     its blocking probes are gone. */
  g_cond_broadcast (&pad->block_cond);
}

void
_crv_pad_clear_probes (CrvPad *pad)
{
  CRV_OBJECT_LOCK (pad);
  GList *probes = _crv_pad_get_private (pad)->probes;
  _crv_pad_get_private (pad)->probes = NULL;
  /* Marking them lets a callback still running return REMOVE harmlessly, since remove_locked then
     returns early. */
  for (GList *l = probes; l; l = l->next)
    ((CrvPadProbe *) l->data)->removed = TRUE;
  g_cond_broadcast (&pad->block_cond);
  CRV_OBJECT_UNLOCK (pad);
  /* Done after unlocking, so destroy callbacks run from here don't hold the object lock. */
  g_list_free_full (probes, probe_unref);
}
