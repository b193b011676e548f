/* CrvDeviceProvider's class side and its factory. */
#include "crv-private.h"

#include <string.h>

/* Registers the abstract provider type by hand, keeps a metadata structure per provider class, and
   defines the factory through which providers are registered, found and created. Registering ties
   a factory to a type by type data and copies the class metadata, so a factory can be searched by
   class without creating a provider. A factory makes its provider on the first request and then
   hands out the same instance. The metadata helpers are not static, so code elsewhere can use them
   too. */
static gpointer provider_parent_class = NULL;
/* Key of the type data that leads from a provider type to its factory. It is set while the
   provider type is registered, and so before a subclass can exist. */
static GQuark provider_factory_quark;

static void crv_device_provider_class_init (CrvDeviceProviderClass *klass);
static void crv_device_provider_base_class_init (gpointer g_class);
static void crv_device_provider_init (CrvDeviceProvider *provider);

GType
crv_device_provider_get_type (void)
{
  static gsize type = 0;
  /* Threads racing here wait until one has registered the type; the quark is set before they are
     let through. */
  if (g_once_init_enter (&type)) {
    static const GTypeInfo info = {
      sizeof (CrvDeviceProviderClass), crv_device_provider_base_class_init, NULL,
      (GClassInitFunc) crv_device_provider_class_init, NULL, NULL,
      sizeof (CrvDeviceProvider), 0, (GInstanceInitFunc) crv_device_provider_init, NULL
    };
    provider_factory_quark = g_quark_from_static_string ("crv-device-provider-factory");
    g_once_init_leave (&type, g_type_register_static (CRV_TYPE_OBJECT, "CrvDeviceProvider", &info,
        G_TYPE_FLAG_ABSTRACT));
  }
  return type;
}

/* GObject runs this for the provider class and again for each subclass, after copying the parent's
   class structure byte by byte. The copied metadata pointer still belongs to the parent, so each
   class needs a structure of its own, or changing one class would change the other. */
static void
crv_device_provider_base_class_init (gpointer g_class)
{
  CrvDeviceProviderClass *klass = g_class;
  klass->metadata = _crv_metadata_inherit (klass->metadata);
  /* Type data isn't inherited, so this also replaces the parent's factory pointer; a type that was
     not registered gets NULL. */
  klass->factory = g_type_get_qdata (G_TYPE_FROM_CLASS (klass), provider_factory_quark);
}

static void
crv_device_provider_dispose (GObject *object)
{
  CrvDeviceProvider *provider = CRV_DEVICE_PROVIDER (object);
  g_list_free_full (provider->devices, g_object_unref);
  /* Dispose may run again, and must then find an empty list. */
  provider->devices = NULL;
  G_OBJECT_CLASS (provider_parent_class)->dispose (object);
}

static void
crv_device_provider_class_init (CrvDeviceProviderClass *klass)
{
  /* There is no G_DEFINE_TYPE for this type to set the parent class, so it is fetched here for
     dispose to chain up to. */
  provider_parent_class = g_type_class_peek_parent (klass);
  G_OBJECT_CLASS (klass)->dispose = crv_device_provider_dispose;
}

static void
crv_device_provider_init (CrvDeviceProvider *provider)
{
  (void) provider;
}

/* The four given values win, and other keys are carried over from the previous metadata, if any.
   With a previous long name and an added key "extra", the result has the new long name and still
   "extra". */
CrvStructure *
_crv_metadata_new (const gchar *longname, const gchar *classification, const gchar *description,
    const gchar *author, const CrvStructure *previous)
{
  CrvStructure *metadata = crv_structure_new ("metadata",
      CRV_ELEMENT_METADATA_LONGNAME, G_TYPE_STRING, longname,
      CRV_ELEMENT_METADATA_KLASS, G_TYPE_STRING, classification,
      CRV_ELEMENT_METADATA_DESCRIPTION, G_TYPE_STRING, description,
      CRV_ELEMENT_METADATA_AUTHOR, G_TYPE_STRING, author, NULL);
  for (gint i = 0; previous && i < crv_structure_n_fields (previous); i++) {
    const gchar *key = crv_structure_nth_field_name (previous, i);
    if (!crv_structure_has_field (metadata, key))
      crv_structure_set_value (metadata, key, crv_structure_get_value (previous, key));
  }
  return metadata;
}

/* Never hands back a missing structure for a class that inherits none, so the class functions can
   use klass->metadata without a check. */
CrvStructure *
_crv_metadata_inherit (const CrvStructure *inherited)
{
  return inherited ? crv_structure_copy (inherited) : crv_structure_new_empty ("metadata");
}

/* NULL, not an empty array, when there are no fields. Otherwise the caller frees a NULL-terminated
   array of copies. */
