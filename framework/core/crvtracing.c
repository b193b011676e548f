/* Tracer hooks: the callbacks tracers register by hook name, called from
 * the core where the work happens. Lookups take no lock while nothing is
 * registered. */
#include "crvruntime-private.h"

#include <string.h>

/* Keeps one list of callbacks per hook and calls them with a shared timestamp. Tracers register by
   name, while the core calls by CrvTracerHook value, and both meet in the same array index, so
   these names must stand in the order of that enum. A call copies the list under the lock and runs
   the callbacks after releasing it. */
static const gchar *const hook_names[CRV_TRACER_N_HOOKS] = {
  "pad-push-pre", "pad-push-post", "pad-push-event-pre", "pad-push-event-post", "pad-query-pre",
  "pad-query-post", "element-post-message-pre", "element-post-message-post", "element-change-state-pre",
  "element-change-state-post", "bin-add-pre", "bin-add-post", "bin-remove-pre", "bin-remove-post",
};

typedef struct {
  CrvTracer *tracer; /* borrowed: the tracer's dispose removes its hooks */
  GCallback func;
} Hook;

static GMutex hooks_lock;
static GArray *hooks[CRV_TRACER_N_HOOKS]; /* Hook, with hooks_lock */
/* Changed under the lock but read without it, so that a call with no hooks costs a single atomic
   read. */
static gint registered;                   /* atomic: hooks in all */

/* Returns FALSE for a name that is not in the table. Registering the same function twice gives two
   entries, and so two calls. */
gboolean
crv_tracing_register_hook (CrvTracer *tracer, const gchar *detail, GCallback func)
{
  g_return_val_if_fail (CRV_IS_TRACER (tracer) && detail && func, FALSE);
  for (guint i = 0; i < CRV_TRACER_N_HOOKS; i++) {
    if (strcmp (hook_names[i], detail) != 0)
      continue;
    g_mutex_lock (&hooks_lock);
    /* A hook's array is made on first use, so the other functions have to expect NULL here. */
    if (hooks[i] == NULL)
      hooks[i] = g_array_new (FALSE, FALSE, sizeof (Hook));
    Hook hook = { tracer, func };
    g_array_append_val (hooks[i], hook);
    g_atomic_int_inc (&registered);
    g_mutex_unlock (&hooks_lock);
    return TRUE;
  }
  return FALSE;
}

void
_crv_tracing_remove_tracer (CrvTracer *tracer)
{
  g_mutex_lock (&hooks_lock);
  /* Counts down so that a removal moves only entries already looked at: with three entries j runs
     2, 1, 0. An array not yet made counts as length 0 and is skipped. */
  for (guint i = 0; i < CRV_TRACER_N_HOOKS; i++)
    for (guint j = hooks[i] ? hooks[i]->len : 0; j-- > 0;)
      if (g_array_index (hooks[i], Hook, j).tracer == tracer) {
        g_array_remove_index (hooks[i], j);
        g_atomic_int_add (&registered, -1);
      }
  g_mutex_unlock (&hooks_lock);
}

/* A GCallback carries no signature, so these types must match the functions tracers register for
   each hook; calling through a different type is undefined behaviour. */
typedef void (*PadBufferHook) (CrvTracer *, guint64, CrvPad *, CrvBuffer *);
typedef void (*PadFlowHook) (CrvTracer *, guint64, CrvPad *, CrvFlowReturn);
typedef void (*PadEventHook) (CrvTracer *, guint64, CrvPad *, CrvEvent *);
typedef void (*PadResultHook) (CrvTracer *, guint64, CrvPad *, gboolean);
typedef void (*PadQueryHook) (CrvTracer *, guint64, CrvPad *, CrvQuery *);
typedef void (*PadQueryResultHook) (CrvTracer *, guint64, CrvPad *, CrvQuery *, gboolean);
typedef void (*ElementMessageHook) (CrvTracer *, guint64, CrvElement *, CrvMessage *);
typedef void (*ElementResultHook) (CrvTracer *, guint64, CrvElement *, gboolean);
typedef void (*ElementTransitionHook) (CrvTracer *, guint64, CrvElement *, CrvStateChange);
typedef void (*ElementTransitionResultHook) (CrvTracer *, guint64, CrvElement *, CrvStateChange,
    CrvStateChangeResult);
