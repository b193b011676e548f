/* CrvPlugin: its description, status texts and the loading of modules. */
#include "crv-private.h"

#include <gmodule.h>
#include <string.h>

/* Turns plugin descriptions, whether handed in by the caller or read from a module file, into
   registry entries and runs their init. Both routes take the same steps in the same order: the
   description is checked, copied into a new plugin, the plugin is added to the registry, and init
   runs last; if init fails the plugin is taken out again. Loading by name or from an existing
   plugin ends in loading by file path, which returns an entry the registry already has unless that
   entry is blacklisted. The status texts are kept per plugin in three lists and handed out as
   copies. */
struct _CrvPlugin {
  CrvObject object;
  gchar *name;
  gchar *description;
  gchar *version;
  gchar *license;
  gchar *source;
  gchar *package;
  gchar *origin;
  gchar *release_datetime;
  gchar *filename;
  GModule *module;
  gboolean loaded;
  GPtrArray *status[3]; /* infos, warnings, errors */
};

struct _CrvPluginClass {
  CrvObjectClass parent_class;
};

/* Indexes into the status array of the plugin, so a new kind also needs the array enlarged. */
enum { STATUS_INFO, STATUS_WARNING, STATUS_ERROR };

G_DEFINE_TYPE (CrvPlugin, crv_plugin, CRV_TYPE_OBJECT)
G_DEFINE_QUARK (crv-plugin-error-quark, crv_plugin_error)

static void
crv_plugin_finalize (GObject *object)
{
  CrvPlugin *plugin = CRV_PLUGIN (object);
  /* A blacklisted entry has only its name and filename filled in; g_free accepts the NULL in the
     other fields. */
  g_free (plugin->name);
  g_free (plugin->description);
  g_free (plugin->version);
  g_free (plugin->license);
  g_free (plugin->source);
  g_free (plugin->package);
  g_free (plugin->origin);
  g_free (plugin->release_datetime);
  g_free (plugin->filename);
  for (guint i = 0; i < G_N_ELEMENTS (plugin->status); i++)
    if (plugin->status[i])
      g_ptr_array_unref (plugin->status[i]);
  /* modules stay mapped: their types live in the type system for good */
  G_OBJECT_CLASS (crv_plugin_parent_class)->finalize (object);
}

static void
crv_plugin_class_init (CrvPluginClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_plugin_finalize;
}

/* Nothing to set: GObject hands out zeroed instances, so the texts and status lists start as NULL
   and loaded as FALSE. */
static void
crv_plugin_init (CrvPlugin *plugin)
{
  (void) plugin;
}

GType
crv_plugin_flags_get_type (void)
{
  static gsize type = 0;
  /* Static because the type system keeps the pointer to this table instead of copying it; the zero
     entry ends it. */
  static const GFlagsValue values[] = {
    { CRV_PLUGIN_FLAG_CACHED, "CRV_PLUGIN_FLAG_CACHED", "cached" },
    { CRV_PLUGIN_FLAG_BLACKLISTED, "CRV_PLUGIN_FLAG_BLACKLISTED", "blacklisted" },
    { 0, NULL, NULL }
  };
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("CrvPluginFlags", values));
  return type;
}

/* The getters return the plugin's own string, not a copy: it must not be freed, and is valid only
   as long as the plugin keeps it. */
#define DEFINE_GETTER(field) \
  const gchar *crv_plugin_get_##field (CrvPlugin *plugin) \
  { \
    g_return_val_if_fail (CRV_IS_PLUGIN (plugin), NULL); \
    return plugin->field; \
  }

DEFINE_GETTER (name)
DEFINE_GETTER (description)
DEFINE_GETTER (filename)
DEFINE_GETTER (version)
DEFINE_GETTER (license)
DEFINE_GETTER (source)
DEFINE_GETTER (package)
DEFINE_GETTER (origin)

