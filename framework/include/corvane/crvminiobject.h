/* CrvMiniObject: a light reference-counted record (caps, buffers, events,
 * messages, queries), registered as a boxed type by each kind. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

typedef CrvMiniObject *(*CrvMiniObjectCopyFunction) (const CrvMiniObject *obj);
/* Answers TRUE to let the object be freed, FALSE when it took a reference. */
typedef gboolean (*CrvMiniObjectDisposeFunction) (CrvMiniObject *obj);
typedef void (*CrvMiniObjectFreeFunction) (CrvMiniObject *obj);

typedef enum {
  CRV_MINI_OBJECT_FLAG_LOCKABLE = (1 << 0),
  CRV_MINI_OBJECT_FLAG_LOCK_READONLY = (1 << 1),
  CRV_MINI_OBJECT_FLAG_MAY_BE_LEAKED = (1 << 2),
  CRV_MINI_OBJECT_FLAG_LAST = (1 << 4)
} CrvMiniObjectFlags;

struct _CrvMiniObject {
  GType type;
  /*< public >*/
  gint refcount;
  gint lockstate;
  guint flags;
  CrvMiniObjectCopyFunction copy;
  CrvMiniObjectDisposeFunction dispose;
  CrvMiniObjectFreeFunction free;
  /*< private >*/
  GData *qdata;
};

#define CRV_MINI_OBJECT_CAST(obj) ((CrvMiniObject *) (obj))
#define CRV_MINI_OBJECT_TYPE(obj) (CRV_MINI_OBJECT_CAST (obj)->type)
#define CRV_MINI_OBJECT_FLAGS(obj) (CRV_MINI_OBJECT_CAST (obj)->flags)
#define CRV_MINI_OBJECT_FLAG_IS_SET(obj, flag) (!!(CRV_MINI_OBJECT_FLAGS (obj) & (flag)))
#define CRV_MINI_OBJECT_FLAG_SET(obj, flag) (CRV_MINI_OBJECT_FLAGS (obj) |= (flag))
#define CRV_MINI_OBJECT_FLAG_UNSET(obj, flag) (CRV_MINI_OBJECT_FLAGS (obj) &= ~(flag))
#define CRV_MINI_OBJECT_REFCOUNT_VALUE(obj) g_atomic_int_get (&(CRV_MINI_OBJECT_CAST (obj))->refcount)

void crv_mini_object_init (CrvMiniObject *mini_object, guint flags, GType type,
    CrvMiniObjectCopyFunction copy_func, CrvMiniObjectDisposeFunction dispose_func,
    CrvMiniObjectFreeFunction free_func);

CrvMiniObject *crv_mini_object_ref (CrvMiniObject *mini_object);
void crv_mini_object_unref (CrvMiniObject *mini_object);
CrvMiniObject *crv_mini_object_copy (const CrvMiniObject *mini_object);
/* Writable when this is the only reference. */
gboolean crv_mini_object_is_writable (const CrvMiniObject *mini_object);
/* Answers the object itself when writable, otherwise a copy, releasing the
 * caller's reference on the original. */
CrvMiniObject *crv_mini_object_make_writable (CrvMiniObject *mini_object);
gboolean crv_mini_object_replace (CrvMiniObject **olddata, CrvMiniObject *newdata);
gboolean crv_mini_object_take (CrvMiniObject **olddata, CrvMiniObject *newdata);
CrvMiniObject *crv_mini_object_steal (CrvMiniObject **olddata);

void crv_mini_object_set_qdata (CrvMiniObject *object, GQuark quark, gpointer data,
    GDestroyNotify destroy);
gpointer crv_mini_object_get_qdata (CrvMiniObject *object, GQuark quark);

/* Defines get_type of a mini object kind as a boxed type with ref/unref. */
#define CRV_DEFINE_MINI_OBJECT_TYPE(TypeName, type_name) \
  G_DEFINE_BOXED_TYPE (TypeName, type_name, \
      (GBoxedCopyFunc) crv_mini_object_ref, (GBoxedFreeFunc) crv_mini_object_unref)

G_END_DECLS
