/* CrvElement: the base of every processing element. This header holds the
 * type, its class side (metadata, pad templates) and pad management; the
 * state machine, bus, clock, events and queries are declared in
 * crvelement-run.h. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvpad.h>
#include <corvane/crvpadtemplate.h>

G_BEGIN_DECLS

#define CRV_TYPE_ELEMENT (crv_element_get_type ())
#define CRV_ELEMENT(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_ELEMENT, CrvElement))
#define CRV_ELEMENT_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_ELEMENT, CrvElementClass))
#define CRV_IS_ELEMENT(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_ELEMENT))
#define CRV_IS_ELEMENT_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), CRV_TYPE_ELEMENT))
#define CRV_ELEMENT_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_ELEMENT, CrvElementClass))
#define CRV_ELEMENT_CAST(obj) ((CrvElement *) (obj))

typedef enum {
  CRV_ELEMENT_FLAG_LOCKED_STATE = (CRV_OBJECT_FLAG_LAST << 0),
  CRV_ELEMENT_FLAG_SINK = (CRV_OBJECT_FLAG_LAST << 1),
  CRV_ELEMENT_FLAG_SOURCE = (CRV_OBJECT_FLAG_LAST << 2),
  CRV_ELEMENT_FLAG_PROVIDE_CLOCK = (CRV_OBJECT_FLAG_LAST << 3),
  CRV_ELEMENT_FLAG_REQUIRE_CLOCK = (CRV_OBJECT_FLAG_LAST << 4),
  CRV_ELEMENT_FLAG_INDEXABLE = (CRV_OBJECT_FLAG_LAST << 5),
  CRV_ELEMENT_FLAG_LAST = (CRV_OBJECT_FLAG_LAST << 10)
} CrvElementFlags;

/* Property flags beyond GLib's (the inspector prints them). */
#define CRV_PARAM_CONTROLLABLE (1 << (G_PARAM_USER_SHIFT + 1))
#define CRV_PARAM_MUTABLE_READY (1 << (G_PARAM_USER_SHIFT + 2))
#define CRV_PARAM_MUTABLE_PAUSED (1 << (G_PARAM_USER_SHIFT + 3))
#define CRV_PARAM_MUTABLE_PLAYING (1 << (G_PARAM_USER_SHIFT + 4))
#define CRV_PARAM_DOC_SHOW_DEFAULT (1 << (G_PARAM_USER_SHIFT + 5))
#define CRV_PARAM_CONDITIONALLY_AVAILABLE (1 << (G_PARAM_USER_SHIFT + 6))
#define CRV_PARAM_USER_SHIFT (1 << (G_PARAM_USER_SHIFT + 8))

/* Class metadata keys. */
#define CRV_ELEMENT_METADATA_LONGNAME "long-name"
#define CRV_ELEMENT_METADATA_KLASS "klass"
#define CRV_ELEMENT_METADATA_DESCRIPTION "description"
#define CRV_ELEMENT_METADATA_AUTHOR "author"
#define CRV_ELEMENT_METADATA_DOC_URI "doc-uri"
#define CRV_ELEMENT_METADATA_ICON_NAME "icon-name"

struct _CrvElement {
  CrvObject object;

  /*< public >*/ /* with the state lock */
  GRecMutex state_lock;
  GCond state_cond;
  guint32 state_cookie;
  CrvState target_state;
  CrvState current_state;
  CrvState next_state;
  CrvState pending_state;
  CrvStateChangeResult last_return;

  /* with the object lock */
  CrvBus *bus;
  CrvClock *clock;
  CrvClockTimeDiff base_time;
  CrvClockTime start_time;

  guint16 numpads;
  GList *pads;
  guint16 numsrcpads;
  GList *srcpads;
  guint16 numsinkpads;
  GList *sinkpads;
  guint32 pads_cookie;

  GList *contexts;

  /*< private >*/
  gpointer _crv_reserved[8];
};

