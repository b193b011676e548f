/* The message bus. Posting never holds the queue lock while calling out:
 * the interceptor (the owning pipeline's bookkeeping) and the sync handler
 * run unlocked in the posting thread, then the message is queued and the
 * watch's context woken. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

/* Carries messages from posting threads to readers through one locked queue. A post runs the
   interceptor, the sync-message signal and the sync handler in turn, and any message not dropped
   on the way is queued. Readers either block on the condition variable in
   crv_bus_timed_pop_filtered or let a GSource watch pop one message per main loop dispatch. Signal
   watches are a counted layer over that single watch. Setting the bus to flushing empties the
   queue, refuses posts and releases blocked readers. */
struct _CrvBusPrivate {
  GMutex queue_lock; /* guards everything below */
  GCond queue_cond;
  GQueue queue;
  /* While set, posts are refused and blocking pops return at once. */
  gboolean flushing;

  CrvBusSyncHandler sync_handler;
  gpointer sync_data;
  GDestroyNotify sync_notify;
  /* Counts enable calls, so sync-message emission stops only after as many disable calls. */
  gint sync_emissions;

  GSource *watch;          /* the one watch, borrowed */
  /* Number of signal watch users sharing the one watch; the first adds it and the last removes it. */
  guint signal_watchers;

  /* The interceptor, its after-queueing callback and their data are set together under the lock,
     so a post cannot see a mixed set. */
  CrvBusIntercept intercept;
  CrvBusQueued queued;
  gpointer intercept_data;
};

enum { SIGNAL_SYNC_MESSAGE, SIGNAL_MESSAGE, SIGNAL_MESSAGE_QUEUED, N_SIGNALS };
static guint bus_signals[N_SIGNALS];

G_DEFINE_TYPE_WITH_PRIVATE (CrvBus, crv_bus, CRV_TYPE_OBJECT)

static void
crv_bus_init (CrvBus *bus)
{
  bus->priv = crv_bus_get_instance_private (bus);
  g_mutex_init (&bus->priv->queue_lock);
  g_cond_init (&bus->priv->queue_cond);
  g_queue_init (&bus->priv->queue);
}

static void
crv_bus_dispose (GObject *object)
{
  CrvBus *bus = CRV_BUS (object);
  g_mutex_lock (&bus->priv->queue_lock);
  /* The reference keeps the source valid after unlocking. It is destroyed outside the lock because
     bus_source_finalize takes queue_lock too. */
  GSource *watch = bus->priv->watch ? g_source_ref (bus->priv->watch) : NULL;
  g_mutex_unlock (&bus->priv->queue_lock);
  if (watch) {
    g_source_destroy (watch);
    g_source_unref (watch);
  }
  G_OBJECT_CLASS (crv_bus_parent_class)->dispose (object);
}

static void
crv_bus_finalize (GObject *object)
{
  CrvBus *bus = CRV_BUS (object);
  CrvMessage *message;
  /* Messages still queued own a reference each, which is released here before the lock and
     condition are cleared. */
  while ((message = g_queue_pop_head (&bus->priv->queue)))
    crv_message_unref (message);
  if (bus->priv->sync_notify)
    bus->priv->sync_notify (bus->priv->sync_data);
  g_mutex_clear (&bus->priv->queue_lock);
  g_cond_clear (&bus->priv->queue_cond);
  G_OBJECT_CLASS (crv_bus_parent_class)->finalize (object);
}

