/* CrvPad: a source or sink connection point of an element. The link and
 * data-flow functions are filled in by the element; linking, activation
 * and the flow itself are declared in crvpad-run.h. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvcaps.h>

/* Lays out a pad, the codes its functions answer with, and the calls that make and read one. An
   element gives a pad its behaviour by storing functions in it: each setter takes a function, its
   data and a destroy notify, and the struct has a matching triple. Buffers arrive through the
   chain functions or are handed out by the getrange function, while events and queries have
   functions of their own. The peer field names the pad at the other end of a link and is NULL
   while there is none. */
G_BEGIN_DECLS

#define CRV_TYPE_PAD (crv_pad_get_type ())
#define CRV_PAD(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_PAD, CrvPad))
#define CRV_PAD_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_PAD, CrvPadClass))
#define CRV_IS_PAD(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_PAD))
#define CRV_IS_PAD_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), CRV_TYPE_PAD))
#define CRV_PAD_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_PAD, CrvPadClass))
#define CRV_PAD_CAST(obj) ((CrvPad *) (obj))

typedef enum {
  /* Zero, so a pad whose direction was not set is neither source nor sink: CRV_PAD_IS_SRC and
     CRV_PAD_IS_SINK are both false for it. */
  CRV_PAD_UNKNOWN = 0,
  CRV_PAD_SRC = 1,
  CRV_PAD_SINK = 2
} CrvPadDirection;

typedef enum {
  CRV_PAD_ALWAYS = 0,
  CRV_PAD_SOMETIMES = 1,
  CRV_PAD_REQUEST = 2
} CrvPadPresence;

typedef enum {
  CRV_PAD_MODE_NONE = 0,
  CRV_PAD_MODE_PUSH = 1,
  CRV_PAD_MODE_PULL = 2
} CrvPadMode;

/* The sign tells success from failure. EOS, NOT_LINKED and FLUSHING are negative too, so a test
   for ret < 0 also catches the end of the stream, while ret < CRV_FLOW_EOS leaves only -4, -5, -6
   and -100. */
typedef enum {
  CRV_FLOW_CUSTOM_SUCCESS = 100,
  CRV_FLOW_OK = 0,
  CRV_FLOW_NOT_LINKED = -1,
  CRV_FLOW_FLUSHING = -2,
  CRV_FLOW_EOS = -3,
  CRV_FLOW_NOT_NEGOTIATED = -4,
  CRV_FLOW_ERROR = -5,
  CRV_FLOW_NOT_SUPPORTED = -6,
  CRV_FLOW_CUSTOM_ERROR = -100
} CrvFlowReturn;

/* Success is zero, so compare with CRV_PAD_LINK_OK; taken as a boolean, the value is true for the
   failures -1 to -6. */
typedef enum {
  CRV_PAD_LINK_OK = 0,
  CRV_PAD_LINK_WRONG_HIERARCHY = -1,
  CRV_PAD_LINK_WAS_LINKED = -2,
  CRV_PAD_LINK_WRONG_DIRECTION = -3,
  CRV_PAD_LINK_NOFORMAT = -4,
  CRV_PAD_LINK_NOSCHED = -5,
  CRV_PAD_LINK_REFUSED = -6
} CrvPadLinkReturn;

/* The bits continue where those of CrvObject end, so both sets fit in one flags word without
   clashing. Shifts 0 to 8 are taken and 9 to 15 are free for more pad flags. A subclass starts its
   own at CRV_PAD_FLAG_LAST, so moving that value moves the subclass's bits. */