typedef void (*BinElementHook) (CrvTracer *, guint64, CrvBin *, CrvElement *);
typedef void (*BinElementResultHook) (CrvTracer *, guint64, CrvBin *, CrvElement *, gboolean);
typedef void (*BinResultHook) (CrvTracer *, guint64, CrvBin *, gboolean);

/* Casts the stored function to the type that belongs to the hook and reads only the args members
   that hook uses, so the others need not be filled in. */
static void
call_one (CrvTracerHook hook, const Hook *h, guint64 ts, const CrvTracerHookArgs *a)
{
  CrvTracer *t = h->tracer;
  switch (hook) {
    case CRV_TRACER_HOOK_PAD_PUSH_PRE: ((PadBufferHook) h->func) (t, ts, a->pad, a->buffer); break;
    case CRV_TRACER_HOOK_PAD_PUSH_POST: ((PadFlowHook) h->func) (t, ts, a->pad, a->flow); break;
    case CRV_TRACER_HOOK_PAD_PUSH_EVENT_PRE: ((PadEventHook) h->func) (t, ts, a->pad, a->event); break;
    case CRV_TRACER_HOOK_PAD_PUSH_EVENT_POST: ((PadResultHook) h->func) (t, ts, a->pad, a->result); break;
    case CRV_TRACER_HOOK_PAD_QUERY_PRE: ((PadQueryHook) h->func) (t, ts, a->pad, a->query); break;
    case CRV_TRACER_HOOK_PAD_QUERY_POST: ((PadQueryResultHook) h->func) (t, ts, a->pad, a->query, a->result); break;
    case CRV_TRACER_HOOK_ELEMENT_POST_MESSAGE_PRE:
      ((ElementMessageHook) h->func) (t, ts, a->element, a->message);
      break;
    case CRV_TRACER_HOOK_ELEMENT_POST_MESSAGE_POST:
      ((ElementResultHook) h->func) (t, ts, a->element, a->result);
      break;
    case CRV_TRACER_HOOK_ELEMENT_CHANGE_STATE_PRE:
      ((ElementTransitionHook) h->func) (t, ts, a->element, a->transition);
      break;
    case CRV_TRACER_HOOK_ELEMENT_CHANGE_STATE_POST:
      ((ElementTransitionResultHook) h->func) (t, ts, a->element, a->transition, a->state_result);
      break;
    /* Adding and removing share a signature before the act but not after it: the add result comes
       with the element, the remove result with the bin alone. */
    case CRV_TRACER_HOOK_BIN_ADD_PRE:
    case CRV_TRACER_HOOK_BIN_REMOVE_PRE:
      ((BinElementHook) h->func) (t, ts, a->bin, a->element);
      break;
    case CRV_TRACER_HOOK_BIN_ADD_POST: ((BinElementResultHook) h->func) (t, ts, a->bin, a->element, a->result); break;
    case CRV_TRACER_HOOK_BIN_REMOVE_POST: ((BinResultHook) h->func) (t, ts, a->bin, a->result); break;
    default: break;
  }
}

void
_crv_tracers_call (CrvTracerHook hook, const CrvTracerHookArgs *args)
{
  /* A hook registered at the same moment may miss this one call. */
  if (g_atomic_int_get (&registered) == 0)
    return;
  g_mutex_lock (&hooks_lock);
  GArray *copy = NULL;
  if (hooks[hook] && hooks[hook]->len > 0) {
    /* The callbacks work from a copy because GMutex is not recursive: one that registers a hook or
       sets off another would deadlock if the lock were still held. */
    copy = g_array_sized_new (FALSE, FALSE, sizeof (Hook), hooks[hook]->len);
    g_array_append_vals (copy, hooks[hook]->data, hooks[hook]->len);
    /* The table only borrows its tracers, so a reference keeps each one alive between the unlock
       and its callback. */
    for (guint i = 0; i < copy->len; i++)
      g_object_ref (g_array_index (copy, Hook, i).tracer);
  }
  g_mutex_unlock (&hooks_lock);
  if (copy == NULL)
    return;
  /* Taken once, so all tracers see the same time for the same happening, however long the earlier
     callbacks take. */
  guint64 ts = crv_util_get_timestamp ();
  for (guint i = 0; i < copy->len; i++) {
    call_one (hook, &g_array_index (copy, Hook, i), ts, args);
    /* This may be the last reference, and dispose then takes hooks_lock to remove the hooks, so it
       must happen after the unlock. */
    g_object_unref (g_array_index (copy, Hook, i).tracer);
  }
  g_array_unref (copy);
}
