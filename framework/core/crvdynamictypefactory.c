/* CrvDynamicTypeFactory: GTypes made known through the registry. */
#include "crv-private.h"

/* Registers a GType as a plugin feature under the type's own name and finds it again by that name
   in the registry. The factory object does no more than carry the type's number from one call to
   the other. */
struct _CrvDynamicTypeFactory {
  CrvPluginFeature feature;
  GType type;
};

struct _CrvDynamicTypeFactoryClass {
  CrvPluginFeatureClass parent_class;
};

G_DEFINE_TYPE (CrvDynamicTypeFactory, crv_dynamic_type_factory, CRV_TYPE_PLUGIN_FEATURE)

static void
crv_dynamic_type_factory_class_init (CrvDynamicTypeFactoryClass *klass)
{
  (void) klass;
}

static void
crv_dynamic_type_factory_init (CrvDynamicTypeFactory *factory)
{
  (void) factory;
}

gboolean
crv_dynamic_type_register (CrvPlugin *plugin, GType type)
{
  g_return_val_if_fail (type != 0, FALSE);
  CrvDynamicTypeFactory *factory = g_object_new (CRV_TYPE_DYNAMIC_TYPE_FACTORY, NULL);
  factory->type = type;
  return _crv_plugin_feature_register (plugin, CRV_PLUGIN_FEATURE (factory), g_type_name (type), CRV_RANK_NONE);
}

/* Returns 0 when the registry has no such factory. The type is a plain number, so it outlasts the
   feature reference dropped here. */
GType
crv_dynamic_type_factory_load (const gchar *factoryname)
{
  g_return_val_if_fail (factoryname != NULL, 0);
  CrvPluginFeature *feature = crv_registry_find_feature (crv_registry_get (), factoryname,
      CRV_TYPE_DYNAMIC_TYPE_FACTORY);
  if (!feature)
    return 0;
  GType type = CRV_DYNAMIC_TYPE_FACTORY (feature)->type;
  g_object_unref (feature);
  return type;
}