typedef enum {
  CRV_PAD_FLAG_BLOCKED = (CRV_OBJECT_FLAG_LAST << 0),
  CRV_PAD_FLAG_FLUSHING = (CRV_OBJECT_FLAG_LAST << 1),
  CRV_PAD_FLAG_EOS = (CRV_OBJECT_FLAG_LAST << 2),
  CRV_PAD_FLAG_BLOCKING = (CRV_OBJECT_FLAG_LAST << 3),
  CRV_PAD_FLAG_NEED_PARENT = (CRV_OBJECT_FLAG_LAST << 4),
  CRV_PAD_FLAG_NEED_RECONFIGURE = (CRV_OBJECT_FLAG_LAST << 5),
  CRV_PAD_FLAG_PENDING_EVENTS = (CRV_OBJECT_FLAG_LAST << 6),
  CRV_PAD_FLAG_FIXED_CAPS = (CRV_OBJECT_FLAG_LAST << 7),
  CRV_PAD_FLAG_PROXY_CAPS = (CRV_OBJECT_FLAG_LAST << 8),
  CRV_PAD_FLAG_LAST = (CRV_OBJECT_FLAG_LAST << 16)
} CrvPadFlags;

/* None of these function types has a user data argument: a function that needs its data reads it
   from the pad, as a chain function does with pad->chaindata. */
typedef gboolean (*CrvPadActivateFunction) (CrvPad *pad, CrvObject *parent);
typedef gboolean (*CrvPadActivateModeFunction) (CrvPad *pad, CrvObject *parent, CrvPadMode mode,
    gboolean active);
typedef CrvFlowReturn (*CrvPadChainFunction) (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer);
typedef CrvFlowReturn (*CrvPadChainListFunction) (CrvPad *pad, CrvObject *parent, CrvBufferList *list);
/* The buffer comes back through the last argument, as the return value carries the flow code. */
typedef CrvFlowReturn (*CrvPadGetRangeFunction) (CrvPad *pad, CrvObject *parent, guint64 offset,
    guint length, CrvBuffer **buffer);
typedef gboolean (*CrvPadEventFunction) (CrvPad *pad, CrvObject *parent, CrvEvent *event);
typedef gboolean (*CrvPadQueryFunction) (CrvPad *pad, CrvObject *parent, CrvQuery *query);
typedef CrvPadLinkReturn (*CrvPadLinkFunction) (CrvPad *pad, CrvObject *parent, CrvPad *peer);
typedef void (*CrvPadUnlinkFunction) (CrvPad *pad, CrvObject *parent);

struct _CrvPad {
  /* Must stay first: GObject casts rely on a CrvPad pointer being a CrvObject pointer too. */
  CrvObject object;

  /*< public >*/
  gpointer element_private;
  CrvPadTemplate *padtemplate;
  CrvPadDirection direction;

  /*< private >*/
  GRecMutex stream_rec_lock;
  CrvTask *task;
  /* A wait on a GCond can end without a signal, so a waiter has to test its condition again in a
     loop. */
  GCond block_cond;
  CrvPadMode mode;

  /* Function, data and notify belong together, here and in the triples below. The notify releases
     the data, so overwriting a triple without running the old notify leaks the old data. */
  CrvPadActivateFunction activatefunc;
  gpointer activatedata;
  GDestroyNotify activatenotify;
  CrvPadActivateModeFunction activatemodefunc;
  gpointer activatemodedata;
  GDestroyNotify activatemodenotify;

  CrvPad *peer;
  CrvPadLinkFunction linkfunc;
  gpointer linkdata;
  GDestroyNotify linknotify;
  CrvPadUnlinkFunction unlinkfunc;
  gpointer unlinkdata;
  GDestroyNotify unlinknotify;

  CrvPadChainFunction chainfunc;
  gpointer chaindata;
  GDestroyNotify chainnotify;
  CrvPadChainListFunction chainlistfunc;
  gpointer chainlistdata;
  GDestroyNotify chainlistnotify;
  CrvPadGetRangeFunction getrangefunc;
  gpointer getrangedata;
  GDestroyNotify getrangenotify;
  CrvPadEventFunction eventfunc;
  gpointer eventdata;
  GDestroyNotify eventnotify;
  CrvPadQueryFunction queryfunc;
  gpointer querydata;
  GDestroyNotify querynotify;

  /* negotiated caps, with the object lock */
  CrvCaps *caps;
  gint64 offset;

  /*< private >*/
  gpointer _crv_reserved[8];
};

