/* crv-device-monitor-1.0: lists the devices that match the filters on the
 * command line and, with --follow, reports them as they come and go. */
#include <corvane/corvane.h>

#include <glib.h>
#include <glib/gi18n.h>
#include <locale.h>

#include "crv-compat-cmdline.h"
#include "device-print.h"
#include "launch-line.h"

/* Starts a device monitor, prints a block for each device message on its bus, and exits once the
   monitor reports that it has started, or keeps running with --follow. real_main parses the
   options, turns the remaining words into filters and runs the main loop; bus_msg_handler does the
   printing from inside that loop. Both share a DeviceMonitorApp on real_main's stack, through
   which the handler stops the loop and reports a failed start back to the exit code. The bus watch
   and the filters have to be in place before the monitor starts. */
#define PROGRAM_NAME "crv-device-monitor-1.0"
#define TEXT_DOMAIN "crv-plugins-base-1.0"

CRV_DEBUG_CATEGORY (device_monitor_debug);

typedef struct {
  GMainLoop *loop;
  CrvDeviceMonitor *monitor;
  guint bus_watch_id;
  gboolean follow;
  GTimer *timer;
  /* Carries a failure found in the bus handler out of the main loop, where real_main turns it into
     the exit code. */
  gboolean start_failed;
} DeviceMonitorApp;

static void
print_device_removed (CrvMessage *message)
{
  CrvDevice *device = NULL;
  /* The parse call yields a reference of our own, released at the end of the function. */
  crv_message_parse_device_removed (message, &device);
  gchar *name = crv_device_get_display_name (device);
  crv_print ("Device removed:\n");
  crv_print ("\tname  : %s\n", name);
  g_free (name);
  crv_object_unref (device);
}

static void
monitor_started (DeviceMonitorApp *app, CrvMessage *message)
{
  gboolean success = FALSE;
  crv_message_parse_device_monitor_started (message, &success);
  /* Without --follow a successful start ends the program, so the list consists of the devices
     whose messages were handled before this one. With --follow the loop goes on. */
  if (success) {
    CRV_CAT_INFO_OBJECT (device_monitor_debug, NULL, "Took %.2f seconds", g_timer_elapsed (app->timer, NULL));
    if (!app->follow)
      g_main_loop_quit (app->loop);
  } else {
    crv_printerr ("Failed to start device monitor!\n");
    /* The flag is set before quitting because real_main reads it once the loop has returned. */
    app->start_failed = TRUE;
    g_main_loop_quit (app->loop);
  }
}

static gboolean
bus_msg_handler (CrvBus *bus, CrvMessage *message, gpointer user_data)
{
  DeviceMonitorApp *app = user_data;
  CrvDevice *device = NULL;
  (void) bus;

  switch ((gint) CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_DEVICE_ADDED:
      crv_message_parse_device_added (message, &device);
      device_print (device, FALSE);
      crv_object_unref (device);
      break;
    case CRV_MESSAGE_DEVICE_CHANGED:
      crv_message_parse_device_changed (message, &device, NULL);
      device_print (device, TRUE);
      crv_object_unref (device);
      break;
    case CRV_MESSAGE_DEVICE_REMOVED:
      print_device_removed (message);
      break;
    case CRV_MESSAGE_DEVICE_MONITOR_STARTED:
      monitor_started (app, message);
      break;
    default:
      crv_print ("%s message\n", crv_message_type_get_name (CRV_MESSAGE_TYPE (message)));
      break;
  }
  /* TRUE keeps the watch installed; real_main removes it by its id, which must still be valid
     then. */
  return TRUE;
}

/* "CLASSES[:CAPS]": a filter by classes, narrowed by caps when they read. */
static void
add_filter (CrvDeviceMonitor *monitor, const gchar *word)
{
  /* Splits at the first colon only, so caps may hold colons themselves:
     "Video/Source:video/x-raw(memory:DMABuf)" gives "Video/Source" and
     "video/x-raw(memory:DMABuf)". An empty word gives no parts and adds no filter. */
  gchar **parts = g_strsplit (word, ":", 2);
  if (parts[0] == NULL) {
    g_strfreev (parts);
    return;
  }
  if (parts[1] != NULL) {
    CrvCaps *caps = crv_caps_from_string (parts[1]);
    if (caps == NULL) {
      g_warning ("Couldn't parse device filter caps '%s'", parts[1]);
      /* Unreadable caps widen the filter to the classes alone instead of dropping it, so the user
         still gets a list after the warning. */
      crv_device_monitor_add_filter (monitor, parts[0], NULL);
    } else {
      crv_device_monitor_add_filter (monitor, parts[0], caps);
      crv_caps_unref (caps);
    }
  } else {
    crv_device_monitor_add_filter (monitor, parts[0], NULL);
  }
  g_strfreev (parts);
}