const gchar *
crv_plugin_get_release_date_string (CrvPlugin *plugin)
{
  /* May be NULL for a usable plugin, since the description check does not ask for a release date. */
  g_return_val_if_fail (CRV_IS_PLUGIN (plugin), NULL);
  return plugin->release_datetime;
}

gboolean
crv_plugin_is_loaded (CrvPlugin *plugin)
{
  g_return_val_if_fail (CRV_IS_PLUGIN (plugin), FALSE);
  return plugin->loaded;
}

/* Returns a deep copy that the caller frees with g_strfreev, or NULL rather than an empty array
   when there are no texts. */
static gchar **
status_texts (CrvPlugin *plugin, guint kind)
{
  g_return_val_if_fail (CRV_IS_PLUGIN (plugin), NULL);
  GPtrArray *texts = plugin->status[kind];
  if (!texts || texts->len == 0)
    return NULL;
  /* One zeroed slot more than there are texts ends the array: two texts take three slots, the last
     staying NULL. */
  gchar **copy = g_new0 (gchar *, texts->len + 1);
  for (guint i = 0; i < texts->len; i++)
    copy[i] = g_strdup (g_ptr_array_index (texts, i));
  return copy;
}

static void
add_status (CrvPlugin *plugin, guint kind, const gchar *message)
{
  g_return_if_fail (CRV_IS_PLUGIN (plugin) && message != NULL);
  /* The list is made at the first text of its kind. It owns its strings through g_free, so
     finalize only has to drop the list. */
  if (!plugin->status[kind])
    plugin->status[kind] = g_ptr_array_new_with_free_func (g_free);
  g_ptr_array_add (plugin->status[kind], g_strdup (message));
}

gchar **crv_plugin_get_status_infos (CrvPlugin *plugin) { return status_texts (plugin, STATUS_INFO); }
gchar **crv_plugin_get_status_warnings (CrvPlugin *plugin) { return status_texts (plugin, STATUS_WARNING); }
gchar **crv_plugin_get_status_errors (CrvPlugin *plugin) { return status_texts (plugin, STATUS_ERROR); }
void crv_plugin_add_status_info (CrvPlugin *plugin, const gchar *message) { add_status (plugin, STATUS_INFO, message); }
void crv_plugin_add_status_warning (CrvPlugin *plugin, const gchar *message) { add_status (plugin, STATUS_WARNING, message); }
void crv_plugin_add_status_error (CrvPlugin *plugin, const gchar *message) { add_status (plugin, STATUS_ERROR, message); }

static void
take_description (CrvPlugin *plugin, const CrvPluginDesc *desc)
{
  g_free (plugin->name);
  /* Everything is copied, so the description may live on the caller's stack, as it does for static
     registration. */
  plugin->name = g_strdup (desc->name);
  plugin->description = g_strdup (desc->description);
  plugin->version = g_strdup (desc->version);
  plugin->license = g_strdup (desc->license);
  plugin->source = g_strdup (desc->source);
  plugin->package = g_strdup (desc->package);
  plugin->origin = g_strdup (desc->origin);
  plugin->release_datetime = g_strdup (desc->release_datetime);
  crv_object_set_name (CRV_OBJECT (plugin), desc->name);
}

/* Checks the description and runs the plugin's init; the plugin must be in
 * the registry first, so that its features find it. */
static gboolean
check_description (const CrvPluginDesc *desc, GError **error)
{
  if (!desc->name || !desc->plugin_init || !desc->version || !desc->license || !desc->source
      || !desc->package || !desc->origin || !desc->description) {
    g_set_error (error, CRV_PLUGIN_ERROR, CRV_PLUGIN_ERROR_MODULE,
        "Plugin description of \"%s\" is incomplete", desc->name ? desc->name : "(null)");
    return FALSE;
  }
  /* The major version must match and the minor may not be newer than the library's. With a library
     at 1.4, a plugin for 1.2 passes, while 1.5 and 2.0 are refused. */
  if (desc->major_version != CRV_VERSION_MAJOR || desc->minor_version > CRV_VERSION_MINOR) {
    g_set_error (error, CRV_PLUGIN_ERROR, CRV_PLUGIN_ERROR_MODULE,
        "Plugin \"%s\" is for version %d.%d, this is %d.%d", desc->name, desc->major_version,
        desc->minor_version, CRV_VERSION_MAJOR, CRV_VERSION_MINOR);
    return FALSE;
  }
  return TRUE;
}

