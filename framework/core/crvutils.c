/* Small helpers of the programs. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

/* Sets an object's property from text: it looks up the property's GParamSpec by name and leaves
   parsing and setting to _crv_util_set_object_arg. An unknown property or unusable text gives a
   warning and FALSE. */
gboolean
crv_util_set_object_arg (GObject *object, const gchar *name, const gchar *value)
{
  g_return_val_if_fail (G_IS_OBJECT (object) && name != NULL && value != NULL, FALSE);
  GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (object), name);
  if (pspec == NULL) {
    CRV_WARNING_OBJECT (object, "no property \"%s\" in %s", name, G_OBJECT_TYPE_NAME (object));
    return FALSE;
  }
  if (!_crv_util_set_object_arg (object, pspec, value)) {
    CRV_WARNING_OBJECT (object, "cannot set property \"%s\" of %s to \"%s\"", name,
        G_OBJECT_TYPE_NAME (object), value);
    return FALSE;
  }
  return TRUE;
}
