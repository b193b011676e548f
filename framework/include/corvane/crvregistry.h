/* CrvRegistry: every plugin and feature, in a fixed order: the library's
 * own plugin first, then the modules of the plugin path (each folder in
 * turn, its files by name), then plugins loaded later. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvplugin.h>
#include <corvane/crvpluginfeature.h>

G_BEGIN_DECLS

#define CRV_TYPE_REGISTRY (crv_registry_get_type ())
#define CRV_REGISTRY(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_REGISTRY, CrvRegistry))
#define CRV_IS_REGISTRY(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_REGISTRY))

typedef struct _CrvRegistryClass CrvRegistryClass;
typedef struct _CrvRegistryPrivate CrvRegistryPrivate;

struct _CrvRegistry {
  CrvObject object;
  /*< private >*/
  CrvRegistryPrivate *priv;
};

struct _CrvRegistryClass {
  CrvObjectClass parent_class;
};

typedef gboolean (*CrvPluginFilter) (CrvPlugin *plugin, gpointer user_data);
typedef gboolean (*CrvPluginFeatureFilter) (CrvPluginFeature *feature, gpointer user_data);

GType crv_registry_get_type (void);

/* The default registry (not a new reference). */
CrvRegistry *crv_registry_get (void);

/* Lists of new references in registry order; free them with
 * crv_plugin_list_free or crv_plugin_feature_list_free. */
GList *crv_registry_get_plugin_list (CrvRegistry *registry);
GList *crv_registry_get_feature_list (CrvRegistry *registry, GType type);
GList *crv_registry_get_feature_list_by_plugin (CrvRegistry *registry, const gchar *name);
GList *crv_registry_plugin_filter (CrvRegistry *registry, CrvPluginFilter filter, gboolean first,
    gpointer user_data);
GList *crv_registry_feature_filter (CrvRegistry *registry, CrvPluginFeatureFilter filter, gboolean first,
    gpointer user_data);
guint32 crv_registry_get_feature_list_cookie (CrvRegistry *registry);

/* New references, or NULL. Blacklisted entries are never found by name. */
CrvPlugin *crv_registry_find_plugin (CrvRegistry *registry, const gchar *name);
CrvPluginFeature *crv_registry_find_feature (CrvRegistry *registry, const gchar *name, GType type);
CrvPluginFeature *crv_registry_lookup_feature (CrvRegistry *registry, const char *name);
CrvPlugin *crv_registry_lookup (CrvRegistry *registry, const char *filename);

/* Takes the floating reference. */
gboolean crv_registry_add_plugin (CrvRegistry *registry, CrvPlugin *plugin);
void crv_registry_remove_plugin (CrvRegistry *registry, CrvPlugin *plugin);
gboolean crv_registry_add_feature (CrvRegistry *registry, CrvPluginFeature *feature);
void crv_registry_remove_feature (CrvRegistry *registry, CrvPluginFeature *feature);

/* Loads every module of the folder not loaded yet, sorted by file name;
 * TRUE when something was added. */
gboolean crv_registry_scan_path (CrvRegistry *registry, const gchar *path);
/* Scans the plugin path again for modules added since. */
gboolean crv_update_registry (void);

/* Whether a feature of that name exists with a plugin of at least that
 * version. */
gboolean crv_registry_check_feature_version (CrvRegistry *registry, const gchar *feature_name,
    guint min_major, guint min_minor, guint min_micro);

G_END_DECLS
