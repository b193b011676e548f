/* CrvTypeFindFactory: registered type finders. */
#include "crv-private.h"

/* Keeps a type finder function with its user data, file extensions and possible caps as a plugin
   feature. crv_type_find_register builds the factory and hands it to the feature registration.
   crv_type_find_factory_get_list later fetches the factories in rank order, and
   crv_type_find_factory_call_function runs one on a CrvTypeFind. */
struct _CrvTypeFindFactory {
  CrvPluginFeature feature;
  CrvTypeFindFunction function;
  gpointer user_data;
  GDestroyNotify user_data_notify;
  gchar **extensions;
  CrvCaps *caps;
};

struct _CrvTypeFindFactoryClass {
  CrvPluginFeatureClass parent_class;
};

G_DEFINE_TYPE (CrvTypeFindFactory, crv_type_find_factory, CRV_TYPE_PLUGIN_FEATURE)

static void
crv_type_find_factory_finalize (GObject *object)
{
  CrvTypeFindFactory *factory = CRV_TYPE_FIND_FACTORY (object);
  /* The user data lives as long as the factory, since the function may be called with it until
     then. */
  if (factory->user_data_notify)
    factory->user_data_notify (factory->user_data);
  g_strfreev (factory->extensions);
  if (factory->caps)
    crv_caps_unref (factory->caps);
  G_OBJECT_CLASS (crv_type_find_factory_parent_class)->finalize (object);
}

static void
crv_type_find_factory_class_init (CrvTypeFindFactoryClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_type_find_factory_finalize;
}

static void
crv_type_find_factory_init (CrvTypeFindFactory *factory)
{
  (void) factory;
}

gboolean
crv_type_find_register (CrvPlugin *plugin, const gchar *name, guint rank, CrvTypeFindFunction func,
    const gchar *extensions, CrvCaps *possible_caps, gpointer data, GDestroyNotify data_notify)
{
  g_return_val_if_fail (name != NULL && func != NULL, FALSE);
  CrvTypeFindFactory *factory = g_object_new (CRV_TYPE_TYPE_FIND_FACTORY, NULL);
  factory->function = func;
  factory->user_data = data;
  factory->user_data_notify = data_notify;
  if (extensions && *extensions) {
    gchar **parts = g_strsplit (extensions, ",", -1);
    /* Strips in place, so "mp4, m4a" yields "mp4" and "m4a". With NULL or empty extensions the
       field stays NULL instead of holding an empty array. */
    for (gchar **part = parts; *part; part++)
      g_strstrip (*part);
    factory->extensions = parts;
  }
  if (possible_caps)
    factory->caps = crv_caps_ref (possible_caps);
  return _crv_plugin_feature_register (plugin, CRV_PLUGIN_FEATURE (factory), name, rank);
}

GList *
crv_type_find_factory_get_list (void)
{
  GList *list = crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_TYPE_FIND_FACTORY);
  /* g_list_sort is stable, so factories that compare equal keep the order the registry gave them. */
  return g_list_sort (list, crv_plugin_feature_rank_compare_func);
}

const gchar *const *
crv_type_find_factory_get_extensions (CrvTypeFindFactory *factory)
{
  g_return_val_if_fail (CRV_IS_TYPE_FIND_FACTORY (factory), NULL);
  /* The array still belongs to the factory and is NULL when none was registered. */
  return (const gchar *const *) factory->extensions;
}

CrvCaps *
crv_type_find_factory_get_caps (CrvTypeFindFactory *factory)
{
  g_return_val_if_fail (CRV_IS_TYPE_FIND_FACTORY (factory), NULL);
  /* No reference is added for the caller. */
  return factory->caps;
}

gboolean
crv_type_find_factory_has_function (CrvTypeFindFactory *factory)
{
  g_return_val_if_fail (CRV_IS_TYPE_FIND_FACTORY (factory), FALSE);
  return factory->function != NULL;
}

void
crv_type_find_factory_call_function (CrvTypeFindFactory *factory, CrvTypeFind *find)
{
  g_return_if_fail (CRV_IS_TYPE_FIND_FACTORY (factory) && find != NULL);
  factory->function (find, factory->user_data);
}