static void
crv_bus_class_init (CrvBusClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->dispose = crv_bus_dispose;
  object_class->finalize = crv_bus_finalize;
  /* The detail is the message type's quark, so listeners can connect to one kind only. Static
     scope lets the emission pass the message without copying it. */
  bus_signals[SIGNAL_SYNC_MESSAGE] = g_signal_new ("sync-message", G_TYPE_FROM_CLASS (klass),
      G_SIGNAL_RUN_LAST | G_SIGNAL_DETAILED, G_STRUCT_OFFSET (CrvBusClass, sync_message),
      NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_MESSAGE | G_SIGNAL_TYPE_STATIC_SCOPE);
  bus_signals[SIGNAL_MESSAGE] = g_signal_new ("message", G_TYPE_FROM_CLASS (klass),
      G_SIGNAL_RUN_LAST | G_SIGNAL_DETAILED, G_STRUCT_OFFSET (CrvBusClass, message),
      NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_MESSAGE | G_SIGNAL_TYPE_STATIC_SCOPE);
  bus_signals[SIGNAL_MESSAGE_QUEUED] = g_signal_new ("message-queued", G_TYPE_FROM_CLASS (klass),
      G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_MESSAGE | G_SIGNAL_TYPE_STATIC_SCOPE);
}

CrvBus *
crv_bus_new (void)
{
  CrvBus *bus = g_object_new (CRV_TYPE_BUS, NULL);
  g_object_ref_sink (bus);
  return bus;
}

void
_crv_bus_set_intercept (CrvBus *bus, CrvBusIntercept intercept, CrvBusQueued queued, gpointer data)
{
  g_mutex_lock (&bus->priv->queue_lock);
  bus->priv->intercept = intercept;
  bus->priv->queued = queued;
  bus->priv->intercept_data = data;
  g_mutex_unlock (&bus->priv->queue_lock);
}

/* Extended kinds are whole values: they match only a mask of ANY or the
 * same value. */
static gboolean
type_matches (CrvMessageType type, CrvMessageType mask)
{
  /* ANY is tested first so that it also accepts extended kinds. Ordinary kinds are bits: type 2
     matches mask 6. For an extended bit E, type E|2 does not match mask E|1, although both contain
     E. */
  if ((guint) mask == (guint) CRV_MESSAGE_ANY)
    return TRUE;
  if ((guint) type & CRV_MESSAGE_EXTENDED)
    return type == mask;
  return ((guint) type & (guint) mask) != 0;
}

static gboolean queue_message (CrvBus *bus, CrvMessage *message, gboolean emit_sync,
    CrvBusSyncHandler handler, gpointer handler_data);

/* Past the argument checks, the caller's reference to message is consumed on every path, including
   refusal. TRUE also covers messages dropped by the interceptor or sync handler; FALSE there means
   the bus was flushing. */
gboolean
crv_bus_post (CrvBus *bus, CrvMessage *message)
{
  g_return_val_if_fail (CRV_IS_BUS (bus), FALSE);
  g_return_val_if_fail (message != NULL, FALSE);
  CrvBusPrivate *priv = bus->priv;

  /* All settings are copied in one locked step so the callbacks can run unlocked and may
     themselves call the bus without deadlocking. */
  g_mutex_lock (&priv->queue_lock);
  gboolean flushing = priv->flushing;
  CrvBusIntercept intercept = priv->intercept;
  CrvBusQueued queued = priv->queued;
  gpointer intercept_data = priv->intercept_data;
  CrvBusSyncHandler handler = priv->sync_handler;
  gpointer handler_data = priv->sync_data;
  gboolean emit_sync = priv->sync_emissions > 0;
  g_mutex_unlock (&priv->queue_lock);

  if (flushing) {
    crv_message_unref (message);
    return FALSE;
  }
  CrvBusInterceptReply intercepted = intercept ? intercept (bus, message, intercept_data) : CRV_BUS_INTERCEPT_PASS;
  if (intercepted == CRV_BUS_INTERCEPT_DROP) {
    crv_message_unref (message);
    return TRUE;
  }
  /* The type is read now because queue_message gives the message away, and a reader may free it
     before the queued callback runs. */
  CrvMessageType type = CRV_MESSAGE_TYPE (message);
  gboolean posted = queue_message (bus, message, emit_sync, handler, handler_data);
  /* This callback gets only the type, and it runs whatever queue_message returned. */
  if (intercepted == CRV_BUS_INTERCEPT_PASS_NOTIFY && queued)
    queued (bus, type, intercept_data);
  return posted;
}