static void
print_version (void)
{
  gchar *version = crv_version_string ();
  /* Relies on real_main having set the program name before the options were parsed. */
  crv_print ("%s version %s\n", g_get_prgname (), "1.29.2");
  crv_print ("%s\n", version);
  crv_print ("%s\n", "Unknown package origin");
  g_free (version);
}

static int
real_main (gchar **argv)
{
  gboolean print_version_flag = FALSE, follow = FALSE, include_hidden = FALSE;
  /* Filled by the option parser with the words that are no options; stays NULL when there are
     none, which the loop below and g_strfreev both accept. */
  gchar **filters = NULL;
  const GOptionEntry options[] = {
    {"version", 0, 0, G_OPTION_ARG_NONE, &print_version_flag, N_("Print version information and exit"), NULL},
    {"follow", 'f', 0, G_OPTION_ARG_NONE, &follow,
        N_("Don't exit after showing the initial device list, but wait for devices to added/removed."), NULL},
    {"include-hidden", 'i', 0, G_OPTION_ARG_NONE, &include_hidden,
        N_("Include devices from hidden device providers."), NULL},
    {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, &filters, NULL, NULL},
    {NULL}
  };
  GError *err = NULL;

  /* The locale and text domain are set before parsing, because --help prints its translated texts
     from within the parse call. */
  setlocale (LC_ALL, "");
  bindtextdomain (TEXT_DOMAIN, CRV_LOCALEDIR);
  bind_textdomain_codeset (TEXT_DOMAIN, "UTF-8");
  textdomain (TEXT_DOMAIN);
  g_set_prgname (PROGRAM_NAME);

  GOptionContext *ctx = g_option_context_new ("[DEVICE_CLASSES[:FILTER_CAPS]] [DEVICE_CLASSES[:FILTER_CAPS]] \u2026");
  g_option_context_add_main_entries (ctx, options, TEXT_DOMAIN);
  g_option_context_add_group (ctx, crv_init_get_option_group ());
  /* The strv variant frees the strings it takes out and shortens the vector in place, so main can
     still release what is left with g_strfreev. */
  if (!g_option_context_parse_strv (ctx, &argv, &err)) {
    crv_print ("Error initializing: %s\n", err && err->message ? err->message : "(NULL)");
    g_clear_error (&err);
    g_option_context_free (ctx);
    return 1;
  }
  g_option_context_free (ctx);

  CRV_DEBUG_CATEGORY_INIT (device_monitor_debug, "device-monitor", 0, "crv-device-monitor");
  if (print_version_flag) {
    print_version ();
    g_strfreev (filters);
    return 0;
  }

  /* Lives on the stack while the bus watch holds its address, so the watch must be removed before
     this function returns, as both exits below do. */
  DeviceMonitorApp app = { 0 };
  app.loop = g_main_loop_new (NULL, FALSE);
  app.monitor = crv_device_monitor_new ();
  app.follow = follow;
  if (include_hidden)
    crv_device_monitor_set_show_all_devices (app.monitor, TRUE);
  CrvBus *bus = crv_device_monitor_get_bus (app.monitor);
  app.bus_watch_id = crv_bus_add_watch (bus, bus_msg_handler, &app);
  crv_object_unref (bus);

  for (guint i = 0; filters && filters[i]; i++)
    add_filter (app.monitor, filters[i]);
  g_strfreev (filters);

  crv_print ("Probing devices...\n\n");
  /* Started just before the monitor, so the time logged in monitor_started covers the probing. */
  app.timer = g_timer_new ();
  /* A start refused at once ends here; one that fails later arrives as a message and ends through
     start_failed. */
  if (!crv_device_monitor_start (app.monitor)) {
    crv_printerr ("Failed to start device monitor!\n");
    g_source_remove (app.bus_watch_id);
    crv_object_unref (app.monitor);
    g_main_loop_unref (app.loop);
    g_timer_destroy (app.timer);
    return -1;
  }

  if (follow)
    crv_print ("Monitoring devices, waiting for devices to be removed or new devices to be added...\n");

  /* Blocks until monitor_started quits the loop. With --follow and a good start nothing in the
     handler does so, and the program runs until it is stopped from outside. */
  g_main_loop_run (app.loop);

  crv_device_monitor_stop (app.monitor);
  crv_object_unref (app.monitor);
  g_source_remove (app.bus_watch_id);
  g_main_loop_unref (app.loop);
  g_timer_destroy (app.timer);
  crv_deinit ();
  /* A start that failed late is as much a failed start as a refused one. */
  return app.start_failed ? -1 : 0;
}

int
main (int argc, char *argv[])
{
  gchar **words = crv_compat_get_command_line (argc, argv);
  int code = real_main (words);
  g_strfreev (words);
  return code;
}
