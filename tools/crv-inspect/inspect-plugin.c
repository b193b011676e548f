/*
 * Prints the details of a plugin, a type finder and a tracer, and decides which plugins have
 * online documentation. The two factory displays load the factory first, print its own facts, then
 * hand its plugin to print_plugin_block, so plugin facts look the same in both. A tracer is also
 * instantiated, since its properties are read from a live object. A line prefix set for a
 * factory's name stays in force through the nested displays and is cleared before the successful
 * return.
 */
#include <string.h>

#include "inspect-plugin.h"
#include "inspect-properties.h"
#include "inspect-types.h"
#include "inspect-output.h"

/* Source modules of the framework's own family, whose plugins are documented. */
static const gchar *const family_modules[] = {
  "corvane", "crv-plugins-base", "crv-plugins-good", "crv-plugins-ugly", "crv-plugins-bad",
  "crv-editing-services", "crv-libav", "crv-rtsp-server",
};

/* Compared with the end of the origin, so the host and path before it do not matter. */
#define RUST_PLUGINS_ORIGIN_SUFFIX "/crv-plugins-rs"

const gchar *
inspect_documentation_base (void)
{
  return CRV_INSPECT_DOC_BASE;
}

/* The source module must equal a family name in full, so "corvane-extra" does not count. Without a
   source, or without a match, the ending of the origin decides; a plugin with neither is
   undocumented. */
gboolean
inspect_plugin_is_documented (CrvPlugin *plugin)
{
  const gchar *source = crv_plugin_get_source (plugin);
  const gchar *origin = crv_plugin_get_origin (plugin);

  for (guint i = 0; source != NULL && i < G_N_ELEMENTS (family_modules); i++) {
    if (strcmp (source, family_modules[i]) == 0)
      return TRUE;
  }
  return origin != NULL && g_str_has_suffix (origin, RUST_PLUGINS_ORIGIN_SUFFIX);
}

static void
print_plugin_line (const gchar *label, const gchar *value)
{
  /* Labels are padded to 25 columns so that values line up: "Name" is followed by 21 spaces. */
  print_indented ("%s%-25s%s%s%s%s\n", B, label, R, R, value, R);
}

/* "2025-03-11T12:00Z" reads "2025-03-11 12:00 (UTC)"; a date alone is kept. */
static void
print_release_date (const gchar *release_date)
{
  /* Works on a copy, because the marks are overwritten in place and the plugin's own string must
     stay as it is. */
  gchar *date = g_strdup (release_date);
  gchar *time_mark = strchr (date, 'T');
  const gchar *zone = "";

  if (time_mark != NULL) {
    gchar *zone_mark;

    *time_mark = ' ';
    /* In the example the "Z" turns into the space before "(UTC)". */
    zone_mark = strchr (time_mark, 'Z');
    if (zone_mark != NULL)
      *zone_mark = ' ';
    zone = "(UTC)";
  }
  print_indented ("%s%-25s%s%s%s%s%s\n", B, "Source release date", R, R, date, zone, R);
  g_free (date);
}

void
print_plugin_block (CrvPlugin *plugin)
{
  const gchar *filename = crv_plugin_get_filename (plugin);
  const gchar *release_date = crv_plugin_get_release_date_string (plugin);

  print_indented ("%sPlugin Details%s:\n", Y, R);
  push_indent_n (1);
  print_plugin_line ("Name", crv_plugin_get_name (plugin));
  print_plugin_line ("Description", crv_plugin_get_description (plugin));
  print_plugin_line ("Filename", filename != NULL ? filename : "(null)");
  print_plugin_line ("Version", crv_plugin_get_version (plugin));
  print_plugin_line ("License", crv_plugin_get_license (plugin));
  print_plugin_line ("Source module", crv_plugin_get_source (plugin));
  if (inspect_plugin_is_documented (plugin))
    print_indented ("%s%-25s%s%s%s/%s/%s\n", B, "Documentation", R, R,
        inspect_documentation_base (), crv_plugin_get_name (plugin), R);
  if (release_date != NULL)
    print_release_date (release_date);
  print_plugin_line ("Binary package", crv_plugin_get_package (plugin));
  print_plugin_line ("Origin URL", crv_plugin_get_origin (plugin));
  /* Undoes the raise above, so the blank line and whatever follows are back at the caller's level. */
  push_indent_n (-1);
  print_indented ("\n");
}

/* Takes ownership of the texts: the vector is freed here, so callers must not use it afterwards.
   NULL prints nothing, and g_strfreev accepts it. */
