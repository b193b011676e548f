/* CrvPlugin: a loadable module (or a part of the library) that registers
 * features. A module exports "crv_plugin_desc", best made with
 * CRV_PLUGIN_DEFINE. */
#pragma once

#include <corvane/crvobject.h>
#include <gmodule.h>

G_BEGIN_DECLS

#define CRV_TYPE_PLUGIN (crv_plugin_get_type ())
#define CRV_PLUGIN(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_PLUGIN, CrvPlugin))
#define CRV_IS_PLUGIN(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_PLUGIN))
#define CRV_PLUGIN_CAST(obj) ((CrvPlugin *) (obj))

typedef gboolean (*CrvPluginInitFunc) (CrvPlugin *plugin);

typedef struct {
  gint major_version;
  gint minor_version;
  const gchar *name;
  const gchar *description;
  CrvPluginInitFunc plugin_init;
  const gchar *version;
  const gchar *license;
  const gchar *source;
  const gchar *package;
  const gchar *origin;
  /* "YYYY-MM-DD" or "YYYY-MM-DDTHH:MMZ", or NULL */
  const gchar *release_datetime;
  /*< private >*/
  gpointer _crv_reserved[4];
} CrvPluginDesc;

#define CRV_PLUGIN_DESC_SYMBOL "crv_plugin_desc"

#define CRV_PLUGIN_DEFINE(major, minor, name, description, init, version, license, source, package, \
    origin, release_datetime) \
  G_BEGIN_DECLS \
  G_MODULE_EXPORT const CrvPluginDesc crv_plugin_desc; \
  const CrvPluginDesc crv_plugin_desc = { major, minor, name, description, init, version, license, \
    source, package, origin, release_datetime, { NULL } }; \
  G_END_DECLS

typedef enum {
  CRV_PLUGIN_FLAG_CACHED = (CRV_OBJECT_FLAG_LAST << 0),
  CRV_PLUGIN_FLAG_BLACKLISTED = (CRV_OBJECT_FLAG_LAST << 1)
} CrvPluginFlags;

typedef enum {
  CRV_PLUGIN_ERROR_MODULE,
  CRV_PLUGIN_ERROR_DEPENDENCIES,
  CRV_PLUGIN_ERROR_NAME_MISMATCH
} CrvPluginError;

#define CRV_PLUGIN_ERROR (crv_plugin_error_quark ())
GQuark crv_plugin_error_quark (void);

GType crv_plugin_get_type (void);
GType crv_plugin_flags_get_type (void);
#define CRV_TYPE_PLUGIN_FLAGS (crv_plugin_flags_get_type ())

/* Owned by the plugin. */
const gchar *crv_plugin_get_name (CrvPlugin *plugin);
const gchar *crv_plugin_get_description (CrvPlugin *plugin);
/* NULL for a plugin that is part of a program or library. */
const gchar *crv_plugin_get_filename (CrvPlugin *plugin);
const gchar *crv_plugin_get_version (CrvPlugin *plugin);
const gchar *crv_plugin_get_license (CrvPlugin *plugin);
const gchar *crv_plugin_get_source (CrvPlugin *plugin);
const gchar *crv_plugin_get_package (CrvPlugin *plugin);
const gchar *crv_plugin_get_origin (CrvPlugin *plugin);
const gchar *crv_plugin_get_release_date_string (CrvPlugin *plugin);
gboolean crv_plugin_is_loaded (CrvPlugin *plugin);

/* Status texts that the plugin gave while it loaded; new vectors, NULL
 * when there is none. */
gchar **crv_plugin_get_status_infos (CrvPlugin *plugin);
gchar **crv_plugin_get_status_warnings (CrvPlugin *plugin);
gchar **crv_plugin_get_status_errors (CrvPlugin *plugin);
void crv_plugin_add_status_info (CrvPlugin *plugin, const gchar *message);
void crv_plugin_add_status_warning (CrvPlugin *plugin, const gchar *message);
void crv_plugin_add_status_error (CrvPlugin *plugin, const gchar *message);

/* The loaded plugin, a new reference. Plugins on the plugin path are loaded
 * at initialisation, so this answers the plugin itself. */
CrvPlugin *crv_plugin_load (CrvPlugin *plugin);
CrvPlugin *crv_plugin_load_by_name (const gchar *name);
/* Loads a module outside the plugin path and adds it to the registry; a new
 * reference, or NULL with error set. */
CrvPlugin *crv_plugin_load_file (const gchar *filename, GError **error);

/* A plugin built into a program or library, registered at once. */
gboolean crv_plugin_register_static (gint major_version, gint minor_version, const gchar *name,
    const gchar *description, CrvPluginInitFunc init_func, const gchar *version, const gchar *license,
    const gchar *source, const gchar *package, const gchar *origin);

void crv_plugin_list_free (GList *list);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvPlugin, crv_object_unref)

G_END_DECLS
