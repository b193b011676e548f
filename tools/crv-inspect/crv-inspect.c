/* crv-inspect-1.0: prints what the plugin registry holds, or every detail of
 * one element, type finder, tracer or plugin. */

#include <corvane/corvane.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "crv-compat-cmdline.h"
#include "crv-compat-terminal.h"

#include "inspect-element.h"
#include "inspect-install.h"
#include "inspect-listings.h"
#include "inspect-plugin.h"
#include "inspect-output.h"

#define PROGRAM_NAME "crv-inspect-1.0"
/* Names both the catalogue that main binds and the domain GOption uses to look up the N_() help
   texts, so the two must stay the same. */
#define TRANSLATION_DOMAIN "corvane-1.0"

/* GOption fills these fields while main parses the command line. run() and show_plugin() read them
   afterwards, so nothing here is meaningful before the parse. */
typedef struct {
  gboolean print_all;
  gboolean print_blacklist;
  gboolean install_info;
  /* Skips the feature lookup, so that a name is tried only as a plugin or plugin file. It cannot
     be combined with check_exists. */
  gboolean plugin_only;
  /* GOption allocates this string and min_version; main frees both after run(). NULL when the
     option is not given. */
  gchar *class_filter;
  gboolean check_exists;
  /* Giving a version also turns check_exists on, so --atleast-version works without --exists. */
  gchar *min_version;
  gboolean uri_handlers;
  gboolean colour_requested;  /* accepted; the terminal test decides alone */
  gboolean version;
} InspectOptions;

/* Static storage gives every field a zero default, and gives option_entries constant addresses to
   point at. */
static InspectOptions options;

/* Handles --sort by setting the shared inspect state directly. Returning FALSE makes GOption fail
   the whole parse; as no error is set here, GOption supplies a general one, which main prints. */
static gboolean
parse_sort_option (const gchar *option_name, const gchar *value, gpointer data, GError **error)
{
  (void) option_name;
  (void) data;
  (void) error;

  if (g_strcmp0 (value, "name") == 0)
    inspect.sort_by_name = TRUE;
  else if (g_strcmp0 (value, "none") == 0)
    inspect.sort_by_name = FALSE;
  else
    return FALSE;
  return TRUE;
}

/* GOption keeps a callback in its data pointer; ISO C frowns on the cast. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
static const GOptionEntry option_entries[] = {
  { "print-all", 'a', 0, G_OPTION_ARG_NONE, &options.print_all,
    N_("Print all elements"), NULL },
  { "print-blacklist", 'b', 0, G_OPTION_ARG_NONE, &options.print_blacklist,
    N_("Print list of blacklisted files"), NULL },
  { "print-plugin-auto-install-info", '\0', 0, G_OPTION_ARG_NONE, &options.install_info,
    N_("Print a machine-parsable list of features the specified plugin or all plugins provide.\n"
       "                                       Useful in connection with external automatic plugin installation mechanisms"),
    NULL },
  { "plugin", '\0', 0, G_OPTION_ARG_NONE, &options.plugin_only,
    N_("List the plugin contents"), NULL },
  { "types", 't', 0, G_OPTION_ARG_STRING, &options.class_filter,
    N_("A slashes ('/') separated list of types of elements (also known as klass) to list. (unordered)"), NULL },
  { "exists", '\0', 0, G_OPTION_ARG_NONE, &options.check_exists,
    N_("Check if the specified element or plugin exists"), NULL },
  { "atleast-version", '\0', 0, G_OPTION_ARG_STRING, &options.min_version,
    N_("When checking if an element or plugin exists, also check that its version is at least the version specified"),
    NULL },
  { "uri-handlers", 'u', 0, G_OPTION_ARG_NONE, &options.uri_handlers,
    N_("Print supported URI schemes, with the elements that implement them"), NULL },
  { "no-colors", '\0', G_OPTION_FLAG_REVERSE, G_OPTION_ARG_NONE, &inspect.colour,
    N_("Disable colors in output. You can also achieve the same by setting 'CRV_INSPECT_NO_COLORS' environment variable to any value."),
    NULL },
  { "sort", '\0', 0, G_OPTION_ARG_CALLBACK, (gpointer) parse_sort_option,
    N_("Sort plugins and features. Sorting keys: name (default), none."), "<sort-key>" },
  { "color", 'C', 0, G_OPTION_ARG_NONE, &options.colour_requested,
    N_("Color output, even when not sending to a tty."), NULL },
  { "version", '\0', 0, G_OPTION_ARG_NONE, &options.version,
    N_("Print version information and exit"), NULL },
  { NULL, '\0', 0, 0, NULL, NULL, NULL }
};
#pragma GCC diagnostic pop

/* The first line carries the program name set by main and the tool's own version numbers, the
   second the string reported by the library, which must be freed. */