/* The sync handler's part and the queueing of crv_bus_post. */
static gboolean
queue_message (CrvBus *bus, CrvMessage *message, gboolean emit_sync, CrvBusSyncHandler handler,
    gpointer handler_data)
{
  CrvBusPrivate *priv = bus->priv;
  CrvBusSyncReply reply = CRV_BUS_PASS;
  /* The signal goes out before the handler, so listeners see even messages that the handler then
     drops. */
  if (emit_sync)
    g_signal_emit (bus, bus_signals[SIGNAL_SYNC_MESSAGE],
        crv_message_type_to_quark (CRV_MESSAGE_TYPE (message)), message);
  if (handler)
    reply = handler (bus, message, handler_data);
  if (reply == CRV_BUS_DROP) {
    crv_message_unref (message);
    return TRUE;
  }
  /* Held past the queueing, as a reader may take the message at once. */
  CrvMessage *queued = g_signal_has_handler_pending (bus, bus_signals[SIGNAL_MESSAGE_QUEUED], 0, FALSE)
      ? crv_message_ref (message) : NULL;
  g_mutex_lock (&priv->queue_lock);
  /* Flushing is checked again because it may have been switched on while the callbacks ran
     unlocked. Without this, a message could land in a queue that was just emptied. */
  if (priv->flushing) {
    g_mutex_unlock (&priv->queue_lock);
    crv_message_unref (message);
    if (queued)
      crv_message_unref (queued);
    return FALSE;
  }
  g_queue_push_tail (&priv->queue, message);
  /* Every waiter is woken, since each may filter for different types and a single wakeup could
     reach one that does not want this message. */
  g_cond_broadcast (&priv->queue_cond);
  /* The watch is only borrowed, so its context is referenced while the lock is held and stays
     valid for the wakeup after unlocking. */
  GMainContext *context = priv->watch && !g_source_is_destroyed (priv->watch)
      ? g_source_get_context (priv->watch) : NULL;
  if (context)
    g_main_context_ref (context);
  g_mutex_unlock (&priv->queue_lock);
  if (context) {
    g_main_context_wakeup (context);
    g_main_context_unref (context);
  }
  if (queued) {
    /* Emitted after queueing and unlocking, so a reader may already have taken the message by the
       time listeners run. */
    g_signal_emit (bus, bus_signals[SIGNAL_MESSAGE_QUEUED], 0, queued);
    crv_message_unref (queued);
  }
  return TRUE;
}

gboolean
crv_bus_have_pending (CrvBus *bus)
{
  g_return_val_if_fail (CRV_IS_BUS (bus), FALSE);
  g_mutex_lock (&bus->priv->queue_lock);
  gboolean pending = !g_queue_is_empty (&bus->priv->queue);
  g_mutex_unlock (&bus->priv->queue_lock);
  return pending;
}

/* Returns a new reference while leaving the message queued; without it, another reader could pop
   and free the message once the lock is released. */
CrvMessage *
crv_bus_peek (CrvBus *bus)
{
  g_return_val_if_fail (CRV_IS_BUS (bus), NULL);
  g_mutex_lock (&bus->priv->queue_lock);
  CrvMessage *message = g_queue_peek_head (&bus->priv->queue);
  if (message)
    crv_message_ref (message);
  g_mutex_unlock (&bus->priv->queue_lock);
  return message;
}

/* Called with queue_lock held. */
static CrvMessage *
take_first_matching (CrvBusPrivate *priv, CrvMessageType types)
{
  /* Scans from the oldest message and unlinks the first match, handing the queue's reference to
     the caller. Messages that do not match keep their order. */
  for (GList *l = priv->queue.head; l; l = l->next) {
    CrvMessage *message = l->data;
    if (type_matches (CRV_MESSAGE_TYPE (message), types)) {
      g_queue_delete_link (&priv->queue, l);
      return message;
    }
  }
  return NULL;
}

/* A timeout of 0 only looks, and NONE waits without limit. Returns NULL on timeout or flushing;
   otherwise the caller owns the message. */