static void
print_status_texts (gchar **texts, const gchar *colour, const gchar *kind)
{
  for (guint i = 0; texts != NULL && texts[i] != NULL; i++)
    print_indented ("%s%s:%s %s\n\n", colour, kind, R, texts[i]);
  g_strfreev (texts);
}

void
print_plugin_messages (CrvPlugin *plugin)
{
  push_indent_n (1);
  print_status_texts (crv_plugin_get_status_infos (plugin), G, "Info");
  print_status_texts (crv_plugin_get_status_warnings (plugin), Y, "Warning");
  print_status_texts (crv_plugin_get_status_errors (plugin), E, "Error");
  push_indent_n (-1);
}

/* The kinds of feature that are counted separately. FEATURE_KINDS must stay last: it is the number
   of kinds and sizes both the counters and the format table. */
typedef enum {
  FEATURE_ELEMENT,
  FEATURE_TYPEFINDER,
  FEATURE_DEVICE_PROVIDER,
  FEATURE_TRACER,
  FEATURE_OTHER,
  FEATURE_KINDS
} FeatureKind;

/* Each format takes the same five arguments in the same order: colour, reset, colour, count,
   reset. A new kind needs a row here, or its format would be NULL. */
static const gchar *const feature_count_lines[FEATURE_KINDS] = {
  [FEATURE_ELEMENT] = "  %s+--%s %s%d elements%s\n",
  [FEATURE_TYPEFINDER] = "  %s+--%s %s%d typefinders%s\n",
  [FEATURE_DEVICE_PROVIDER] = "  %s+--%s %s%d device providers%s\n",
  [FEATURE_TRACER] = "  %s+--%s %s%d tracers%s\n",
  [FEATURE_OTHER] = "  %s+--%s %s%d other objects%s\n",
};

/* Prints one feature's line of the plugin's feature list; returns its kind. */
static FeatureKind
print_feature_line (CrvPluginFeature *feature)
{
  const gchar *name = CRV_OBJECT_NAME (feature);

  if (CRV_IS_ELEMENT_FACTORY (feature)) {
    print_indented ("  %s%s%s: %s%s%s\n", G, name, R, R,
        crv_element_factory_get_metadata (CRV_ELEMENT_FACTORY (feature), CRV_ELEMENT_METADATA_LONGNAME), R);
    return FEATURE_ELEMENT;
  }
  if (CRV_IS_TYPE_FIND_FACTORY (feature)) {
    const gchar *const *extensions = crv_type_find_factory_get_extensions (CRV_TYPE_FIND_FACTORY (feature));

    if (extensions != NULL && extensions[0] != NULL) {
      g_print ("  %s%s%s: ", G, name, R);
      print_extension_list (extensions, R);
      g_print ("\n");
    } else {
      g_print ("  %s%s%s: %sno extensions%s\n", G, name, R, R, R);
    }
    return FEATURE_TYPEFINDER;
  }
  if (CRV_IS_DEVICE_PROVIDER_FACTORY (feature)) {
    print_indented ("  %s%s%s: %s%s%s\n", G, name, R, R,
        crv_device_provider_factory_get_metadata (CRV_DEVICE_PROVIDER_FACTORY (feature),
            CRV_ELEMENT_METADATA_LONGNAME), R);
    return FEATURE_DEVICE_PROVIDER;
  }
  print_indented ("  %s%s%s (%s%s%s)\n", G, name, R, G, G_OBJECT_TYPE_NAME (feature), R);
  /* Tracers share the generic line, which names the type, but are counted on their own. */
  return CRV_IS_TRACER_FACTORY (feature) ? FEATURE_TRACER : FEATURE_OTHER;
}

void
print_plugin_feature_list (CrvPlugin *plugin)
{
  GList *features = inspect_sort_features (
      crv_registry_get_feature_list_by_plugin (crv_registry_get (), crv_plugin_get_name (plugin)));
  gint counts[FEATURE_KINDS] = { 0 };
  gint total = 0;

  for (GList *link = features; link != NULL; link = link->next) {
    /* The returned kind is the index of its counter, so printing and counting take one pass. Two
       elements and a tracer give a total of 3, with counts of 2 and 1. */
    counts[print_feature_line (link->data)]++;
    total++;
  }
  crv_plugin_feature_list_free (features);

  print_indented ("\n");
  print_indented ("  %s%d features%s:\n", Y, total, R);
  /* Kinds the plugin lacks get no line. */
  for (guint kind = 0; kind < FEATURE_KINDS; kind++) {
    if (counts[kind] > 0)
      print_indented (feature_count_lines[kind], M, R, B, counts[kind], R);
  }
  print_indented ("\n");
}