struct _CrvElementClass {
  CrvObjectClass parent_class;

  /*< public >*/
  gpointer metadata; /* CrvStructure of the class metadata, keys in order */
  CrvElementFactory *elementfactory;
  GList *padtemplates;
  gint numpadtemplates;
  guint32 pad_templ_cookie;

  /* signals */
  void (*pad_added) (CrvElement *element, CrvPad *pad);
  void (*pad_removed) (CrvElement *element, CrvPad *pad);
  void (*no_more_pads) (CrvElement *element);

  /* virtual methods */
  CrvPad *(*request_new_pad) (CrvElement *element, CrvPadTemplate *templ, const gchar *name,
      const CrvCaps *caps);
  void (*release_pad) (CrvElement *element, CrvPad *pad);

  CrvStateChangeResult (*get_state) (CrvElement *element, CrvState *state, CrvState *pending,
      CrvClockTime timeout);
  CrvStateChangeResult (*set_state) (CrvElement *element, CrvState state);
  CrvStateChangeResult (*change_state) (CrvElement *element, CrvStateChange transition);
  void (*state_changed) (CrvElement *element, CrvState oldstate, CrvState newstate, CrvState pending);

  void (*set_bus) (CrvElement *element, CrvBus *bus);
  CrvClock *(*provide_clock) (CrvElement *element);
  gboolean (*set_clock) (CrvElement *element, CrvClock *clock);
  gboolean (*send_event) (CrvElement *element, CrvEvent *event);
  gboolean (*query) (CrvElement *element, CrvQuery *query);
  gboolean (*post_message) (CrvElement *element, CrvMessage *message);
  void (*set_context) (CrvElement *element, CrvContext *context);

  /*< private >*/
  gpointer _crv_reserved[16];
};

#define CRV_STATE_GET_LOCK(elem) (&(CRV_ELEMENT_CAST (elem)->state_lock))
#define CRV_STATE_LOCK(elem) g_rec_mutex_lock (CRV_STATE_GET_LOCK (elem))
#define CRV_STATE_TRYLOCK(elem) g_rec_mutex_trylock (CRV_STATE_GET_LOCK (elem))
#define CRV_STATE_UNLOCK(elem) g_rec_mutex_unlock (CRV_STATE_GET_LOCK (elem))
#define CRV_STATE_GET_COND(elem) (&CRV_ELEMENT_CAST (elem)->state_cond)
#define CRV_STATE(elem) (CRV_ELEMENT_CAST (elem)->current_state)
#define CRV_STATE_NEXT(elem) (CRV_ELEMENT_CAST (elem)->next_state)
#define CRV_STATE_PENDING(elem) (CRV_ELEMENT_CAST (elem)->pending_state)
#define CRV_STATE_TARGET(elem) (CRV_ELEMENT_CAST (elem)->target_state)
#define CRV_STATE_RETURN(elem) (CRV_ELEMENT_CAST (elem)->last_return)
#define CRV_ELEMENT_NAME(elem) CRV_OBJECT_NAME (elem)
#define CRV_ELEMENT_PARENT(elem) CRV_OBJECT_PARENT (elem)
#define CRV_ELEMENT_BUS(elem) (CRV_ELEMENT_CAST (elem)->bus)
#define CRV_ELEMENT_CLOCK(elem) (CRV_ELEMENT_CAST (elem)->clock)
#define CRV_ELEMENT_PADS(elem) (CRV_ELEMENT_CAST (elem)->pads)
#define CRV_ELEMENT_START_TIME(elem) (CRV_ELEMENT_CAST (elem)->start_time)

GType crv_element_get_type (void);
GType crv_element_flags_get_type (void);
GType crv_state_get_type (void);
GType crv_state_change_return_get_type (void);
GType crv_state_change_get_type (void);
#define CRV_TYPE_ELEMENT_FLAGS (crv_element_flags_get_type ())
#define CRV_TYPE_STATE (crv_state_get_type ())
#define CRV_TYPE_STATE_CHANGE_RETURN (crv_state_change_return_get_type ())
#define CRV_TYPE_STATE_CHANGE (crv_state_change_get_type ())

