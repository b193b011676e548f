/*
 * Prints the listings that cover the whole registry: features, blacklisted plugins and URI
 * handlers. Each one passes the plugin list through the shared sort step, walks it and, save for
 * the blacklist, fetches a plugin's features by the plugin's name. The feature listing reads the
 * factories as they are, whereas the URI listing loads each element factory and creates an element
 * to question it. The lists are freed here after the walk.
 */
#include <corvane/corvane.h>
#include <string.h>

#include "inspect-listings.h"
#include "inspect-element.h"
#include "inspect-output.h"

static gboolean
plugin_is_blacklisted (CrvPlugin *plugin)
{
  return CRV_OBJECT_FLAG_IS_SET (plugin, CRV_PLUGIN_FLAG_BLACKLISTED);
}

/* "sink/audio" gives { "Sink", "Audio" }. */
static gchar **
split_class_filter (const gchar *class_filter)
{
  /* A limit of -1 splits at every slash. An empty filter gives an empty vector, which is still not
     NULL and so still counts as a filter. */
  gchar **parts = g_strsplit (class_filter, "/", -1);

  /* The search in klass_matches minds case, hence the raised first letter. An empty part holds
     only its terminator, which stays as it is. */
  for (guint i = 0; parts[i] != NULL; i++)
    parts[i][0] = g_ascii_toupper (parts[i][0]);
  return parts;
}

/* Each part may stand anywhere in the class, so order does not matter: "Sink" and "Audio" both
   occur in "Sink/Audio" and in "Audio/Sink". With an empty vector the loop body never runs and the
   factory matches, even without a class. */
static gboolean
klass_matches (CrvElementFactory *factory, gchar **parts)
{
  const gchar *klass = crv_element_factory_get_metadata (factory, CRV_ELEMENT_METADATA_KLASS);

  for (guint i = 0; parts[i] != NULL; i++) {
    if (klass == NULL || strstr (klass, parts[i]) == NULL)
      return FALSE;
  }
  return TRUE;
}

static void
list_feature (CrvPlugin *plugin, CrvPluginFeature *feature, gboolean print_all, gchar **parts)
{
  const gchar *plugin_name = crv_plugin_get_name (plugin);
  const gchar *name = CRV_OBJECT_NAME (feature);

  if (CRV_IS_ELEMENT_FACTORY (feature)) {
    CrvElementFactory *factory = CRV_ELEMENT_FACTORY (feature);

    if (parts != NULL && !klass_matches (factory, parts))
      return;
    if (print_all)
      show_element_details (factory, TRUE);
    else
      g_print ("%s%s%s:  %s%s%s: %s%s%s\n", B, plugin_name, R, G, name, R, R,
          crv_element_factory_get_metadata (factory, CRV_ELEMENT_METADATA_LONGNAME), R);
    return;
  }
  /* A class filter and full details concern elements only, so other features are passed over in
     both cases. */
  if (parts != NULL || print_all)
    return;

  if (CRV_IS_TYPE_FIND_FACTORY (feature)) {
    const gchar *const *extensions = crv_type_find_factory_get_extensions (CRV_TYPE_FIND_FACTORY (feature));

    g_print ("%s%s%s: %s%s%s: ", B, plugin_name, R, G, name, R);
    if (extensions != NULL && extensions[0] != NULL) {
      print_extension_list (extensions, R);
      g_print ("\n");
    } else {
      g_print ("%sno extensions%s\n", R, R);
    }
    return;
  }
  print_indented ("%s%s%s:  %s%s%s (%s%s%s)\n", B, plugin_name, R, G, name, R, R,
      G_OBJECT_TYPE_NAME (feature), R);
}

static void
print_totals (guint plugins, guint blacklisted, guint features)
{
  g_print ("\n");
  g_print (_("%sTotal count%s: %s"), B, R, R);
  /* The count is passed twice: once to choose the plural form, once to be printed. */
  g_print (ngettext ("%d plugin", "%d plugins", plugins), plugins);
  if (blacklisted > 0) {
    g_print (" (");
    g_print (ngettext ("%d blacklist entry", "%d blacklist entries", blacklisted), blacklisted);
    g_print (" not shown)");
  }
  g_print ("%s, %s", R, R);
  g_print (ngettext ("%d feature", "%d features", features), features);
  g_print ("%s\n", R);
}