static gboolean
run_init (CrvPlugin *plugin, const CrvPluginDesc *desc, GError **error)
{
  if (!desc->plugin_init (plugin)) {
    g_set_error (error, CRV_PLUGIN_ERROR, CRV_PLUGIN_ERROR_MODULE,
        "Initializing plugin \"%s\" failed", desc->name);
    return FALSE;
  }
  /* Set only after init succeeded, so the plugin still counts as not loaded while its own init
     runs. */
  plugin->loaded = TRUE;
  return TRUE;
}

gboolean
crv_plugin_register_static (gint major_version, gint minor_version, const gchar *name,
    const gchar *description, CrvPluginInitFunc init_func, const gchar *version, const gchar *license,
    const gchar *source, const gchar *package, const gchar *origin)
{
  const CrvPluginDesc desc = { major_version, minor_version, name, description, init_func, version,
    license, source, package, origin, NULL, { NULL } };
  /* This function has no error argument, so the reason for a refusal is dropped and the caller
     sees only FALSE. */
  if (!check_description (&desc, NULL))
    return FALSE;
  CrvPlugin *plugin = g_object_new (CRV_TYPE_PLUGIN, NULL);
  take_description (plugin, &desc);
  CrvRegistry *registry = crv_registry_get ();
  crv_registry_add_plugin (registry, plugin);
  if (!run_init (plugin, &desc, NULL)) {
    crv_registry_remove_plugin (registry, plugin);
    return FALSE;
  }
  return TRUE;
}

/* A module that cannot be used stays in the registry as a blacklisted
 * entry named after its file. */
static CrvPlugin *
blacklisted_entry (const gchar *filename, const GError *error)
{
  CrvPlugin *plugin = g_object_new (CRV_TYPE_PLUGIN, NULL);
  plugin->filename = g_strdup (filename);
  /* For "/opt/plugins/libfoo.so" the entry is named "libfoo.so", as there may be no readable
     description to take a name from. */
  plugin->name = g_path_get_basename (filename);
  crv_object_set_name (CRV_OBJECT (plugin), plugin->name);
  CRV_OBJECT_FLAG_SET (plugin, CRV_PLUGIN_FLAG_BLACKLISTED);
  add_status (plugin, STATUS_ERROR, error->message);
  return plugin;
}

/* Opens, checks and initialises a module; on success the plugin is in the
 * registry. With keep_failure the failed file becomes a blacklisted entry. */