gchar **
_crv_metadata_keys (const CrvStructure *metadata)
{
  gint n = crv_structure_n_fields (metadata);
  if (n == 0)
    return NULL;
  gchar **keys = g_new0 (gchar *, n + 1);
  for (gint i = 0; i < n; i++)
    keys[i] = g_strdup (crv_structure_nth_field_name (metadata, i));
  return keys;
}

/* Meant for class init: a factory copies the metadata when its type is registered, so later
   changes stay in the class and don't show in the factory. */
void
crv_device_provider_class_set_metadata (CrvDeviceProviderClass *klass, const gchar *longname,
    const gchar *classification, const gchar *description, const gchar *author)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER_CLASS (klass));
  CrvStructure *metadata = _crv_metadata_new (longname, classification, description, author, klass->metadata);
  /* Freed only now, since building the new structure reads the old one. */
  crv_structure_free (klass->metadata);
  klass->metadata = metadata;
}

void
crv_device_provider_class_set_static_metadata (CrvDeviceProviderClass *klass, const gchar *longname,
    const gchar *classification, const gchar *description, const gchar *author)
{
  crv_device_provider_class_set_metadata (klass, longname, classification, description, author);
}

/* Changes only this class and those derived later, as each class has its own structure. Both key
   and value must be given. */
void
crv_device_provider_class_add_metadata (CrvDeviceProviderClass *klass, const gchar *key, const gchar *value)
{
  g_return_if_fail (CRV_IS_DEVICE_PROVIDER_CLASS (klass) && key && value);
  crv_structure_set (klass->metadata, key, G_TYPE_STRING, value, NULL);
}

/* The string belongs to the class metadata and must not be freed; setting the metadata anew
   releases the structure it came from. NULL for an unknown key. */
const gchar *
crv_device_provider_class_get_metadata (CrvDeviceProviderClass *klass, const gchar *key)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER_CLASS (klass) && key, NULL);
  return crv_structure_get_string (klass->metadata, key);
}

const gchar *
crv_device_provider_get_metadata (CrvDeviceProvider *provider, const gchar *key)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER (provider), NULL);
  return crv_device_provider_class_get_metadata (CRV_DEVICE_PROVIDER_GET_CLASS (provider), key);
}

/* No reference is added for the caller. NULL if the provider's own type was not registered, even
   when its parent type was. */
CrvDeviceProviderFactory *
crv_device_provider_get_factory (CrvDeviceProvider *provider)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER (provider), NULL);
  return CRV_DEVICE_PROVIDER_GET_CLASS (provider)->factory;
}

struct _CrvDeviceProviderFactory {
  /* Has to stay first, so that a factory can be used as a plugin feature and as a GObject. */
  CrvPluginFeature feature;
  GType type;
  /* The factory's own copy, taken at registration and readable without the provider class being
     loaded. */
  CrvStructure *metadata;
  CrvDeviceProvider *provider; /* one instance per factory, made on demand */
};

struct _CrvDeviceProviderFactoryClass {
  CrvPluginFeatureClass parent_class;
};

G_DEFINE_TYPE (CrvDeviceProviderFactory, crv_device_provider_factory, CRV_TYPE_PLUGIN_FEATURE)

static void
crv_device_provider_factory_finalize (GObject *object)
{
  CrvDeviceProviderFactory *factory = CRV_DEVICE_PROVIDER_FACTORY (object);
  if (factory->metadata)
    crv_structure_free (factory->metadata);
  /* Drops only the factory's reference; a provider still held elsewhere lives on. */
  if (factory->provider)
    g_object_unref (factory->provider);
  G_OBJECT_CLASS (crv_device_provider_factory_parent_class)->finalize (object);
}

static void
crv_device_provider_factory_class_init (CrvDeviceProviderFactoryClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_device_provider_factory_finalize;
}

static void
crv_device_provider_factory_init (CrvDeviceProviderFactory *factory)
{
  (void) factory;
}

/* The type must derive from the provider type. Checking that also makes sure the provider type is
   registered, and with it the quark used below. */
gboolean
crv_device_provider_register (CrvPlugin *plugin, const gchar *name, guint rank, GType type)
{
  g_return_val_if_fail (name != NULL, FALSE);
  g_return_val_if_fail (g_type_is_a (type, CRV_TYPE_DEVICE_PROVIDER), FALSE);
  CrvDeviceProviderFactory *factory = g_object_new (CRV_TYPE_DEVICE_PROVIDER_FACTORY, NULL);
  factory->type = type;
  /* Set before the class is loaded, so that base init finds the factory while the class is being
     built. */
  g_type_set_qdata (type, provider_factory_quark, factory);
  CrvDeviceProviderClass *klass = g_type_class_ref (type);
  /* Loading the class runs its class init, which fills in the metadata that is copied below. */
  klass->factory = factory;
  /* Needed for a class that was loaded before this call, whose base init found no factory. */
  factory->metadata = crv_structure_copy (klass->metadata);
  g_type_class_unref (klass);
  return _crv_plugin_feature_register (plugin, CRV_PLUGIN_FEATURE (factory), name, rank);
}