void
list_all_features (gboolean print_all, const gchar *class_filter)
{
  CrvRegistry *registry = crv_registry_get ();
  gchar **parts = class_filter != NULL ? split_class_filter (class_filter) : NULL;
  GList *plugins = inspect_sort_plugins (crv_registry_get_plugin_list (registry));
  guint plugin_count = 0, blacklist_count = 0, feature_count = 0;

  for (GList *link = plugins; link != NULL; link = link->next) {
    CrvPlugin *plugin = link->data;
    GList *features;

    /* Counted before the blacklist check, so 10 plugins of which 2 are blacklisted read "10
       plugins (2 blacklist entries not shown)". */
    plugin_count++;
    if (plugin_is_blacklisted (plugin)) {
      blacklist_count++;
      continue;
    }
    features = inspect_sort_features (
        crv_registry_get_feature_list_by_plugin (registry, crv_plugin_get_name (plugin)));
    for (GList *f = features; f != NULL; f = f->next) {
      /* Counted before list_feature applies the filter, so the total includes features that print
         no line. */
      feature_count++;
      list_feature (plugin, f->data, print_all, parts);
    }
    crv_plugin_feature_list_free (features);
  }
  crv_plugin_list_free (plugins);
  g_strfreev (parts);

  print_totals (plugin_count, blacklist_count, feature_count);
}

void
list_blacklist (void)
{
  GList *plugins = inspect_sort_plugins (crv_registry_get_plugin_list (crv_registry_get ()));
  guint count = 0;

  g_print ("%s%s%s\n", Y, _("Blacklisted files:"), R);
  for (GList *link = plugins; link != NULL; link = link->next) {
    if (plugin_is_blacklisted (link->data)) {
      g_print ("  %s\n", crv_plugin_get_name (link->data));
      count++;
    }
  }
  g_print ("\n");
  g_print (_("%sTotal count%s: %s"), B, R, R);
  g_print (ngettext ("%d blacklisted file", "%d blacklisted files", count), count);
  g_print ("%s\n", R);
  crv_plugin_list_free (plugins);
}

static const gchar *
uri_direction_text (CrvURIType type)
{
  switch (type) {
    case CRV_URI_SINK:
      return "write";
    case CRV_URI_SRC:
      return "read";
    default:
      return "unknown";
  }
}

static void
print_uri_handler (CrvPlugin *plugin, CrvPluginFeature *feature)
{
  /* The loaded feature is a reference of its own, released on each path below, while the list
     keeps the one passed in. */
  CrvPluginFeature *loaded = crv_plugin_feature_load (feature);
  CrvElement *element;

  if (loaded == NULL) {
    g_print ("element plugin %s couldn't be loaded\n", crv_plugin_get_name (plugin));
    return;
  }
  element = crv_element_factory_create (CRV_ELEMENT_FACTORY (loaded), NULL);
  if (element == NULL) {
    g_print ("couldn't construct element for %s for some reason\n", CRV_OBJECT_NAME (loaded));
    crv_object_unref (loaded);
    return;
  }
  /* Takes over the floating reference of the new element, so that the unref below gives it up. */
  crv_object_ref_sink (element);

  /* The interface is looked for on the element itself; one that does not handle URIs is released
     without a line. */
  if (CRV_IS_URI_HANDLER (element)) {
    CrvUriHandler *handler = CRV_URI_HANDLER (element);
    const gchar *const *protocols = crv_uri_handler_get_protocols (handler);

    g_print ("%s%s%s (%s%s%s, %srank %u%s): ", G, CRV_OBJECT_NAME (loaded), R,
        M, uri_direction_text (crv_uri_handler_get_uri_type (handler)), R,
        C, crv_plugin_feature_get_rank (loaded), R);
    for (guint i = 0; protocols != NULL && protocols[i] != NULL; i++)
      g_print ("%s%s%s%s", i > 0 ? ", " : "", Y, protocols[i], R);
    g_print ("\n");
  }
  crv_object_unref (element);
  crv_object_unref (loaded);
}

void
list_uri_handlers (void)
{
  CrvRegistry *registry = crv_registry_get ();
  GList *plugins = inspect_sort_plugins (crv_registry_get_plugin_list (registry));

  for (GList *link = plugins; link != NULL; link = link->next) {
    CrvPlugin *plugin = link->data;
    GList *features = inspect_sort_features (
        crv_registry_get_feature_list_by_plugin (registry, crv_plugin_get_name (plugin)));

    for (GList *f = features; f != NULL; f = f->next) {
      if (CRV_IS_ELEMENT_FACTORY (f->data))
        print_uri_handler (plugin, f->data);
    }
    crv_plugin_feature_list_free (features);
  }
  crv_plugin_list_free (plugins);
}