CrvPlugin *
_crv_plugin_load_module (CrvRegistry *registry, const gchar *filename, gboolean keep_failure, GError **error)
{
  GError *local = NULL;
  CrvPlugin *plugin = NULL;
  const CrvPluginDesc *desc = NULL;

  /* Without the lazy flag all symbols are resolved here, so a module with an unresolved function
     fails at opening and not in the middle of a later call. */
  GModule *module = g_module_open (filename, G_MODULE_BIND_LOCAL);
  if (!module) {
    g_set_error (&local, CRV_PLUGIN_ERROR, CRV_PLUGIN_ERROR_MODULE, "Opening module failed: %s",
        g_module_error ());
    goto failed;
  }
  gpointer symbol = NULL;
  if (!g_module_symbol (module, CRV_PLUGIN_DESC_SYMBOL, &symbol) || !symbol) {
    g_set_error (&local, CRV_PLUGIN_ERROR, CRV_PLUGIN_ERROR_MODULE,
        "File \"%s\" is not a Corvane plugin", filename);
    g_module_close (module);
    goto failed;
  }
  /* The description lies in the module's own memory: error texts that quote it must be formatted
     before the module is closed. */
  desc = symbol;
  if (!check_description (desc, &local)) {
    g_module_close (module);
    goto failed;
  }
  CrvPlugin *existing = crv_registry_find_plugin (registry, desc->name);
  if (existing) {
    g_set_error (&local, CRV_PLUGIN_ERROR, CRV_PLUGIN_ERROR_NAME_MISMATCH,
        "A plugin named \"%s\" is already loaded from %s", desc->name,
        existing->filename ? existing->filename : "the library");
    g_object_unref (existing);
    g_module_close (module);
    goto failed;
  }

  plugin = g_object_new (CRV_TYPE_PLUGIN, NULL);
  take_description (plugin, desc);
  plugin->filename = g_strdup (filename);
  plugin->module = module;
  /* Comes before init, which may register types whose code is in the module. From here on the
     module stays mapped, also when init fails. */
  g_module_make_resident (module);
  crv_registry_add_plugin (registry, plugin);
  if (!run_init (plugin, desc, &local)) {
    crv_registry_remove_plugin (registry, plugin);
    plugin = NULL;
    goto failed;
  }
  /* The caller gets a reference of its own, which it must release. */
  return g_object_ref (plugin);

/* Each jump here has set the local error, which the blacklisted entry relies on for its status
   text. */
failed:
  if (keep_failure)
    crv_registry_add_plugin (registry, blacklisted_entry (filename, local));
  /* Must come last: it hands the local error to the caller or, if the caller passed NULL, frees
     it. */
  g_propagate_error (error, local);
  return NULL;
}

CrvPlugin *
crv_plugin_load_file (const gchar *filename, GError **error)
{
  g_return_val_if_fail (filename != NULL, NULL);
  /* The module loader would search the library path for a bare name, and
   * try "<name>.so" for a name that is no regular file: the file itself,
   * named by its full path, is the only one opened. */
  gchar *path = g_canonicalize_filename (filename, NULL);
  if (!g_file_test (path, G_FILE_TEST_IS_REGULAR)) {
    g_set_error (error, CRV_PLUGIN_ERROR, CRV_PLUGIN_ERROR_MODULE, "File \"%s\" is not a regular file", filename);
    g_free (path);
    return NULL;
  }
  CrvRegistry *registry = crv_registry_get ();
  CrvPlugin *plugin = crv_registry_lookup (registry, path);
  /* A blacklisted entry is dropped here so that an explicit request tries the file again; a
     repeated failure is reported through the error and adds no further entry. */
  if (plugin && CRV_OBJECT_FLAG_IS_SET (plugin, CRV_PLUGIN_FLAG_BLACKLISTED))
    g_clear_object (&plugin);
  if (!plugin)
    plugin = _crv_plugin_load_module (registry, path, FALSE, error);
  g_free (path);
  return plugin;
}

CrvPlugin *
crv_plugin_load (CrvPlugin *plugin)
{
  g_return_val_if_fail (CRV_IS_PLUGIN (plugin), NULL);
  /* Callers should go on with the returned plugin and release it: it is a new reference to this
     one if already loaded, else whatever loading its file gives, which can be another object or
     NULL. The load error is not passed on. */
  if (plugin->loaded)
    return g_object_ref (plugin);
  if (!plugin->filename)
    return NULL;
  return crv_plugin_load_file (plugin->filename, NULL);
}

CrvPlugin *
crv_plugin_load_by_name (const gchar *name)
{
  g_return_val_if_fail (name != NULL, NULL);
  CrvPlugin *plugin = crv_registry_find_plugin (crv_registry_get (), name);
  if (!plugin)
    return NULL;
  CrvPlugin *loaded = crv_plugin_load (plugin);
  /* Releases only the reference from the search; the loaded plugin carries its own. */
  g_object_unref (plugin);
  return loaded;
}

void
crv_plugin_list_free (GList *list)
{
  /* Drops one reference per element as well as the list, so the list must own its plugins. */
  g_list_free_full (list, g_object_unref);
}
