/* Start and end of the library. */
#include "crv-private.h"

/* Starts and stops the library and handles its command-line options. crv_init_check first takes
   the core options out of the arguments, then init_once runs the start-up steps under init_lock,
   unless the library already runs. Options met before the start are kept aside, debug lists in
   pending_debug_list and plugin folders in the loader, while those met later take effect at once.
   A program with its own option context uses crv_init_get_option_group, whose hook starts the
   library after parsing. crv_deinit clears the flag, so a later start runs all steps again. */
static gboolean initialized = FALSE;
static GMutex init_lock;

static void
init_types (void)
{
  _crv_structure_type = crv_structure_get_type ();
  _crv_caps_type = crv_caps_get_type ();
  _crv_caps_features_init ();
  crv_fraction_get_type ();
  /* enumerations are named in texts, so their types must exist */
  GType (*const enums[]) (void) = { crv_state_get_type, crv_state_change_return_get_type,
    crv_state_change_get_type, crv_element_flags_get_type, crv_pad_direction_get_type,
    crv_pad_presence_get_type, crv_pad_mode_get_type, crv_flow_return_get_type,
    crv_pad_link_return_get_type, crv_rank_get_type, crv_uri_type_get_type, crv_plugin_flags_get_type };
  for (guint i = 0; i < G_N_ELEMENTS (enums); i++)
    enums[i] ();
  /* Taking a class reference makes the class initialise now and not at first use. */
  g_type_class_unref (g_type_class_ref (CRV_TYPE_ELEMENT));
  g_type_class_unref (g_type_class_ref (CRV_TYPE_BIN));
  g_type_class_unref (g_type_class_ref (CRV_TYPE_PIPELINE));
  g_type_class_unref (g_type_class_ref (CRV_TYPE_PAD));
}

/* What the core options asked for, applied when the library starts (or at
 * once when it runs already). */
static GString *pending_debug_list;

/* Before the start, lists are joined with commas: "a:5" and then "b:3" give ",a:5,b:3". The
   leading comma yields an empty entry, which the parser skips. */
static gboolean
take_debug_list (const gchar *option, const gchar *value, gpointer data, GError **error)
{
  (void) option;
  (void) data;
  (void) error;
  g_mutex_lock (&init_lock);
  gboolean apply_now = initialized;
  if (!apply_now) {
    if (pending_debug_list == NULL)
      pending_debug_list = g_string_new (NULL);
    g_string_append_printf (pending_debug_list, ",%s", value);
  }
  g_mutex_unlock (&init_lock);
  /* Applied after init_lock is released, since the flag was already read and the log has its own
     lock. */
  if (apply_now)
    crv_debug_set_threshold_from_string (value, FALSE);
  return TRUE;
}

static gboolean
take_no_color (const gchar *option, const gchar *value, gpointer data, GError **error)
{
  (void) option;
  (void) value;
  (void) data;
  (void) error;
  crv_debug_set_colored (FALSE);
  return TRUE;
}

static gboolean
take_plugin_path (const gchar *option, const gchar *value, gpointer data, GError **error)
{
  (void) option;
  (void) data;
  (void) error;
  _crv_plugin_loader_add_folders (value);
  /* Before the start, adding the folders is enough, as init_once scans them; afterwards a new scan
     is needed. */
  if (crv_is_initialized ())
    _crv_plugin_loader_scan (crv_registry_get ());
  return TRUE;
}

static const GOptionEntry core_options[] = {
  { "crv-debug", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer) take_debug_list,
    "Comma-separated list of category:level pairs for the debug log, added after CRV_DEBUG's", "LIST" },
  { "crv-debug-no-color", 0, G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK, (gpointer) take_no_color,
    "Disable colored debug output", NULL },
  { "crv-plugin-path", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer) take_plugin_path,
    "Colon-separated folders of plugins, scanned before CRV_PLUGIN_PATH's", "PATHS" },
  { NULL, 0, 0, 0, NULL, NULL, NULL }
};