gint
show_typefind_details (CrvTypeFindFactory *factory, gboolean with_names)
{
  CrvTypeFindFactory *loaded;
  CrvPlugin *plugin;
  CrvCaps *caps;
  const gchar *const *extensions;
  gchar *rank_text;
  gint rank;

  loaded = (CrvTypeFindFactory *) crv_plugin_feature_load (CRV_PLUGIN_FEATURE (factory));
  if (loaded == NULL) {
    g_print ("%stypefind plugin couldn't be loaded%s\n", R, R);
    return -1;
  }

  /* Set only once loading has worked, so the failure return leaves no prefix behind. */
  if (with_names)
    inspect_set_line_prefix (CRV_OBJECT_NAME (loaded));
  print_indented ("%sFactory Details%s:\n", Y, R);
  rank = crv_plugin_feature_get_rank (CRV_PLUGIN_FEATURE (loaded));
  rank_text = rank_to_text (rank);
  print_indented ("  %s%-25s%s%s (%d)%s\n", B, "Rank", R, rank_text, rank, R);
  g_free (rank_text);
  print_indented ("  %s%-25s%s%s%s\n", B, "Name", R, CRV_OBJECT_NAME (loaded), R);

  caps = crv_type_find_factory_get_caps (loaded);
  if (caps != NULL) {
    gchar *text = crv_caps_to_string (caps);

    print_indented ("  %s%-25s%s%s%s\n", B, "Caps", R, text, R);
    g_free (text);
  }
  extensions = crv_type_find_factory_get_extensions (loaded);
  if (extensions != NULL) {
    print_indented ("  %s%-25s%s", B, "Extensions", R);
    print_extension_list (extensions, R);
    print_indented ("\n");
  }
  print_indented ("\n");

  /* The plugin comes with a reference to be released here, and a factory may have no plugin. */
  plugin = crv_plugin_feature_get_plugin (CRV_PLUGIN_FEATURE (loaded));
  if (plugin != NULL) {
    print_plugin_block (plugin);
    crv_object_unref (plugin);
  }

  crv_object_unref (loaded);
  /* Cleared last, so that the plugin lines above carry the name too. */
  inspect_set_line_prefix (NULL);
  return 0;
}

gint
show_tracer_details (CrvTracerFactory *factory, gboolean with_names)
{
  CrvTracerFactory *loaded;
  CrvPlugin *plugin;
  GObject *tracer;
  const gchar *name;

  loaded = (CrvTracerFactory *) crv_plugin_feature_load (CRV_PLUGIN_FEATURE (factory));
  if (loaded == NULL) {
    g_print ("%stracer plugin couldn't be loaded%s\n", R, R);
    return -1;
  }
  tracer = g_object_new (crv_tracer_factory_get_tracer_type (loaded), NULL);
  if (tracer == NULL) {
    crv_object_unref (loaded);
    g_print ("%scouldn't construct tracer for some reason%s\n", R, R);
    return -1;
  }
  /* Sinks a floating reference, so the tracer is held here until the unref at the end. */
  g_object_ref_sink (tracer);

  /* The name belongs to the loaded factory and is used up to the closing note, so the factory is
     released only after that. */
  name = CRV_OBJECT_NAME (loaded);
  if (with_names)
    inspect_set_line_prefix (name);
  print_indented ("%sFactory Details%s:\n", Y, R);
  print_indented ("  %s%-25s%s%s%s\n", B, "Name", R, name, R);
  print_indented ("\n");

  plugin = crv_plugin_feature_get_plugin (CRV_PLUGIN_FEATURE (loaded));
  if (plugin != NULL) {
    print_plugin_block (plugin);
    crv_object_unref (plugin);
  }
  print_type_tree (G_OBJECT_TYPE (tracer));
  print_interface_list (G_OBJECT_TYPE (tracer));
  print_object_properties_info (tracer, G_OBJECT_GET_CLASS (tracer), "Tracer Properties");
  print_indented ("\n%sNOTE: those properties can be set using the `CRV_TRACERS` environment variable as follow:%s"
      "\n\n    $ %sCRV_TRACERS%s=\"%s%s%s(%sproperty1-name%s=value1,%sproperty2-name%s=value2));....\"",
      Y, R, G, R, Y, name, R, B, R, B, R);

  g_object_unref (tracer);
  crv_object_unref (loaded);
  inspect_set_line_prefix (NULL);
  return 0;
}