static void
print_version (void)
{
  gchar *version = crv_version_string ();

  g_print ("%s version %d.%d.%d\n", g_get_prgname (), 1, 29, 2);
  g_print ("%s\n", version);
  g_print ("%s\n", "Unknown package origin");
  g_free (version);
}

/* Answers of --exists: 0 found, 1 not found, 2 found but older than asked. */
static gint
check_feature_exists (const gchar *name, gboolean compare_version, guint major, guint minor, guint micro)
{
  CrvPluginFeature *feature = crv_registry_lookup_feature (crv_registry_get (), name);
  gint answer = 0;

  if (feature == NULL)
    return 1;
  /* The version is compared only on request; otherwise mere presence answers 0. */
  if (compare_version && !crv_plugin_feature_check_version (feature, major, minor, micro))
    answer = 2;
  crv_object_unref (feature);
  return answer;
}

/* The environment variable wins whatever its value, even an empty one. Without it, stdout must be
   a terminal and GLib must also consider that terminal able to show colour. */
static gboolean
colour_output_allowed (void)
{
  gint fd = crv_compat_fileno (stdout);

  if (g_getenv ("CRV_INSPECT_NO_COLORS") != NULL)
    return FALSE;
  return crv_compat_isatty (fd) && g_log_writer_supports_color (fd);
}

/* Shows the first of an element, type finder or tracer factory of that
 * name; -1 when there is none or it cannot be shown. */
static gint
show_feature (const gchar *name)
{
  CrvRegistry *registry = crv_registry_get ();
  CrvPluginFeature *feature;
  gint result = -1;

  /* The lookups run in a fixed order and stop at the first match, so an element hides a type
     finder of the same name. A match that cannot be shown does not lead to the next kind. feature
     ends up holding the one match or NULL, which is why a single unref is enough. */
  if ((feature = crv_registry_find_feature (registry, name, CRV_TYPE_ELEMENT_FACTORY)) != NULL)
    result = show_element_details (CRV_ELEMENT_FACTORY (feature), FALSE);
  else if ((feature = crv_registry_find_feature (registry, name, CRV_TYPE_TYPE_FIND_FACTORY)) != NULL)
    result = show_typefind_details (CRV_TYPE_FIND_FACTORY (feature), FALSE);
  else if ((feature = crv_registry_find_feature (registry, name, CRV_TYPE_TRACER_FACTORY)) != NULL)
    result = show_tracer_details (CRV_TRACER_FACTORY (feature), FALSE);
  if (feature != NULL)
    crv_object_unref (feature);
  return result;
}

static gint
show_plugin (const gchar *name)
{
  /* The registry is asked first, and a path on disk is considered only when it knows no such
     plugin. */
  CrvPlugin *plugin = crv_registry_find_plugin (crv_registry_get (), name);

  /* Any file of that name is tried, whatever its name ends with; the loader
   * tells why one is no plugin. */
  if (plugin == NULL && g_file_test (name, G_FILE_TEST_EXISTS)) {
    GError *error = NULL;

    plugin = crv_plugin_load_file (name, &error);
    if (plugin == NULL) {
      /* The loader's message replaces the "No such element or plugin" one, since this branch
         returns at once. */
      g_printerr (_("Could not load plugin file: %s\n"), error != NULL ? error->message : "(NULL)");
      g_clear_error (&error);
      return -1;
    }
  }
  if (plugin == NULL) {
    g_printerr (_("No such element or plugin '%s'\n"), name);
    return -1;
  }

  /* The machine-readable form is printed alone, so that a program reading it meets none of the
     descriptive blocks. */
  if (options.install_info) {
    print_install_info_for_plugin (plugin);
  } else {
    print_plugin_block (plugin);
    print_plugin_messages (plugin);
    print_plugin_feature_list (plugin);
  }
  /* Releases the reference from either source, the registry lookup or the file load. */
  crv_object_unref (plugin);
  return 0;
}

