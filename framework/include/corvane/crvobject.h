/* CrvObject: the base of every framework object with a name, a parent and
 * flags. It starts floating; the parent that adopts it sinks the reference. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

#define CRV_TYPE_OBJECT (crv_object_get_type ())
#define CRV_OBJECT(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_OBJECT, CrvObject))
#define CRV_OBJECT_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_OBJECT, CrvObjectClass))
#define CRV_IS_OBJECT(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_OBJECT))
#define CRV_IS_OBJECT_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), CRV_TYPE_OBJECT))
#define CRV_OBJECT_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_OBJECT, CrvObjectClass))
#define CRV_OBJECT_CAST(obj) ((CrvObject *) (obj))

typedef enum {
  CRV_OBJECT_FLAG_MAY_BE_LEAKED = (1 << 0),
  CRV_OBJECT_FLAG_CONSTRUCTED = (1 << 1),
  /* subclasses start their flags here */
  CRV_OBJECT_FLAG_LAST = (1 << 4)
} CrvObjectFlags;

struct _CrvObject {
  GInitiallyUnowned object;

  /*< public >*/ /* with LOCK */
  GMutex lock;
  gchar *name;
  CrvObject *parent;
  guint32 flags;

  /*< private >*/
  gpointer _crv_reserved[4];
};

struct _CrvObjectClass {
  GInitiallyUnownedClass parent_class;

  const gchar *path_string_separator;

  /* signals */
  void (*deep_notify) (CrvObject *object, CrvObject *orig, GParamSpec *pspec);

  /*< private >*/
  gpointer _crv_reserved[4];
};

#define CRV_OBJECT_GET_LOCK(obj) (&CRV_OBJECT_CAST (obj)->lock)
#define CRV_OBJECT_LOCK(obj) g_mutex_lock (CRV_OBJECT_GET_LOCK (obj))
#define CRV_OBJECT_TRYLOCK(obj) g_mutex_trylock (CRV_OBJECT_GET_LOCK (obj))
#define CRV_OBJECT_UNLOCK(obj) g_mutex_unlock (CRV_OBJECT_GET_LOCK (obj))
#define CRV_OBJECT_NAME(obj) (CRV_OBJECT_CAST (obj)->name)
#define CRV_OBJECT_PARENT(obj) (CRV_OBJECT_CAST (obj)->parent)
#define CRV_OBJECT_FLAGS(obj) (CRV_OBJECT_CAST (obj)->flags)
#define CRV_OBJECT_FLAG_IS_SET(obj, flag) ((CRV_OBJECT_FLAGS (obj) & (flag)) == (flag))
#define CRV_OBJECT_FLAG_SET(obj, flag) (CRV_OBJECT_FLAGS (obj) |= (flag))
#define CRV_OBJECT_FLAG_UNSET(obj, flag) (CRV_OBJECT_FLAGS (obj) &= ~(flag))
#define CRV_OBJECT_REFCOUNT_VALUE(obj) g_atomic_int_get ((gint *) &((GObject *) (obj))->ref_count)

GType crv_object_get_type (void);

gpointer crv_object_ref (gpointer object);
void crv_object_unref (gpointer object);
gpointer crv_object_ref_sink (gpointer object);
/* Replaces *oldobj by newobj (taking a reference); TRUE when it changed. */
gboolean crv_object_replace (CrvObject **oldobj, CrvObject *newobj);

/* A NULL name gives the default one: the type name without its "Crv"
 * prefix, in lower case, followed by a counter of that name. FALSE when the
 * object already has a parent. */
gboolean crv_object_set_name (CrvObject *object, const gchar *name);
gchar *crv_object_get_name (CrvObject *object);

/* Takes the floating reference of object; FALSE when it has a parent already
 * or parent would be its own ancestor. */
gboolean crv_object_set_parent (CrvObject *object, CrvObject *parent);
CrvObject *crv_object_get_parent (CrvObject *object);
void crv_object_unparent (CrvObject *object);
gboolean crv_object_has_as_parent (CrvObject *object, CrvObject *parent);
gboolean crv_object_has_as_ancestor (CrvObject *object, CrvObject *ancestor);

/* "/pipeline0/bin0/sink0:sink": each component led by its class's separator. */
gchar *crv_object_get_path_string (CrvObject *object);

/* Used by the default names and by factories that create named objects. */
gchar *_crv_object_make_default_name (const gchar *prefix);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvObject, crv_object_unref)

G_END_DECLS