/* Shared by the pads of a class: a function placed in linked or unlinked is the signal's default
   handler for them all, not for a single pad. */
struct _CrvPadClass {
  CrvObjectClass parent_class;

  /* signals */
  void (*linked) (CrvPad *pad, CrvPad *peer);
  void (*unlinked) (CrvPad *pad, CrvPad *peer);

  /*< private >*/
  gpointer _crv_reserved[8];
};

#define CRV_PAD_NAME(pad) CRV_OBJECT_NAME (pad)
/* A plain cast, so a parent that is not a CrvElement passes unnoticed. */
#define CRV_PAD_PARENT(pad) ((CrvElement *) CRV_OBJECT_PARENT (pad))
/* A bare read without lock or reference: another thread may unlink the pads right after. Use
   crv_pad_get_peer when the peer must stay alive while it is used. */
#define CRV_PAD_PEER(pad) (CRV_PAD_CAST (pad)->peer)
#define CRV_PAD_DIRECTION(pad) (CRV_PAD_CAST (pad)->direction)
#define CRV_PAD_PAD_TEMPLATE(pad) (CRV_PAD_CAST (pad)->padtemplate)
#define CRV_PAD_IS_SRC(pad) (CRV_PAD_DIRECTION (pad) == CRV_PAD_SRC)
#define CRV_PAD_IS_SINK(pad) (CRV_PAD_DIRECTION (pad) == CRV_PAD_SINK)
#define CRV_PAD_IS_LINKED(pad) (CRV_PAD_PEER (pad) != NULL)
#define CRV_PAD_MODE(pad) (CRV_PAD_CAST (pad)->mode)
#define CRV_PAD_GET_STREAM_LOCK(pad) (&(CRV_PAD_CAST (pad)->stream_rec_lock))
/* The lock is recursive: the thread that holds it may take it again, and must release it as many
   times as it took it. */
#define CRV_PAD_STREAM_LOCK(pad) g_rec_mutex_lock (CRV_PAD_GET_STREAM_LOCK (pad))
/* Does not wait. On FALSE the lock was not taken, so CRV_PAD_STREAM_UNLOCK must not follow. */
#define CRV_PAD_STREAM_TRYLOCK(pad) g_rec_mutex_trylock (CRV_PAD_GET_STREAM_LOCK (pad))
#define CRV_PAD_STREAM_UNLOCK(pad) g_rec_mutex_unlock (CRV_PAD_GET_STREAM_LOCK (pad))
#define CRV_PAD_CHAINFUNC(pad) (CRV_PAD_CAST (pad)->chainfunc)
#define CRV_PAD_EVENTFUNC(pad) (CRV_PAD_CAST (pad)->eventfunc)
#define CRV_PAD_QUERYFUNC(pad) (CRV_PAD_CAST (pad)->queryfunc)
#define CRV_PAD_GETRANGEFUNC(pad) (CRV_PAD_CAST (pad)->getrangefunc)

GType crv_pad_get_type (void);
GType crv_pad_direction_get_type (void);
GType crv_pad_presence_get_type (void);
GType crv_pad_mode_get_type (void);
GType crv_flow_return_get_type (void);
GType crv_pad_link_return_get_type (void);
/* These macros expand to function calls, so they cannot stand in a static initialiser or a case
   label. */
#define CRV_TYPE_PAD_DIRECTION (crv_pad_direction_get_type ())
#define CRV_TYPE_PAD_PRESENCE (crv_pad_presence_get_type ())
#define CRV_TYPE_PAD_MODE (crv_pad_mode_get_type ())
#define CRV_TYPE_FLOW_RETURN (crv_flow_return_get_type ())
#define CRV_TYPE_PAD_LINK_RETURN (crv_pad_link_return_get_type ())

CrvPad *crv_pad_new (const gchar *name, CrvPadDirection direction);
/* The pad type is the template's ("gtype" of the template, else CrvPad). */
CrvPad *crv_pad_new_from_template (CrvPadTemplate *templ, const gchar *name);
/* Template types appear in this header by pointer only. crvpadtemplate.h includes this one for the
   direction and presence enums, so including it here would make a cycle. */