CrvMessage *
crv_bus_timed_pop_filtered (CrvBus *bus, CrvClockTime timeout, CrvMessageType types)
{
  g_return_val_if_fail (CRV_IS_BUS (bus), NULL);
  CrvBusPrivate *priv = bus->priv;
  gint64 end_time = 0;
  /* Converts nanoseconds to the microseconds of the monotonic clock: 2,500,000 adds 2,500. The
     deadline is fixed once, so wakeups for unwanted messages do not lengthen the wait. */
  if (timeout != CRV_CLOCK_TIME_NONE && timeout != 0)
    end_time = g_get_monotonic_time () + (gint64) (timeout / 1000);
  g_mutex_lock (&priv->queue_lock);
  CrvMessage *message;
  while ((message = take_first_matching (priv, types)) == NULL) {
    if (timeout == 0 || priv->flushing)
      break;
    if (timeout == CRV_CLOCK_TIME_NONE)
      g_cond_wait (&priv->queue_cond, &priv->queue_lock);
    else if (!g_cond_wait_until (&priv->queue_cond, &priv->queue_lock, end_time)) {
      /* One last look, because a message may have been queued between the timeout and getting the
         lock back. */
      message = take_first_matching (priv, types);
      break;
    }
  }
  g_mutex_unlock (&priv->queue_lock);
  return message;
}

CrvMessage *
crv_bus_timed_pop (CrvBus *bus, CrvClockTime timeout)
{
  return crv_bus_timed_pop_filtered (bus, timeout, CRV_MESSAGE_ANY);
}

CrvMessage *
crv_bus_pop (CrvBus *bus)
{
  return crv_bus_timed_pop_filtered (bus, 0, CRV_MESSAGE_ANY);
}

CrvMessage *
crv_bus_pop_filtered (CrvBus *bus, CrvMessageType types)
{
  return crv_bus_timed_pop_filtered (bus, 0, types);
}

CrvMessage *
crv_bus_poll (CrvBus *bus, CrvMessageType events, CrvClockTime timeout)
{
  return crv_bus_timed_pop_filtered (bus, timeout, events);
}

/* Switching on discards what is queued and wakes blocked readers so they can give up. Switching
   off just lets posts through again. */
void
crv_bus_set_flushing (CrvBus *bus, gboolean flushing)
{
  g_return_if_fail (CRV_IS_BUS (bus));
  GQueue dropped = G_QUEUE_INIT;
  g_mutex_lock (&bus->priv->queue_lock);
  bus->priv->flushing = flushing;
  if (flushing) {
    /* The list moves into a local queue and the shared one is reset, so the messages can be
       released after unlocking, where code run by the release may use the bus. */
    dropped = bus->priv->queue;
    g_queue_init (&bus->priv->queue);
    g_cond_broadcast (&bus->priv->queue_cond);
  }
  g_mutex_unlock (&bus->priv->queue_lock);
  CrvMessage *message;
  while ((message = g_queue_pop_head (&dropped)))
    crv_message_unref (message);
}

/* Replaces the current handler; a NULL func leaves the bus without one. The old data's notify runs
   after unlocking, so it may call back into the bus. */
void
crv_bus_set_sync_handler (CrvBus *bus, CrvBusSyncHandler func, gpointer user_data, GDestroyNotify notify)
{
  g_return_if_fail (CRV_IS_BUS (bus));
  g_mutex_lock (&bus->priv->queue_lock);
  GDestroyNotify old_notify = bus->priv->sync_notify;
  gpointer old_data = bus->priv->sync_data;
  bus->priv->sync_handler = func;
  bus->priv->sync_data = user_data;
  bus->priv->sync_notify = notify;
  g_mutex_unlock (&bus->priv->queue_lock);
  if (old_notify)
    old_notify (old_data);
}

/* A ready-made sync handler that emits sync-message and lets the message through. Used while
   emission is also enabled, it gives two emissions per message. */