/* The caller releases the factory found, as crv_device_provider_factory_get_by_name does. */
CrvDeviceProviderFactory *
crv_device_provider_factory_find (const gchar *name)
{
  g_return_val_if_fail (name != NULL, NULL);
  return (CrvDeviceProviderFactory *) crv_registry_find_feature (crv_registry_get (), name,
      CRV_TYPE_DEVICE_PROVIDER_FACTORY);
}

CrvDeviceProvider *
crv_device_provider_factory_get (CrvDeviceProviderFactory *factory)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER_FACTORY (factory), NULL);
  /* GObject can't create an instance of an abstract type, so NULL is returned before trying. */
  if (G_TYPE_IS_ABSTRACT (factory->type))
    return NULL;
  CRV_OBJECT_LOCK (factory);
  /* Checked and created under the lock, so two threads asking at once share one instance. It takes
     the factory's name, which is the name that hidden-provider lists are compared with. */
  if (!factory->provider)
    factory->provider = g_object_ref_sink (g_object_new (factory->type, "name", CRV_OBJECT_NAME (factory), NULL));
  /* The factory keeps its reference and the caller gets another to release. */
  CrvDeviceProvider *provider = g_object_ref (factory->provider);
  CRV_OBJECT_UNLOCK (factory);
  return provider;
}

CrvDeviceProvider *
crv_device_provider_factory_get_by_name (const gchar *factoryname)
{
  CrvDeviceProviderFactory *factory = crv_device_provider_factory_find (factoryname);
  if (!factory)
    return NULL;
  CrvDeviceProvider *provider = crv_device_provider_factory_get (factory);
  /* The provider has its own reference by now, so the one from the lookup can go. */
  g_object_unref (factory);
  return provider;
}

GType
crv_device_provider_factory_get_device_provider_type (CrvDeviceProviderFactory *factory)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER_FACTORY (factory), 0);
  return factory->type;
}

/* Answers from the factory's copy, so no provider is created. The string stays the factory's. */
const gchar *
crv_device_provider_factory_get_metadata (CrvDeviceProviderFactory *factory, const gchar *key)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER_FACTORY (factory) && key, NULL);
  return crv_structure_get_string (factory->metadata, key);
}

gchar **
crv_device_provider_factory_get_metadata_keys (CrvDeviceProviderFactory *factory)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER_FACTORY (factory), NULL);
  return _crv_metadata_keys (factory->metadata);
}

/* Each wanted class has to be present, in whatever order: a factory of "Source/Audio/Device" has
   "Audio/Source" but not "Audio/Sink". NULL or empty classes ask for nothing and match, even if
   the factory has no class entry. */
gboolean
crv_device_provider_factory_has_classes (CrvDeviceProviderFactory *factory, const gchar *classes)
{
  g_return_val_if_fail (CRV_IS_DEVICE_PROVIDER_FACTORY (factory), FALSE);
  if (!classes || !*classes)
    return TRUE;
  const gchar *klass = crv_device_provider_factory_get_metadata (factory, CRV_ELEMENT_METADATA_KLASS);
  if (!klass)
    return FALSE;
  gchar **have = g_strsplit (klass, "/", -1);
  gchar **want = g_strsplit (classes, "/", -1);
  gboolean all = TRUE;
  /* Same rule as for devices: whole words count, and empty pieces are skipped. */
  for (gchar **w = want; *w && all; w++)
    all = **w == '\0' || g_strv_contains ((const gchar *const *) have, *w);
  g_strfreev (have);
  g_strfreev (want);
  return all;
}

/* Keeps factories whose rank is at least minrank, the limit included, and sorts them with the
   feature compare function. The caller frees the list together with its references. */
GList *
crv_device_provider_factory_list_get_device_providers (guint minrank)
{
  GList *all = crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_DEVICE_PROVIDER_FACTORY);
  GList *kept = NULL;
  for (GList *l = all; l; l = l->next)
    if (crv_plugin_feature_get_rank (l->data) >= minrank)
      kept = g_list_prepend (kept, g_object_ref (l->data));
  crv_plugin_feature_list_free (all);
  return g_list_sort (kept, crv_plugin_feature_rank_compare_func);
}
