/* CrvDeviceProvider: the base of device providers with their class
 * metadata, and the factory that registers one. Probing and monitoring are
 * built on it elsewhere. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvpluginfeature.h>

G_BEGIN_DECLS

#define CRV_TYPE_DEVICE_PROVIDER (crv_device_provider_get_type ())
#define CRV_DEVICE_PROVIDER(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DEVICE_PROVIDER, CrvDeviceProvider))
#define CRV_IS_DEVICE_PROVIDER(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DEVICE_PROVIDER))
#define CRV_DEVICE_PROVIDER_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_DEVICE_PROVIDER, CrvDeviceProviderClass))
#define CRV_IS_DEVICE_PROVIDER_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), CRV_TYPE_DEVICE_PROVIDER))
#define CRV_DEVICE_PROVIDER_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_DEVICE_PROVIDER, CrvDeviceProviderClass))

typedef struct _CrvDeviceProviderClass CrvDeviceProviderClass;

struct _CrvDeviceProvider {
  CrvObject parent;
  /*< public >*/ /* with the object lock */
  GList *devices;
  /* state of the device monitoring files, theirs to define */
  gpointer dyn;
  gpointer _crv_reserved[4];
};

struct _CrvDeviceProviderClass {
  CrvObjectClass parent_class;
  CrvDeviceProviderFactory *factory;
  gpointer metadata; /* CrvStructure, keys in order */

  /* virtual methods */
  GList *(*probe) (CrvDeviceProvider *provider);
  gboolean (*start) (CrvDeviceProvider *provider);
  void (*stop) (CrvDeviceProvider *provider);
  gpointer _crv_reserved[8];
};

GType crv_device_provider_get_type (void);

void crv_device_provider_class_set_metadata (CrvDeviceProviderClass *klass, const gchar *longname,
    const gchar *classification, const gchar *description, const gchar *author);
void crv_device_provider_class_set_static_metadata (CrvDeviceProviderClass *klass, const gchar *longname,
    const gchar *classification, const gchar *description, const gchar *author);
void crv_device_provider_class_add_metadata (CrvDeviceProviderClass *klass, const gchar *key, const gchar *value);
const gchar *crv_device_provider_class_get_metadata (CrvDeviceProviderClass *klass, const gchar *key);
const gchar *crv_device_provider_get_metadata (CrvDeviceProvider *provider, const gchar *key);
/* Not a new reference. */
CrvDeviceProviderFactory *crv_device_provider_get_factory (CrvDeviceProvider *provider);

#define CRV_TYPE_DEVICE_PROVIDER_FACTORY (crv_device_provider_factory_get_type ())
#define CRV_DEVICE_PROVIDER_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DEVICE_PROVIDER_FACTORY, CrvDeviceProviderFactory))
#define CRV_IS_DEVICE_PROVIDER_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DEVICE_PROVIDER_FACTORY))

typedef struct _CrvDeviceProviderFactoryClass CrvDeviceProviderFactoryClass;

GType crv_device_provider_factory_get_type (void);

gboolean crv_device_provider_register (CrvPlugin *plugin, const gchar *name, guint rank, GType type);
/* New references, or NULL. */
CrvDeviceProviderFactory *crv_device_provider_factory_find (const gchar *name);
CrvDeviceProvider *crv_device_provider_factory_get (CrvDeviceProviderFactory *factory);
CrvDeviceProvider *crv_device_provider_factory_get_by_name (const gchar *factoryname);
GType crv_device_provider_factory_get_device_provider_type (CrvDeviceProviderFactory *factory);
const gchar *crv_device_provider_factory_get_metadata (CrvDeviceProviderFactory *factory, const gchar *key);
gchar **crv_device_provider_factory_get_metadata_keys (CrvDeviceProviderFactory *factory);
/* classes: "/"-separated words that must all be in the "klass" metadata. */
gboolean crv_device_provider_factory_has_classes (CrvDeviceProviderFactory *factory, const gchar *classes);
/* Highest rank first; free with crv_plugin_feature_list_free. */
GList *crv_device_provider_factory_list_get_device_providers (guint minrank);

G_END_DECLS