CrvBusSyncReply
crv_bus_sync_signal_handler (CrvBus *bus, CrvMessage *message, gpointer data)
{
  (void) data;
  g_signal_emit (bus, bus_signals[SIGNAL_SYNC_MESSAGE],
      crv_message_type_to_quark (CRV_MESSAGE_TYPE (message)), message);
  return CRV_BUS_PASS;
}

void
crv_bus_enable_sync_message_emission (CrvBus *bus)
{
  g_mutex_lock (&bus->priv->queue_lock);
  bus->priv->sync_emissions++;
  g_mutex_unlock (&bus->priv->queue_lock);
}

void
crv_bus_disable_sync_message_emission (CrvBus *bus)
{
  g_mutex_lock (&bus->priv->queue_lock);
  /* The guard keeps a surplus disable call from pushing the count below zero. */
  if (bus->priv->sync_emissions > 0)
    bus->priv->sync_emissions--;
  g_mutex_unlock (&bus->priv->queue_lock);
}

/* ---- the watch ---------------------------------------------------------- */

typedef struct {
  /* Must stay the first member, because GSource pointers are cast to BusSource. */
  GSource source;
  CrvBus *bus; /* a reference */
} BusSource;

/* Shared by prepare and check. Prepare sets an unlimited poll timeout, so a sleeping loop depends
   on the wakeup sent when a message is posted. */
static gboolean
bus_source_pending (GSource *source)
{
  return crv_bus_have_pending (((BusSource *) source)->bus);
}

static gboolean
bus_source_prepare (GSource *source, gint *timeout)
{
  *timeout = -1;
  return bus_source_pending (source);
}

static gboolean
bus_source_check (GSource *source)
{
  return bus_source_pending (source);
}

static gboolean
bus_source_dispatch (GSource *source, GSourceFunc callback, gpointer user_data)
{
  CrvBus *bus = ((BusSource *) source)->bus;
  CrvMessage *message = crv_bus_pop (bus);
  /* Another reader may have emptied the queue since the check, which is no reason to remove the
     watch. */
  if (message == NULL)
    return G_SOURCE_CONTINUE;
  /* Without a callback the popped message is discarded and the source removed. Otherwise the
     callback's return value decides, and it only borrows the message. */
  gboolean keep = G_SOURCE_REMOVE;
  if (callback)
    keep = ((CrvBusFunc) (void (*) (void)) callback) (bus, message, user_data);
  crv_message_unref (message);
  return keep;
}

static void
bus_source_finalize (GSource *source)
{
  BusSource *bus_source = (BusSource *) source;
  CrvBus *bus = bus_source->bus;
  g_mutex_lock (&bus->priv->queue_lock);
  /* Compared first because a newer watch may already have taken the slot, and that one must not be
     cleared. */
  if (bus->priv->watch == source)
    bus->priv->watch = NULL;
  g_mutex_unlock (&bus->priv->queue_lock);
  /* Comes last, since this may be the final reference and would free the bus along with the lock
     used above. */
  crv_object_unref (bus);
}

static GSourceFuncs bus_source_funcs = {
  bus_source_prepare, bus_source_check, bus_source_dispatch, bus_source_finalize, NULL, NULL,
};

/* Returns an unattached source owned by the caller. Its bus reference keeps the bus alive until
   the source is finalized. */
GSource *
crv_bus_create_watch (CrvBus *bus)
{
  g_return_val_if_fail (CRV_IS_BUS (bus), NULL);
  GSource *source = g_source_new (&bus_source_funcs, sizeof (BusSource));
  g_source_set_name (source, "CrvBus watch");
  ((BusSource *) source)->bus = crv_object_ref (bus);
  return source;
}