static void
print_install_info_for_all_plugins (void)
{
  /* Only the list returned by the sort is kept, and that is the one freed below. */
  GList *plugins = inspect_sort_plugins (crv_registry_get_plugin_list (crv_registry_get ()));

  for (GList *link = plugins; link != NULL; link = link->next)
    print_install_info_for_plugin (link->data);
  crv_plugin_list_free (plugins);
}

/* Everything after the command line is parsed; returns the exit code. */
static gint
run (gchar **words)
{
  /* The program name is still words[0], so a count of 1 means no argument and a count above 1
     means at least one. */
  guint count = g_strv_length (words);
  gboolean compare_version = FALSE;
  guint major = 0, minor = 0, micro = 0;

  if (options.version) {
    print_version ();
    return 0;
  }
  if (options.print_all && count > 1) {
    g_printerr ("-a requires no extra arguments\n");
    return -1;
  }
  if (options.uri_handlers && count > 1) {
    g_printerr ("-u requires no extra arguments\n");
    return -1;
  }

  if (options.min_version != NULL) {
    /* Two numbers are enough: "1.20" gives 1, 20 and the preset micro 0, while "1" converts only
       one number and is refused. */
    if (sscanf (options.min_version, "%u.%u.%u", &major, &minor, &micro) < 2) {
      g_printerr ("Can't parse version '%s' passed to --atleast-version\n", options.min_version);
      return -1;
    }
    compare_version = TRUE;
    options.check_exists = TRUE;
  }

  /* Answered before the colour test and the listings, because its result is the exit code; beyond
     errors nothing is printed here. */
  if (options.check_exists) {
    if (count < 2) {
      g_printerr ("--exists requires an extra command line argument\n");
      return -1;
    }
    if (options.plugin_only) {
      g_printerr ("Checking for plugins is not supported yet\n");
      return -1;
    }
    return check_feature_exists (words[1], compare_version, major, minor, micro);
  }

  /* Colour can only be switched off here. A --no-colors given by the user is never undone, and
     every coloured listing below comes after this test. */
  if (inspect.colour && !colour_output_allowed ())
    inspect.colour = FALSE;

  if (options.uri_handlers) {
    list_uri_handlers ();
    return 0;
  }

  /* With no name, or with -a, one whole-registry listing is chosen: the blacklist goes before the
     install information, and that before the feature list. */
  if (count < 2 || options.print_all) {
    if (options.print_blacklist)
      list_blacklist ();
    else if (options.install_info)
      print_install_info_for_all_plugins ();
    else
      list_all_features (options.print_all, options.class_filter);
    return 0;
  }

  /* The last word is the name looked up. When no feature of that name can be shown, the same word
     is tried as a plugin. */
  if (!options.plugin_only && show_feature (words[count - 1]) == 0)
    return 0;
  return show_plugin (words[count - 1]);
}

int
main (int argc, char *argv[])
{
  GOptionContext *context;
  GError *error = NULL;
  gchar **words;
  gint status;

  /* The locale and text domain are set before the parse, since --help prints translated text
     during it. */
  setlocale (LC_ALL, "");
  bindtextdomain (TRANSLATION_DOMAIN, CRV_LOCALEDIR);
  bind_textdomain_codeset (TRANSLATION_DOMAIN, "UTF-8");
  textdomain (TRANSLATION_DOMAIN);

  /* The FALSE keeps a value the user has already put in the environment. */
  g_setenv ("G_ENABLE_DIAGNOSTIC", "0", FALSE);
  g_set_prgname (PROGRAM_NAME);

  words = crv_compat_get_command_line (argc, argv);
  context = g_option_context_new ("[ELEMENT-NAME | PLUGIN-NAME]");
  g_option_context_add_main_entries (context, option_entries, TRANSLATION_DOMAIN);
  /* The library's options are parsed together with the tool's own. main makes no separate
     initialising call, so run() may only follow a successful parse. */
  g_option_context_add_group (context, crv_init_get_option_group ());
  /* The parse removes the options it recognises from words, leaving the program name and the plain
     arguments for run(). */
  if (!g_option_context_parse_strv (context, &words, &error)) {
    g_printerr ("Error initializing: %s\n", error->message);
    g_clear_error (&error);
    g_option_context_free (context);
    g_strfreev (words);
    return -1;
  }
  g_option_context_free (context);

  status = run (words);

  g_free (options.class_filter);
  g_free (options.min_version);
  g_strfreev (words);
  /* A status of -1 reaches a POSIX shell as 255, apart from the 0, 1 and 2 that --exists answers. */
  return status;
}