CrvPad *crv_pad_new_from_static_template (CrvStaticPadTemplate *templ, const gchar *name);

CrvPadDirection crv_pad_get_direction (CrvPad *pad);
/* New references, or NULL. */
CrvElement *crv_pad_get_parent_element (CrvPad *pad);
CrvPadTemplate *crv_pad_get_pad_template (CrvPad *pad);
CrvPad *crv_pad_get_peer (CrvPad *pad);
gboolean crv_pad_is_linked (CrvPad *pad);
/* The template's caps when nothing is negotiated; a new reference. */
CrvCaps *crv_pad_get_pad_template_caps (CrvPad *pad);
CrvCaps *crv_pad_get_current_caps (CrvPad *pad);
gboolean crv_pad_has_current_caps (CrvPad *pad);

void crv_pad_set_activate_function_full (CrvPad *pad, CrvPadActivateFunction activate, gpointer user_data,
    GDestroyNotify notify);
void crv_pad_set_activatemode_function_full (CrvPad *pad, CrvPadActivateModeFunction activatemode,
    gpointer user_data, GDestroyNotify notify);
void crv_pad_set_chain_function_full (CrvPad *pad, CrvPadChainFunction chain, gpointer user_data,
    GDestroyNotify notify);
void crv_pad_set_chain_list_function_full (CrvPad *pad, CrvPadChainListFunction chainlist,
    gpointer user_data, GDestroyNotify notify);
void crv_pad_set_getrange_function_full (CrvPad *pad, CrvPadGetRangeFunction get, gpointer user_data,
    GDestroyNotify notify);
void crv_pad_set_event_function_full (CrvPad *pad, CrvPadEventFunction event, gpointer user_data,
    GDestroyNotify notify);
void crv_pad_set_query_function_full (CrvPad *pad, CrvPadQueryFunction query, gpointer user_data,
    GDestroyNotify notify);
void crv_pad_set_link_function_full (CrvPad *pad, CrvPadLinkFunction link, gpointer user_data,
    GDestroyNotify notify);
void crv_pad_set_unlink_function_full (CrvPad *pad, CrvPadUnlinkFunction unlink, gpointer user_data,
    GDestroyNotify notify);
/* Short forms for functions without data: both NULL, so nothing has to be released later. They do
   not cast, so the compiler can still report a function of the wrong type. */
#define crv_pad_set_activate_function(p, f) crv_pad_set_activate_function_full ((p), (f), NULL, NULL)
#define crv_pad_set_activatemode_function(p, f) crv_pad_set_activatemode_function_full ((p), (f), NULL, NULL)
#define crv_pad_set_chain_function(p, f) crv_pad_set_chain_function_full ((p), (f), NULL, NULL)
#define crv_pad_set_chain_list_function(p, f) crv_pad_set_chain_list_function_full ((p), (f), NULL, NULL)
#define crv_pad_set_getrange_function(p, f) crv_pad_set_getrange_function_full ((p), (f), NULL, NULL)
#define crv_pad_set_event_function(p, f) crv_pad_set_event_function_full ((p), (f), NULL, NULL)
#define crv_pad_set_query_function(p, f) crv_pad_set_query_function_full ((p), (f), NULL, NULL)
#define crv_pad_set_link_function(p, f) crv_pad_set_link_function_full ((p), (f), NULL, NULL)
#define crv_pad_set_unlink_function(p, f) crv_pad_set_unlink_function_full ((p), (f), NULL, NULL)

const gchar *crv_pad_mode_get_name (CrvPadMode mode);

/* Lets g_autoptr (CrvPad) drop a reference at the end of the scope. Use it for owned references,
   such as the one from crv_pad_get_peer; on a pointer read with CRV_PAD_PEER it would drop a
   reference that was never taken. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvPad, crv_object_unref)

G_END_DECLS
