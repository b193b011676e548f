/* crv-validate-rtsp-server-1.0: serves one file or URI as an RTSP stream
 * for tests, until the process is ended. */

#include <corvane/corvane.h>
#include <corvane/rtsp-server/rtsp-server.h>

#include <glib.h>

#include "crv-compat-cmdline.h"

/* This must remain a string literal without a percent sign, because the ready message joins it to
   its format string at compile time. With the default port that message ends in ":8554/test". */
#define MOUNT_POINT "/test"
#define CLEANUP_INTERVAL_SECONDS 2

/* Starts as a literal, and --port makes GLib replace the pointer with an allocated string. Since
   it may be either, it must not be passed to g_free(). */
static gchar *port = (gchar *) "8554";

static GOptionEntry entries[] = {
  { "port", 'p', 0, G_OPTION_ARG_STRING, &port, "Port to listen on (default: 8554)", "PORT" },
  { NULL }
};

/* Timer callback on the main loop. The pool reference obtained here is dropped on every run, and
   G_SOURCE_CONTINUE keeps the timer going, as any false return would remove it after the first
   pass. */
static gboolean
remove_expired_sessions (gpointer user_data)
{
  CrvRTSPServer *server = user_data;
  CrvRTSPSessionPool *pool = crv_rtsp_server_get_session_pool (server);

  crv_rtsp_session_pool_cleanup (pool);
  g_object_unref (pool);
  return G_SOURCE_CONTINUE;
}

/* The argument itself when it is a URI, else the URI of the file or folder
 * it names; NULL when it is neither. */
static gchar *
uri_of_argument (const gchar *argument)
{
  if (crv_uri_is_valid (argument))
    return g_strdup (argument);
  if (g_file_test (argument, G_FILE_TEST_EXISTS))
    return crv_filename_to_uri (argument, NULL);
  return NULL;
}

int
main (int argc, char **argv)
{
  gchar **words = crv_compat_get_command_line (argc, argv);
  GOptionContext *context;
  GError *error = NULL;
  GMainLoop *loop;
  CrvRTSPServer *server;
  CrvRTSPMountPoints *mounts;
  CrvRTSPMediaFactoryURI *factory;
  gchar *uri;

  context = g_option_context_new ("<uri> - CrvValidate RTSP server, URI");
  g_option_context_add_main_entries (context, entries, NULL);
  g_option_context_add_group (context, crv_init_get_option_group ());
  /* The strv variant removes the options it recognises from words and frees them. What remains is
     the program name at index 0 and the arguments after it, hence the minimum length of 2 below. */
  if (!g_option_context_parse_strv (context, &words, &error)) {
    g_printerr ("Error parsing options: %s\n", error->message);
    return -1;
  }
  if (g_strv_length (words) < 2) {
    g_printerr ("Please pass an URI or file as argument!\n");
    return -1;
  }

  /* The NULL context means GLib's default one. The cleanup timer is added to that same context, so
     it fires only while this loop runs. */
  loop = g_main_loop_new (NULL, FALSE);
  server = crv_rtsp_server_new ();
  g_object_set (server, "service", port, NULL);
  mounts = crv_rtsp_server_get_mount_points (server);
  factory = crv_rtsp_media_factory_uri_new ();

  uri = uri_of_argument (words[1]);
  if (uri == NULL) {
    g_printerr ("Unrecognised command line argument '%s'.\nPlease pass an URI or file as argument!\n", words[1]);
    return -1;
  }
  crv_rtsp_media_factory_uri_set_uri (factory, uri);
  /* The factory was given the URI just above, so the local string is released here, whichever
     branch of uri_of_argument() made it. */
  g_free (uri);
  crv_rtsp_mount_points_add_factory (mounts, MOUNT_POINT, CRV_RTSP_MEDIA_FACTORY (factory));
  g_object_unref (mounts);

  if (crv_rtsp_server_attach (server, NULL) == 0) {
    g_print ("failed to attach the server\n");
    return -1;
  }
  /* The timer gets the bare server pointer without a reference of its own. The reference in main()
     keeps the server alive for as long as the loop runs. */
  g_timeout_add_seconds (CLEANUP_INTERVAL_SECONDS, remove_expired_sessions, server);

  g_print ("stream ready at rtsp://127.0.0.1:%s" MOUNT_POINT "\n", port);
  g_main_loop_run (loop);

  g_main_loop_unref (loop);
  g_object_unref (server);
  g_option_context_free (context);
  g_strfreev (words);
  return 0;
}
