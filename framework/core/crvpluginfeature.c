/* CrvPluginFeature: rank, plugin and version check shared by every kind. */
#include "crv-private.h"

#include <stdio.h>
#include <string.h>

/* Holds the state that concrete feature kinds inherit from an abstract base. Registration fills in
   name, rank and plugin, marks the feature loaded and hands it to the default registry; the
   getters, the version check and the rank ordering then work from those fields. */
G_DEFINE_ABSTRACT_TYPE (CrvPluginFeature, crv_plugin_feature, CRV_TYPE_OBJECT)

static void
crv_plugin_feature_class_init (CrvPluginFeatureClass *klass)
{
  (void) klass;
}

static void
crv_plugin_feature_init (CrvPluginFeature *feature)
{
  (void) feature;
}

gboolean
_crv_plugin_feature_register (CrvPlugin *plugin, CrvPluginFeature *feature, const gchar *name, guint rank)
{
  /* The fields are set before the feature is added, because adding makes it findable and emits
     "feature-added". */
  crv_object_set_name (CRV_OBJECT (feature), name);
  feature->rank = rank;
  feature->plugin = plugin;
  /* Interned text is never freed, so the name stays valid however long the plugin lives. */
  feature->plugin_name = plugin ? g_intern_string (crv_plugin_get_name (plugin)) : NULL;
  feature->loaded = TRUE;
  return crv_registry_add_feature (crv_registry_get (), feature);
}

/* Hands back a new reference to the same feature, which the caller must release. */
CrvPluginFeature *
crv_plugin_feature_load (CrvPluginFeature *feature)
{
  g_return_val_if_fail (CRV_IS_PLUGIN_FEATURE (feature), NULL);
  if (feature->loaded)
    return g_object_ref (feature);
  return NULL;
}

void
crv_plugin_feature_set_rank (CrvPluginFeature *feature, guint rank)
{
  g_return_if_fail (CRV_IS_PLUGIN_FEATURE (feature));
  feature->rank = rank;
}

guint
crv_plugin_feature_get_rank (CrvPluginFeature *feature)
{
  g_return_val_if_fail (CRV_IS_PLUGIN_FEATURE (feature), CRV_RANK_NONE);
  return feature->rank;
}

CrvPlugin *
crv_plugin_feature_get_plugin (CrvPluginFeature *feature)
{
  g_return_val_if_fail (CRV_IS_PLUGIN_FEATURE (feature), NULL);
  return feature->plugin ? g_object_ref (feature->plugin) : NULL;
}

const gchar *
crv_plugin_feature_get_plugin_name (CrvPluginFeature *feature)
{
  g_return_val_if_fail (CRV_IS_PLUGIN_FEATURE (feature), NULL);
  return feature->plugin_name;
}

gboolean
crv_plugin_feature_check_version (CrvPluginFeature *feature, guint min_major, guint min_minor, guint min_micro)
{
  g_return_val_if_fail (CRV_IS_PLUGIN_FEATURE (feature), FALSE);
  if (!feature->plugin || !crv_plugin_get_version (feature->plugin))
    return FALSE;
  /* A missing third number counts as 0: "1.4" meets 1.4.0 but not 1.4.1, while "2.0.0" meets 1.9.5
     on the major number alone. */
  guint major = 0, minor = 0, micro = 0;
  gint read = sscanf (crv_plugin_get_version (feature->plugin), "%u.%u.%u", &major, &minor, &micro);
  if (read < 2)
    return FALSE;
  if (major != min_major)
    return major > min_major;
  if (minor != min_minor)
    return minor > min_minor;
  return micro >= min_micro;
}

void
crv_plugin_feature_list_free (GList *list)
{
  g_list_free_full (list, g_object_unref);
}

GList *
crv_plugin_feature_list_copy (GList *list)
{
  return g_list_copy_deep (list, (GCopyFunc) g_object_ref, NULL);
}

/* Sorts higher ranks first, so 200 comes before 100, and equal ranks by name. */
gint
crv_plugin_feature_rank_compare_func (gconstpointer p1, gconstpointer p2)
{
  const CrvPluginFeature *f1 = p1, *f2 = p2;
  if (f1->rank != f2->rank)
    return f1->rank > f2->rank ? -1 : 1;
  return g_strcmp0 (CRV_OBJECT_NAME (f1), CRV_OBJECT_NAME (f2));
}
