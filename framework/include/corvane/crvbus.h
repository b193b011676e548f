/* The message bus: a locked queue between the posting threads and the
 * application. The sync handler runs in the posting thread before the
 * message is queued; a watch dispatches queued messages on a main context.
 * "message-queued" follows in the posting thread once the message is on
 * the queue: what answers a message with a message of its own from there
 * comes after it. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvmessage.h>

G_BEGIN_DECLS

#define CRV_TYPE_BUS (crv_bus_get_type ())
#define CRV_BUS(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_BUS, CrvBus))
#define CRV_IS_BUS(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_BUS))
#define CRV_BUS_CAST(obj) ((CrvBus *) (obj))

typedef struct _CrvBusClass CrvBusClass;
typedef struct _CrvBusPrivate CrvBusPrivate;

typedef enum {
  CRV_BUS_DROP = 0,
  CRV_BUS_PASS = 1,
  CRV_BUS_ASYNC = 2
} CrvBusSyncReply;

typedef CrvBusSyncReply (*CrvBusSyncHandler) (CrvBus *bus, CrvMessage *message, gpointer user_data);
typedef gboolean (*CrvBusFunc) (CrvBus *bus, CrvMessage *message, gpointer user_data);

struct _CrvBus {
  CrvObject object;
  /*< private >*/
  CrvBusPrivate *priv;
};

struct _CrvBusClass {
  CrvObjectClass parent_class;
  void (*message) (CrvBus *bus, CrvMessage *message);
  void (*sync_message) (CrvBus *bus, CrvMessage *message);
};

GType crv_bus_get_type (void);
CrvBus *crv_bus_new (void);

/* Takes the message; FALSE when the bus is flushing (the message is then
 * dropped). */
gboolean crv_bus_post (CrvBus *bus, CrvMessage *message);
gboolean crv_bus_have_pending (CrvBus *bus);
CrvMessage *crv_bus_peek (CrvBus *bus);
CrvMessage *crv_bus_pop (CrvBus *bus);
CrvMessage *crv_bus_pop_filtered (CrvBus *bus, CrvMessageType types);
CrvMessage *crv_bus_timed_pop (CrvBus *bus, CrvClockTime timeout);
/* The first queued message of one of the kinds, waiting up to timeout
 * (CRV_CLOCK_TIME_NONE: for ever); messages of other kinds stay queued. */
CrvMessage *crv_bus_timed_pop_filtered (CrvBus *bus, CrvClockTime timeout, CrvMessageType types);
CrvMessage *crv_bus_poll (CrvBus *bus, CrvMessageType events, CrvClockTime timeout);
void crv_bus_set_flushing (CrvBus *bus, gboolean flushing);

void crv_bus_set_sync_handler (CrvBus *bus, CrvBusSyncHandler func, gpointer user_data,
    GDestroyNotify notify);
CrvBusSyncReply crv_bus_sync_signal_handler (CrvBus *bus, CrvMessage *message, gpointer data);
void crv_bus_enable_sync_message_emission (CrvBus *bus);
void crv_bus_disable_sync_message_emission (CrvBus *bus);

GSource *crv_bus_create_watch (CrvBus *bus);
/* Attached to the thread-default main context; the id of the source. */
guint crv_bus_add_watch_full (CrvBus *bus, gint priority, CrvBusFunc func,
    gpointer user_data, GDestroyNotify notify);
guint crv_bus_add_watch (CrvBus *bus, CrvBusFunc func, gpointer user_data);
gboolean crv_bus_remove_watch (CrvBus *bus);
/* Emits "message" (detailed by the kind's name) for each message. */
void crv_bus_add_signal_watch (CrvBus *bus);
void crv_bus_add_signal_watch_full (CrvBus *bus, gint priority);
void crv_bus_remove_signal_watch (CrvBus *bus);
gboolean crv_bus_async_signal_func (CrvBus *bus, CrvMessage *message, gpointer data);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvBus, crv_object_unref)

G_END_DECLS