guint
crv_bus_add_watch_full (CrvBus *bus, gint priority, CrvBusFunc func, gpointer user_data, GDestroyNotify notify)
{
  g_return_val_if_fail (CRV_IS_BUS (bus), 0);
  g_mutex_lock (&bus->priv->queue_lock);
  /* A destroyed source can linger here until it is finalized, for instance after its callback
     asked for removal, so it does not block a new watch. Check and assignment share one lock hold,
     so two threads cannot both add one. */
  if (bus->priv->watch != NULL && !g_source_is_destroyed (bus->priv->watch)) {
    g_mutex_unlock (&bus->priv->queue_lock);
    g_critical ("Bus %s already has a watch", CRV_OBJECT_NAME (bus));
    return 0;
  }
  GSource *source = crv_bus_create_watch (bus);
  if (priority != G_PRIORITY_DEFAULT)
    g_source_set_priority (source, priority);
  g_source_set_callback (source, (GSourceFunc) (void (*) (void)) func, user_data, notify);
  bus->priv->watch = source;
  g_mutex_unlock (&bus->priv->queue_lock);
  /* The watch runs in the calling thread's default context; NULL means the global one. Attaching
     takes a reference, so dropping the local one leaves the context as owner. */
  GMainContext *context = g_main_context_get_thread_default ();
  guint id = g_source_attach (source, context);
  g_source_unref (source);
  return id;
}

guint
crv_bus_add_watch (CrvBus *bus, CrvBusFunc func, gpointer user_data)
{
  return crv_bus_add_watch_full (bus, G_PRIORITY_DEFAULT, func, user_data, NULL);
}

gboolean
crv_bus_remove_watch (CrvBus *bus)
{
  g_return_val_if_fail (CRV_IS_BUS (bus), FALSE);
  g_mutex_lock (&bus->priv->queue_lock);
  /* The slot is emptied under the lock while a temporary reference keeps the source alive.
     Destruction waits until after unlocking, as finalizing takes the same lock. */
  GSource *watch = bus->priv->watch ? g_source_ref (bus->priv->watch) : NULL;
  bus->priv->watch = NULL;
  g_mutex_unlock (&bus->priv->queue_lock);
  if (watch == NULL)
    return FALSE;
  g_source_destroy (watch);
  g_source_unref (watch);
  return TRUE;
}

/* Turns each message popped by the watch into a message signal with the type as detail. It always
   continues, so the watch lasts until removed. */
gboolean
crv_bus_async_signal_func (CrvBus *bus, CrvMessage *message, gpointer data)
{
  (void) data;
  g_signal_emit (bus, bus_signals[SIGNAL_MESSAGE],
      crv_message_type_to_quark (CRV_MESSAGE_TYPE (message)), message);
  return G_SOURCE_CONTINUE;
}

void
crv_bus_add_signal_watch_full (CrvBus *bus, gint priority)
{
  g_return_if_fail (CRV_IS_BUS (bus));
  g_mutex_lock (&bus->priv->queue_lock);
  /* Only the change from 0 to 1 creates a watch, so the priority given by later callers has no
     effect. */
  gboolean first = bus->priv->signal_watchers++ == 0;
  g_mutex_unlock (&bus->priv->queue_lock);
  if (first && crv_bus_add_watch_full (bus, priority, crv_bus_async_signal_func, NULL, NULL) == 0) {
    /* The bus already had another watch, so the count is taken back and a later call can try
       again. */
    g_mutex_lock (&bus->priv->queue_lock);
    bus->priv->signal_watchers--;
    g_mutex_unlock (&bus->priv->queue_lock);
  }
}

void
crv_bus_add_signal_watch (CrvBus *bus)
{
  crv_bus_add_signal_watch_full (bus, G_PRIORITY_DEFAULT);
}

void
crv_bus_remove_signal_watch (CrvBus *bus)
{
  g_return_if_fail (CRV_IS_BUS (bus));
  g_mutex_lock (&bus->priv->queue_lock);
  /* Testing for a positive count first keeps the unsigned counter from wrapping on a surplus call.
     With two users, the first removal leaves 1 and the watch stays; the second reaches 0 and
     removes it. */
  gboolean last = bus->priv->signal_watchers > 0 && --bus->priv->signal_watchers == 0;
  g_mutex_unlock (&bus->priv->queue_lock);
  if (last)
    crv_bus_remove_watch (bus);
}
