/* CrvRegistry: plugins and features in a fixed order, and the scan of the
 * plugin path. */
#define _GNU_SOURCE
#include "crv-private.h"

#include <dlfcn.h>
#include <gmodule.h>
#include <string.h>

/* Keeps the process-wide lists of plugins and features and fills them by scanning folders for
   modules. Adding and removing work under the object lock and raise a cookie, while signals and
   the final unrefs come after unlocking. Queries return new references, and filters run on a
   copied list, so callbacks never run under the lock. A scan joins the configured folders, loads
   the module files not yet known, and crv_update_registry compares the cookie before and after to
   see whether anything changed. */
struct _CrvRegistryPrivate {
  GList *plugins;  /* CrvPlugin*, owned, in load order */
  GList *features; /* CrvPluginFeature*, owned, in registration order */
  /* Raised when the lists change; compare it only for equality with a value read earlier. */
  guint32 cookie;
};

enum { PLUGIN_ADDED, FEATURE_ADDED, N_SIGNALS };
/* Signal ids, filled in by class init and indexed by the enum above. */
static guint signals[N_SIGNALS];

G_DEFINE_TYPE_WITH_PRIVATE (CrvRegistry, crv_registry, CRV_TYPE_OBJECT)

static GMutex default_lock;
/* Read and replaced only with default_lock held. */
static CrvRegistry *default_registry;

static void
crv_registry_finalize (GObject *object)
{
  CrvRegistryPrivate *priv = CRV_REGISTRY (object)->priv;
  /* Features hold a plain pointer to their plugin, not a reference, so they are released before
     the plugins. */
  g_list_free_full (priv->features, g_object_unref);
  g_list_free_full (priv->plugins, g_object_unref);
  G_OBJECT_CLASS (crv_registry_parent_class)->finalize (object);
}

static void
crv_registry_class_init (CrvRegistryClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_registry_finalize;
  signals[PLUGIN_ADDED] = g_signal_new ("plugin-added", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PLUGIN);
  signals[FEATURE_ADDED] = g_signal_new ("feature-added", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PLUGIN_FEATURE);
}

static void
crv_registry_init (CrvRegistry *registry)
{
  registry->priv = crv_registry_get_instance_private (registry);
}

/* Creates the registry on first use, under the lock so that two threads cannot make two. The
   pointer is borrowed: callers do not unref it, and it does not keep the registry alive past
   _crv_registry_deinit. */
CrvRegistry *
crv_registry_get (void)
{
  g_mutex_lock (&default_lock);
  if (!default_registry)
    default_registry = g_object_ref_sink (g_object_new (CRV_TYPE_REGISTRY, "name", "registry0", NULL));
  CrvRegistry *registry = default_registry;
  g_mutex_unlock (&default_lock);
  return registry;
}

static gboolean
is_blacklisted (CrvPlugin *plugin)
{
  return CRV_OBJECT_FLAG_IS_SET (plugin, CRV_PLUGIN_FLAG_BLACKLISTED);
}

gboolean
crv_registry_add_plugin (CrvRegistry *registry, CrvPlugin *plugin)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry) && CRV_IS_PLUGIN (plugin), FALSE);
  /* Takes over a floating reference or adds one to an ordinary object, so the list owns exactly
     one reference per entry either way. */
  g_object_ref_sink (plugin);
  CRV_OBJECT_LOCK (registry);
  registry->priv->plugins = g_list_append (registry->priv->plugins, plugin);
  registry->priv->cookie++;
  CRV_OBJECT_UNLOCK (registry);
  /* Emitted after unlocking, so that a handler can call registry functions that take the same
     lock. */
  g_signal_emit (registry, signals[PLUGIN_ADDED], 0, plugin);
  return TRUE;
}

/* Takes out the plugin together with the features whose plugin pointer is this very object;
   features of another plugin with the same name stay. */
