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

/* ---- tracer hooks ---------------------------------------------------------------- */

typedef enum {
  CRV_TRACER_HOOK_PAD_PUSH_PRE,
  CRV_TRACER_HOOK_PAD_PUSH_POST,
  CRV_TRACER_HOOK_PAD_PUSH_EVENT_PRE,
  CRV_TRACER_HOOK_PAD_PUSH_EVENT_POST,
  CRV_TRACER_HOOK_PAD_QUERY_PRE,
  CRV_TRACER_HOOK_PAD_QUERY_POST,
  CRV_TRACER_HOOK_ELEMENT_POST_MESSAGE_PRE,
  CRV_TRACER_HOOK_ELEMENT_POST_MESSAGE_POST,
  CRV_TRACER_HOOK_ELEMENT_CHANGE_STATE_PRE,
  CRV_TRACER_HOOK_ELEMENT_CHANGE_STATE_POST,
  CRV_TRACER_HOOK_BIN_ADD_PRE,
  CRV_TRACER_HOOK_BIN_ADD_POST,
  CRV_TRACER_HOOK_BIN_REMOVE_PRE,
  CRV_TRACER_HOOK_BIN_REMOVE_POST,
  CRV_TRACER_N_HOOKS
} CrvTracerHook;

/* Everything a hook may hand on; each hook reads its own fields. */
typedef struct {
  CrvPad *pad;
  CrvBuffer *buffer;
  CrvEvent *event;
  CrvQuery *query;
  CrvElement *element;
  CrvBin *bin;
  CrvMessage *message;
  CrvStateChange transition;
  CrvStateChangeResult state_result;
  CrvFlowReturn flow;
  gboolean result;
} CrvTracerHookArgs;

/* Calls the callbacks registered for the hook; cheap when there are none. */
void _crv_tracers_call (CrvTracerHook hook, const CrvTracerHookArgs *args);
void _crv_tracing_remove_tracer (CrvTracer *tracer);

/* ---- pads ------------------------------------------------------------------------ */

typedef struct {
  CrvEvent *event;
  gboolean received; /* by the current peer (source pads) */
} CrvStickyEvent;

typedef struct {
  /* with the pad's object lock */
  GArray *sticky;       /* CrvStickyEvent, in their order */
  GList *probes;        /* CrvPadProbe */
  gulong last_probe_id;
  guint busy;           /* items passing the pad now */
} CrvPadPrivate;

CrvPadPrivate *_crv_pad_get_private (CrvPad *pad);

typedef enum { CRV_PROBE_PASSED, CRV_PROBE_DROPPED, CRV_PROBE_HANDLED, CRV_PROBE_FLUSHED } CrvProbeOutcome;

/* Runs the pad's probes that match type on *data (which a probe may
 * replace), waiting in blocking ones; dropped, handled or flushed items are
 * the caller's to release. */
CrvProbeOutcome _crv_pad_run_probes (CrvPad *pad, CrvPadProbeType type, gpointer *data);
/* An item starts or ends passing the pad; idle probes run when the last
 * one ends. */
void _crv_pad_enter (CrvPad *pad);
void _crv_pad_leave (CrvPad *pad);
/* Ends the waits of blocking probes (a flush). */
void _crv_pad_wake_probes (CrvPad *pad);
void _crv_pad_clear_probes (CrvPad *pad);

/* ---- base classes ---------------------------------------------------------------- */

/* Registers an abstract type whose instance init also gets the class being
 * made, so that a base class can build its pads from the subclass's
 * templates. */
GType _crv_register_abstract_type (GType parent, const gchar *name, guint class_size, GClassInitFunc class_init,
    guint instance_size, GInstanceInitFunc instance_init);
/* Defines type_name_get_type of such a base class of CrvElement, with its
 * parent_class, for type_name_class_init (TypeName##Class *) and
 * type_name_init (GTypeInstance *, gpointer g_class). */
#define CRV_DEFINE_BASE_ELEMENT_TYPE(TypeName, type_name) \
  static CrvElementClass *parent_class; \
  static void type_name##_class_init (TypeName##Class *klass); \
  static void type_name##_init (GTypeInstance *instance, gpointer g_class); \
  GType type_name##_get_type (void) \
  { \
    static gsize type = 0; \
    if (g_once_init_enter (&type)) \
      g_once_init_leave (&type, _crv_register_abstract_type (CRV_TYPE_ELEMENT, #TypeName, sizeof (TypeName##Class), \
          (GClassInitFunc) type_name##_class_init, sizeof (TypeName), type_name##_init)); \
    return type; \
  }
/* A pad from the template of that name of klass (a template-less pad of the
 * direction when there is none), added to element. */
CrvPad *_crv_element_add_template_pad (CrvElement *element, gpointer klass, const gchar *name,
    CrvPadDirection direction);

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
/* Forgets which children had their EOS, in bin and the bins below. */
void _crv_bin_reset_eos (CrvBin *bin);
/* Every element below bin that is a sink (new references). */
GList *_crv_bin_list_sinks_deep (CrvBin *bin);
/* TRUE when element or something below it waits for an asynchronous step. */
gboolean _crv_element_tree_is_async (CrvElement *element);
/* Walks element and everything below it. */
void _crv_element_foreach_recursive (CrvElement *element, void (*func) (CrvElement *element, gpointer data),
    gpointer data);

G_END_DECLS