/* "NULL", "READY", "PAUSED", "PLAYING", "VOID_PENDING"; a fixed text. */
const gchar *crv_state_get_name (CrvState state);
/* "SUCCESS", "ASYNC", "NO PREROLL", "FAILURE". */
const gchar *crv_state_change_return_get_name (CrvStateChangeResult state_ret);
/* "NULL->READY" ... */
const gchar *crv_state_change_get_name (CrvStateChange transition);

/* ---- class side ------------------------------------------------------ */

void crv_element_class_set_metadata (CrvElementClass *klass, const gchar *longname,
    const gchar *classification, const gchar *description, const gchar *author);
void crv_element_class_set_static_metadata (CrvElementClass *klass, const gchar *longname,
    const gchar *classification, const gchar *description, const gchar *author);
void crv_element_class_add_metadata (CrvElementClass *klass, const gchar *key, const gchar *value);
void crv_element_class_add_static_metadata (CrvElementClass *klass, const gchar *key, const gchar *value);
const gchar *crv_element_class_get_metadata (CrvElementClass *klass, const gchar *key);

/* Takes the floating reference of templ; replaces a template of that name. */
void crv_element_class_add_pad_template (CrvElementClass *klass, CrvPadTemplate *templ);
void crv_element_class_add_static_pad_template (CrvElementClass *klass, CrvStaticPadTemplate *static_templ);
void crv_element_class_add_static_pad_template_with_gtype (CrvElementClass *klass,
    CrvStaticPadTemplate *static_templ, GType pad_type);
/* Owned by the class. */
CrvPadTemplate *crv_element_class_get_pad_template (CrvElementClass *element_class, const gchar *name);
GList *crv_element_class_get_pad_template_list (CrvElementClass *element_class);
CrvPadTemplate *crv_element_get_pad_template (CrvElement *element, const gchar *name);
GList *crv_element_get_pad_template_list (CrvElement *element);

/* The factory that made the element's class; not a new reference. */
CrvElementFactory *crv_element_get_factory (CrvElement *element);

/* ---- pads ------------------------------------------------------------ */

/* Takes the floating reference of pad; FALSE when the name is taken or the
 * pad has a parent. Emits "pad-added". */
gboolean crv_element_add_pad (CrvElement *element, CrvPad *pad);
gboolean crv_element_remove_pad (CrvElement *element, CrvPad *pad);
void crv_element_no_more_pads (CrvElement *element);
/* New references, or NULL. */
CrvPad *crv_element_get_static_pad (CrvElement *element, const gchar *name);
/* A request pad made from templ (a name template with %u, %d or %s). */
CrvPad *crv_element_request_pad (CrvElement *element, CrvPadTemplate *templ, const gchar *name,
    const CrvCaps *caps);
CrvPad *crv_element_request_pad_simple (CrvElement *element, const gchar *name);
void crv_element_release_request_pad (CrvElement *element, CrvPad *pad);
/* A pad of the element, or a request pad from one of its templates, that
 * could link with pad; a new reference. */
CrvPad *crv_element_get_compatible_pad (CrvElement *element, CrvPad *pad, const CrvCaps *caps);

typedef gboolean (*CrvElementForeachPadFunc) (CrvElement *element, CrvPad *pad, gpointer user_data);
gboolean crv_element_foreach_pad (CrvElement *element, CrvElementForeachPadFunc func, gpointer user_data);
gboolean crv_element_foreach_src_pad (CrvElement *element, CrvElementForeachPadFunc func, gpointer user_data);
gboolean crv_element_foreach_sink_pad (CrvElement *element, CrvElementForeachPadFunc func, gpointer user_data);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvElement, crv_object_unref)

G_END_DECLS
