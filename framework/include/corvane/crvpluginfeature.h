/* CrvPluginFeature: what a plugin registers (element factories, type
 * finders, tracers, device providers, dynamic types), with a rank. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvplugin.h>

G_BEGIN_DECLS

#define CRV_TYPE_PLUGIN_FEATURE (crv_plugin_feature_get_type ())
#define CRV_PLUGIN_FEATURE(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_PLUGIN_FEATURE, CrvPluginFeature))
#define CRV_IS_PLUGIN_FEATURE(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_PLUGIN_FEATURE))
#define CRV_PLUGIN_FEATURE_CAST(obj) ((CrvPluginFeature *) (obj))

struct _CrvPluginFeature {
  CrvObject object;
  /*< private >*/
  gboolean loaded;
  guint rank;
  const gchar *plugin_name; /* interned */
  CrvPlugin *plugin;        /* not a reference: the registry keeps it */
  gpointer _crv_reserved[4];
};

struct _CrvPluginFeatureClass {
  CrvObjectClass parent_class;
  gpointer _crv_reserved[4];
};

GType crv_plugin_feature_get_type (void);

/* The feature ready for use, a new reference (NULL when its plugin could
 * not be loaded). */
CrvPluginFeature *crv_plugin_feature_load (CrvPluginFeature *feature);
void crv_plugin_feature_set_rank (CrvPluginFeature *feature, guint rank);
guint crv_plugin_feature_get_rank (CrvPluginFeature *feature);
/* A new reference, or NULL for a feature without a plugin. */
CrvPlugin *crv_plugin_feature_get_plugin (CrvPluginFeature *feature);
const gchar *crv_plugin_feature_get_plugin_name (CrvPluginFeature *feature);
/* TRUE when the version of the feature's plugin ("major.minor.micro") is at
 * least the one given; FALSE without a plugin or a readable version. */
gboolean crv_plugin_feature_check_version (CrvPluginFeature *feature, guint min_major, guint min_minor,
    guint min_micro);

void crv_plugin_feature_list_free (GList *list);
GList *crv_plugin_feature_list_copy (GList *list);
/* Higher rank first, then by name. */
gint crv_plugin_feature_rank_compare_func (gconstpointer p1, gconstpointer p2);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvPluginFeature, crv_object_unref)

G_END_DECLS