void
crv_registry_remove_plugin (CrvRegistry *registry, CrvPlugin *plugin)
{
  g_return_if_fail (CRV_IS_REGISTRY (registry) && CRV_IS_PLUGIN (plugin));
  /* Collects the list's references so that they are dropped after unlocking, since a last unref
     runs finalizers that should not run under the lock. */
  GList *dropped = NULL;
  CRV_OBJECT_LOCK (registry);
  CrvRegistryPrivate *priv = registry->priv;
  for (GList *l = priv->features; l;) {
    /* Read before the link may be deleted, as deleting frees it. */
    GList *next = l->next;
    if (CRV_PLUGIN_FEATURE (l->data)->plugin == plugin) {
      dropped = g_list_prepend (dropped, l->data);
      priv->features = g_list_delete_link (priv->features, l);
    }
    l = next;
  }
  GList *link = g_list_find (priv->plugins, plugin);
  /* A plugin that is not in the list is not unreferenced, because the registry holds no reference
     to it. */
  if (link) {
    dropped = g_list_prepend (dropped, plugin);
    priv->plugins = g_list_delete_link (priv->plugins, link);
  }
  priv->cookie++;
  CRV_OBJECT_UNLOCK (registry);
  g_list_free_full (dropped, g_object_unref);
}

gboolean
crv_registry_add_feature (CrvRegistry *registry, CrvPluginFeature *feature)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry) && CRV_IS_PLUGIN_FEATURE (feature), FALSE);
  /* The list's own reference, whether the feature arrives floating or not. */
  g_object_ref_sink (feature);
  CRV_OBJECT_LOCK (registry);
  registry->priv->features = g_list_append (registry->priv->features, feature);
  registry->priv->cookie++;
  CRV_OBJECT_UNLOCK (registry);
  g_signal_emit (registry, signals[FEATURE_ADDED], 0, feature);
  return TRUE;
}

void
crv_registry_remove_feature (CrvRegistry *registry, CrvPluginFeature *feature)
{
  g_return_if_fail (CRV_IS_REGISTRY (registry) && CRV_IS_PLUGIN_FEATURE (feature));
  CRV_OBJECT_LOCK (registry);
  GList *link = g_list_find (registry->priv->features, feature);
  /* An unlisted feature leaves the cookie as it was and is not unreferenced below. */
  if (link) {
    registry->priv->features = g_list_delete_link (registry->priv->features, link);
    registry->priv->cookie++;
  }
  CRV_OBJECT_UNLOCK (registry);
  if (link)
    g_object_unref (feature);
}

guint32
crv_registry_get_feature_list_cookie (CrvRegistry *registry)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry), 0);
  return registry->priv->cookie;
}

/* Shared by the list queries: copies the chosen list under the lock, then tests the items without
   it. A NULL keep accepts everything, and first stops at the first match, giving a list of at most
   one item. The caller owns the returned list and a reference on each item. */
static GList *
filter_list (CrvRegistry *registry, gboolean plugins,
    gboolean (*keep) (gpointer item, gpointer user_data), gboolean first, gpointer user_data)
{
  CRV_OBJECT_LOCK (registry);
  /* The references keep the items alive if another thread removes them from the registry while
     keep is running. */
  GList *copy = g_list_copy_deep (plugins ? registry->priv->plugins : registry->priv->features,
      (GCopyFunc) g_object_ref, NULL);
  CRV_OBJECT_UNLOCK (registry);
  GList *kept = NULL;
  for (GList *l = copy; l; l = l->next) {
    if (keep && !keep (l->data, user_data))
      continue;
    kept = g_list_prepend (kept, g_object_ref (l->data));
    if (first)
      break;
  }
  g_list_free_full (copy, g_object_unref);
  /* Prepending built the list backwards; reversing it restores the registry's order. */
  return g_list_reverse (kept);
}

GList *
crv_registry_get_plugin_list (CrvRegistry *registry)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry), NULL);
  return filter_list (registry, TRUE, NULL, FALSE, NULL);
}

GList *
crv_registry_plugin_filter (CrvRegistry *registry, CrvPluginFilter filter, gboolean first, gpointer user_data)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry), NULL);
  return filter_list (registry, TRUE, (gboolean (*) (gpointer, gpointer)) filter, first, user_data);
}

GList *
crv_registry_feature_filter (CrvRegistry *registry, CrvPluginFeatureFilter filter, gboolean first,
    gpointer user_data)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry), NULL);
  return filter_list (registry, FALSE, (gboolean (*) (gpointer, gpointer)) filter, first, user_data);
}

static gboolean
feature_of_type (gpointer item, gpointer type)
{
  /* The type travels inside the user data pointer and is turned back into a number here. */
  return G_TYPE_CHECK_INSTANCE_TYPE (item, GPOINTER_TO_SIZE (type));
}

