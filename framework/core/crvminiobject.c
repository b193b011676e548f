/* Reference counting, copy-on-write and qdata of mini objects. */
#include "corvane/crvminiobject.h"

/* Manages the life of mini objects, which start with a CrvMiniObject and supply their own copy,
   dispose and free functions at initialisation. That step must come first, since it sets the first
   reference. An object counts as writable only while it has exactly one reference; making a shared
   one writable yields a copy. The functions working on a pointer slot swap it atomically and
   differ in whose reference goes into or out of the slot. */
void
crv_mini_object_init (CrvMiniObject *mini_object, guint flags, GType type,
    CrvMiniObjectCopyFunction copy_func, CrvMiniObjectDisposeFunction dispose_func,
    CrvMiniObjectFreeFunction free_func)
{
  mini_object->type = type;
  mini_object->refcount = 1;
  mini_object->lockstate = 0;
  mini_object->flags = flags;
  mini_object->copy = copy_func;
  mini_object->dispose = dispose_func;
  mini_object->free = free_func;
  mini_object->qdata = NULL;
}

CrvMiniObject *
crv_mini_object_ref (CrvMiniObject *mini_object)
{
  g_return_val_if_fail (mini_object != NULL, NULL);
  g_atomic_int_inc (&mini_object->refcount);
  return mini_object;
}

void
crv_mini_object_unref (CrvMiniObject *mini_object)
{
  g_return_if_fail (mini_object != NULL);
  g_return_if_fail (g_atomic_int_get (&mini_object->refcount) > 0);

  /* Only the caller that brings the count to 0 goes on to dispose and free. */
  if (!g_atomic_int_dec_and_test (&mini_object->refcount))
    return;
  /* The count is already 0 here, so a dispose function that returns FALSE must have taken a new
     reference to keep the object usable. */
  if (mini_object->dispose && !mini_object->dispose (mini_object))
    return; /* resurrected */
  g_datalist_clear (&mini_object->qdata);
  if (mini_object->free)
    mini_object->free (mini_object);
}

CrvMiniObject *
crv_mini_object_copy (const CrvMiniObject *mini_object)
{
  g_return_val_if_fail (mini_object != NULL, NULL);
  g_return_val_if_fail (mini_object->copy != NULL, NULL);
  return mini_object->copy (mini_object);
}

gboolean
crv_mini_object_is_writable (const CrvMiniObject *mini_object)
{
  g_return_val_if_fail (mini_object != NULL, FALSE);
  return g_atomic_int_get (&mini_object->refcount) == 1;
}

/* Consumes the caller's reference and returns one to use instead: the same pointer if unshared,
   otherwise a copy. */
CrvMiniObject *
crv_mini_object_make_writable (CrvMiniObject *mini_object)
{
  g_return_val_if_fail (mini_object != NULL, NULL);
  if (crv_mini_object_is_writable (mini_object))
    return mini_object;
  CrvMiniObject *copy = crv_mini_object_copy (mini_object);
  crv_mini_object_unref (mini_object);
  return copy;
}

gboolean
crv_mini_object_replace (CrvMiniObject **olddata, CrvMiniObject *newdata)
{
  g_return_val_if_fail (olddata != NULL, FALSE);
  CrvMiniObject *old = g_atomic_pointer_get (olddata);
  if (old == newdata)
    return FALSE;
  /* Taken before the exchange, so the slot never holds a pointer without a reference behind it. */
  if (newdata)
    crv_mini_object_ref (newdata);
  old = g_atomic_pointer_exchange (olddata, newdata);
  if (old)
    crv_mini_object_unref (old);
  return old != newdata;
}

gboolean
crv_mini_object_take (CrvMiniObject **olddata, CrvMiniObject *newdata)
{
  g_return_val_if_fail (olddata != NULL, FALSE);
  CrvMiniObject *old = g_atomic_pointer_exchange (olddata, newdata);
  /* The slot already owned a reference to this object and the caller handed in another, so one of
     the two is surplus. */
  if (old == newdata) {
    if (old)
      crv_mini_object_unref (old);
    return FALSE;
  }
  if (old)
    crv_mini_object_unref (old);
  return TRUE;
}

CrvMiniObject *
crv_mini_object_steal (CrvMiniObject **olddata)
{
  g_return_val_if_fail (olddata != NULL, NULL);
  return g_atomic_pointer_exchange (olddata, NULL);
}

void
crv_mini_object_set_qdata (CrvMiniObject *object, GQuark quark, gpointer data,
    GDestroyNotify destroy)
{
  g_return_if_fail (object != NULL);
  g_datalist_id_set_data_full (&object->qdata, quark, data, destroy);
}

gpointer
crv_mini_object_get_qdata (CrvMiniObject *object, GQuark quark)
{
  g_return_val_if_fail (object != NULL, NULL);
  return g_datalist_id_get_data (&object->qdata, quark);
}