static GOptionGroup *
core_option_group_new (void)
{
  GOptionGroup *group = g_option_group_new ("corvane", "Corvane Options", "Show Corvane Options", NULL, NULL);
  g_option_group_add_entries (group, core_options);
  return group;
}

/* Holds init_lock throughout, so a second thread waits until the library is fully started. The
   lock is not recursive, so none of these steps may call crv_init_check or crv_deinit on the same
   thread. */
static gboolean
init_once (void)
{
  g_mutex_lock (&init_lock);
  if (!initialized) {
    init_types ();
    _crv_debug_init ();
    if (pending_debug_list) {
      /* Comes after CRV_DEBUG has been read, so the command line wins where both name a category,
         and before the plugins load, so their start-up is logged accordingly. */
      crv_debug_set_threshold_from_string (pending_debug_list->str, FALSE);
      g_string_free (g_steal_pointer (&pending_debug_list), TRUE);
    }
    _crv_core_plugin_register ();
    _crv_plugin_loader_scan (crv_registry_get ());
    _crv_tracers_init ();
    initialized = TRUE;
  }
  g_mutex_unlock (&init_lock);
  return TRUE;
}

/* The core options are taken out of the words; every other word, help
 * options included, stays for the program. */
gboolean
crv_init_check (int *argc, char **argv[], GError **error)
{
  if (argc && argv && *argv) {
    GOptionContext *context = g_option_context_new (NULL);
    /* With GLib's own help off and unknown options ignored, --help reaches the program instead of
       being answered here. */
    g_option_context_set_help_enabled (context, FALSE);
    g_option_context_set_ignore_unknown_options (context, TRUE);
    g_option_context_set_main_group (context, core_option_group_new ());
    gboolean parsed = g_option_context_parse (context, argc, argv, error);
    g_option_context_free (context);
    /* A bad core option ends here, before init_once, so the library is not started by this call. */
    if (!parsed)
      return FALSE;
  }
  return init_once ();
}

/* Only reports a failure and returns; a caller that must react to it uses crv_init_check. */
void
crv_init (int *argc, char **argv[])
{
  GError *error = NULL;
  if (!crv_init_check (argc, argv, &error)) {
    g_printerr ("Could not initialize Corvane: %s\n", error ? error->message : "unknown error");
    g_clear_error (&error);
  }
}

gboolean
crv_is_initialized (void)
{
  return initialized;
}

static gboolean
post_parse (GOptionContext *context, GOptionGroup *group, gpointer data, GError **error)
{
  (void) context;
  (void) group;
  (void) data;
  return crv_init_check (NULL, NULL, error);
}

GOptionGroup *
crv_init_get_option_group (void)
{
  GOptionGroup *group = core_option_group_new ();
  /* The post-parse hook runs after the options' callbacks, so everything they set aside is there
     when the library starts. The NULL arguments make crv_init_check skip its own parsing. */
  g_option_group_set_parse_hooks (group, NULL, post_parse);
  return group;
}

void
crv_deinit (void)
{
  g_mutex_lock (&init_lock);
  if (initialized) {
    /* Tracers are stopped before the registry is torn down, the reverse of the order at start-up. */
    _crv_tracers_deinit ();
    _crv_registry_deinit ();
    initialized = FALSE;
  }
  g_mutex_unlock (&init_lock);
}

void
crv_version (guint *major, guint *minor, guint *micro, guint *nano)
{
  if (major)
    *major = CRV_VERSION_MAJOR;
  if (minor)
    *minor = CRV_VERSION_MINOR;
  if (micro)
    *micro = CRV_VERSION_MICRO;
  if (nano)
    *nano = CRV_VERSION_NANO;
}

gchar *
crv_version_string (void)
{
  return g_strdup_printf ("Corvane %d.%d.%d", CRV_VERSION_MAJOR, CRV_VERSION_MINOR, CRV_VERSION_MICRO);
}