GList *
crv_registry_get_feature_list (CrvRegistry *registry, GType type)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry), NULL);
  g_return_val_if_fail (g_type_is_a (type, CRV_TYPE_PLUGIN_FEATURE), NULL);
  return filter_list (registry, FALSE, feature_of_type, FALSE, GSIZE_TO_POINTER (type));
}

static gboolean
feature_of_plugin (gpointer item, gpointer name)
{
  /* A feature registered without a plugin has a NULL name and never matches, as the caller insists
     on a non-NULL one. */
  return g_strcmp0 (CRV_PLUGIN_FEATURE (item)->plugin_name, name) == 0;
}

GList *
crv_registry_get_feature_list_by_plugin (CrvRegistry *registry, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry) && name, NULL);
  return filter_list (registry, FALSE, feature_of_plugin, FALSE, (gpointer) name);
}

/* Returns a new reference to the first plugin of that name in load order, passing over blacklisted
   ones. */
CrvPlugin *
crv_registry_find_plugin (CrvRegistry *registry, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry) && name, NULL);
  CrvPlugin *found = NULL;
  CRV_OBJECT_LOCK (registry);
  for (GList *l = registry->priv->plugins; l && !found; l = l->next)
    if (!is_blacklisted (l->data) && g_strcmp0 (crv_plugin_get_name (l->data), name) == 0)
      found = g_object_ref (l->data);
  CRV_OBJECT_UNLOCK (registry);
  return found;
}

/* Unlike the search by name, this one also finds blacklisted plugins, so a scan does not load
   their files again. */
CrvPlugin *
crv_registry_lookup (CrvRegistry *registry, const char *filename)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry) && filename, NULL);
  CrvPlugin *found = NULL;
  CRV_OBJECT_LOCK (registry);
  for (GList *l = registry->priv->plugins; l && !found; l = l->next)
    if (g_strcmp0 (crv_plugin_get_filename (l->data), filename) == 0)
      found = g_object_ref (l->data);
  CRV_OBJECT_UNLOCK (registry);
  return found;
}

CrvPluginFeature *
crv_registry_find_feature (CrvRegistry *registry, const gchar *name, GType type)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry) && name, NULL);
  CrvPluginFeature *found = NULL;
  CRV_OBJECT_LOCK (registry);
  /* The type test lets features of different kinds share a name; among matches the earliest
     registered wins. */
  for (GList *l = registry->priv->features; l && !found; l = l->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE (l->data, type) && g_strcmp0 (CRV_OBJECT_NAME (l->data), name) == 0)
      found = g_object_ref (l->data);
  CRV_OBJECT_UNLOCK (registry);
  return found;
}

CrvPluginFeature *
crv_registry_lookup_feature (CrvRegistry *registry, const char *name)
{
  return crv_registry_find_feature (registry, name, CRV_TYPE_PLUGIN_FEATURE);
}

gboolean
crv_registry_check_feature_version (CrvRegistry *registry, const gchar *feature_name, guint min_major,
    guint min_minor, guint min_micro)
{
  /* An unknown feature counts as failing the check, as does one without a plugin or a usable
     version. */
  CrvPluginFeature *feature = crv_registry_lookup_feature (registry, feature_name);
  if (!feature)
    return FALSE;
  gboolean ok = crv_plugin_feature_check_version (feature, min_major, min_minor, min_micro);
  g_object_unref (feature);
  return ok;
}

static gint
compare_names (gconstpointer a, gconstpointer b)
{
  /* Plain byte order, so that the load order does not depend on the locale. */
  return strcmp (*(const gchar *const *) a, *(const gchar *const *) b);
}

gboolean
crv_registry_scan_path (CrvRegistry *registry, const gchar *path)
{
  g_return_val_if_fail (CRV_IS_REGISTRY (registry) && path, FALSE);
  GDir *dir = g_dir_open (path, 0, NULL);
  if (!dir)
    return FALSE;
  GPtrArray *names = g_ptr_array_new_with_free_func (g_free);
  const gchar *entry;
  while ((entry = g_dir_read_name (dir)))
    if (g_str_has_suffix (entry, "." G_MODULE_SUFFIX))
      g_ptr_array_add (names, g_strdup (entry));
  g_dir_close (dir);
  /* Directory entries arrive in no promised order; sorting makes "a.so" load before "b.so" on
     every run, and load order decides which of two equal names is found first. */
  g_ptr_array_sort (names, compare_names);

  gboolean added = FALSE;
  for (guint i = 0; i < names->len; i++) {
    gchar *filename = g_build_filename (path, g_ptr_array_index (names, i), NULL);
    if (g_file_test (filename, G_FILE_TEST_IS_REGULAR)) {
      /* Known files are recognised by the exact file name string, so the same folder spelled
         differently counts as new files. */
      CrvPlugin *known = crv_registry_lookup (registry, filename);
      if (known) {
        g_object_unref (known);
      } else {
        CrvPlugin *plugin = _crv_plugin_load_module (registry, filename, TRUE, NULL);
        if (plugin)
          g_object_unref (plugin);
        added = TRUE;
      }
    }
    g_free (filename);
  }
  g_ptr_array_unref (names);
  return added;
}

