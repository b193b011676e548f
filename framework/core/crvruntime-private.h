/* Internal interfaces between the run-time files. */
#pragma once

#include "crv-private.h"

G_BEGIN_DECLS

/* ---- bus ----------------------------------------------------------------- */

typedef enum {
  CRV_BUS_INTERCEPT_PASS,
  CRV_BUS_INTERCEPT_DROP,
  /* pass it, and call the queued hook once it is on the queue */
  CRV_BUS_INTERCEPT_PASS_NOTIFY
} CrvBusInterceptReply;

/* The owner's bookkeeping, run in the posting thread before the sync
 * handler; never called with a lock held. */
typedef CrvBusInterceptReply (*CrvBusIntercept) (CrvBus *bus, CrvMessage *message, gpointer data);
typedef void (*CrvBusQueued) (CrvBus *bus, CrvMessageType type, gpointer data);
void _crv_bus_set_intercept (CrvBus *bus, CrvBusIntercept intercept, CrvBusQueued queued, gpointer data);

/* ---- the element's run-time slot ------------------------------------------------ */

/* What element->dyn points to: a behaviour attached to the element, with
 * the lock of its state and the cond its threads wait on. The element
 * frees it with its lock and cond. */
typedef struct {
  void (*dispose) (gpointer core); /* may be NULL */
  GMutex lock;
  GCond cond;
} CrvRunSlot;

/* A zeroed core of size bytes, a CrvRunSlot first, attached to element. */
gpointer _crv_element_attach_slot (CrvElement *element, gsize size, void (*dispose) (gpointer core));

/* ---- start-up ------------------------------------------------------------- */

void _crv_runtime_ensure_init (void);
/* Time since the library started, the time stamp of logs and dumps. */
CrvClockTime _crv_debug_get_elapsed (void);
void _crv_tags_init (void);
void _crv_runtime_register_values (void);

/* ---- values ---------------------------------------------------------------- */

/* Sets a property from its text form (launch lines, test media). */
gboolean _crv_util_set_object_arg (GObject *object, GParamSpec *pspec, const gchar *value);

/* ---- states ---------------------------------------------------------------- */

/* Ends the pending asynchronous step of element as done, posting its state
 * change; used when a bin settles without preroll. */
void _crv_element_commit_async (CrvElement *element);
/* Ends the step in progress as FAILURE and wakes its waiters; with the
 * element's object lock held. */
void _crv_element_fail_pending_locked (CrvElement *element);
/* A step committed by a streaming thread short of the target goes on,
 * under the element's state lock (the pipeline's state thread). */
void _crv_element_resume_pending (CrvElement *element);
/* Every element below bin that is a sink (new references). */
GList *_crv_bin_list_sinks_deep (CrvBin *bin);
/* TRUE when element or something below it waits for an asynchronous step. */
gboolean _crv_element_tree_is_async (CrvElement *element);
/* Walks element and everything below it. */
void _crv_element_foreach_recursive (CrvElement *element, void (*func) (CrvElement *element, gpointer data),
    gpointer data);

G_END_DECLS