/* The built-in plugin folder is "corvane-1.0" beside the library itself,
 * so that the build tree and every installation find their own plugins
 * without any variable set. */
static gchar *
builtin_plugin_folder (void)
{
  Dl_info info;
  /* Looks up this function's own address to learn which file the code was loaded from. For
     /usr/lib/libx.so the result is /usr/lib/corvane-1.0. */
  if (dladdr ((const void *) builtin_plugin_folder, &info) == 0 || info.dli_fname == NULL)
    return g_strdup ("");
  /* The loader may report a relative name, which is made absolute against the current folder. */
  gchar *library = g_canonicalize_filename (info.dli_fname, NULL);
  gchar *library_folder = g_path_get_dirname (library);
  gchar *folder = g_build_filename (library_folder, "corvane-1.0", NULL);
  g_free (library_folder);
  g_free (library);
  return folder;
}

static GMutex option_folders_lock;
static GString *option_folders; /* from the core option --crv-plugin-path */

void
_crv_plugin_loader_add_folders (const gchar *list)
{
  g_mutex_lock (&option_folders_lock);
  if (option_folders == NULL)
    option_folders = g_string_new (NULL);
  /* Each list ends with a separator, so repeated options add up: "/a" then "/b" gives "/a:/b:" on
     Unix. The scan skips the empty parts this leaves. */
  g_string_append_printf (option_folders, "%s" G_SEARCHPATH_SEPARATOR_S, list);
  g_mutex_unlock (&option_folders_lock);
}

/* The option's folders first, then CRV_PLUGIN_PATH's, then
 * CRV_PLUGIN_SYSTEM_PATH (which takes the place of the built-in folder;
 * empty means none). */
void
_crv_plugin_loader_scan (CrvRegistry *registry)
{
  const gchar *extra = g_getenv ("CRV_PLUGIN_PATH");
  const gchar *system = g_getenv ("CRV_PLUGIN_SYSTEM_PATH");
  /* Worked out only when the variable is unset; an empty but set variable still replaces it. */
  gchar *builtin = system ? NULL : builtin_plugin_folder ();
  g_mutex_lock (&option_folders_lock);
  /* g_strjoin stops at the first NULL, so an unset part must be passed as an empty string or the
     folders after it would be lost. */
  gchar *path = g_strjoin (G_SEARCHPATH_SEPARATOR_S, option_folders ? option_folders->str : "",
      extra ? extra : "", system ? system : builtin, NULL);
  g_mutex_unlock (&option_folders_lock);
  gchar **folders = g_strsplit (path, G_SEARCHPATH_SEPARATOR_S, -1);
  for (gchar **folder = folders; *folder; folder++)
    if (**folder)
      crv_registry_scan_path (registry, *folder);
  g_strfreev (folders);
  g_free (path);
  g_free (builtin);
}

gboolean
crv_update_registry (void)
{
  /* The cookie moves for plugins as well as features, so a plugin added without features also
     gives TRUE. */
  CrvRegistry *registry = crv_registry_get ();
  guint32 before = crv_registry_get_feature_list_cookie (registry);
  _crv_plugin_loader_scan (registry);
  return crv_registry_get_feature_list_cookie (registry) != before;
}

void
_crv_registry_deinit (void)
{
  g_mutex_lock (&default_lock);
  CrvRegistry *registry = default_registry;
  /* Cleared under the lock but released outside it, so finalizers can call crv_registry_get
     without deadlock; such a call would create a new registry. */
  default_registry = NULL;
  g_mutex_unlock (&default_lock);
  if (registry)
    g_object_unref (registry);
}
