/* The installer helper gets each detail as one argument (no shell), so a
 * detail cannot change what runs; its exit status is the result. */
#include <corvane/pbutils/install-plugins.h>

#include <string.h>
#include <sys/wait.h>

/* Runs the helper program named by an environment variable to install plugins, and turns the way
   it ended into a return code. crv_install_plugins_sync checks the details, looks up the helper,
   spawns it and blocks until it ends; crv_install_plugins_return_get_name gives the text for a
   code. Nothing is kept between calls: the environment is read each time, and the context is
   accepted but not used. */
struct _CrvInstallPluginsContext {
  gint unused;
};

static const gchar *const detail_kinds[] = { "element-", "decoder-", "encoder-", "urisource-", "urisink-" };

CrvInstallPluginsContext *
crv_install_plugins_context_new (void)
{
  return g_new0 (CrvInstallPluginsContext, 1);
}

void
crv_install_plugins_context_free (CrvInstallPluginsContext *ctx)
{
  g_free (ctx);
}

static const gchar *
helper_program (void)
{
  const gchar *helper = g_getenv (CRV_INSTALL_PLUGINS_HELPER_VARIABLE);
  return helper && *helper ? helper : NULL;
}

gboolean
crv_install_plugins_supported (void)
{
  return helper_program () != NULL;
}

static gboolean
detail_is_valid (const gchar *detail)
{
  /* A detail needs a listed prefix and at least one character after it: "element-foo" passes,
     "element-" ends right after its prefix and fails, and "plugin-foo" matches no prefix. */
  for (guint i = 0; i < G_N_ELEMENTS (detail_kinds); i++)
    if (g_str_has_prefix (detail, detail_kinds[i]) && detail[strlen (detail_kinds[i])] != '\0')
      return TRUE;
  return FALSE;
}

CrvInstallPluginsReturn
crv_install_plugins_sync (const gchar *const *details, CrvInstallPluginsContext *ctx)
{
  (void) ctx;
  if (details == NULL || details[0] == NULL)
    return CRV_INSTALL_PLUGINS_INVALID;
  /* The whole list is checked before the helper is looked up, so one bad entry stops the run and
     gives INVALID even when no helper is set. */
  for (guint i = 0; details[i]; i++)
    if (!detail_is_valid (details[i]))
      return CRV_INSTALL_PLUGINS_INVALID;

  const gchar *helper = helper_program ();
  if (helper == NULL)
    return CRV_INSTALL_PLUGINS_HELPER_MISSING;

  /* The array has no free function: it borrows the strings, and its unref releases just the
     pointer list. The closing NULL ends the argument vector. */
  GPtrArray *argv = g_ptr_array_new ();
  g_ptr_array_add (argv, (gpointer) helper);
  for (guint i = 0; details[i]; i++)
    g_ptr_array_add (argv, (gpointer) details[i]);
  g_ptr_array_add (argv, NULL);

  GError *error = NULL;
  gint wait_status = 0;
  /* Without G_SPAWN_CHILD_INHERITS_STDIN the helper reads /dev/null; its
   * output goes where ours goes. */
  gboolean spawned = g_spawn_sync (NULL, (gchar **) argv->pdata, NULL, G_SPAWN_DEFAULT, NULL, NULL, NULL, NULL,
      &wait_status, &error);
  g_ptr_array_unref (argv);
  if (!spawned) {
    gboolean absent = g_error_matches (error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT)
        || g_error_matches (error, G_SPAWN_ERROR, G_SPAWN_ERROR_ACCES);
    g_debug ("Could not run the plugin installer %s: %s", helper, error->message);
    g_error_free (error);
    return absent ? CRV_INSTALL_PLUGINS_HELPER_MISSING : CRV_INSTALL_PLUGINS_INTERNAL_FAILURE;
  }
  if (WIFSIGNALED (wait_status))
    return CRV_INSTALL_PLUGINS_CRASHED;
  if (!WIFEXITED (wait_status))
    return CRV_INSTALL_PLUGINS_INTERNAL_FAILURE;
  /* The status is passed on as it is; one without a named constant comes back unchanged and gets
     the name "(UNKNOWN)". */
  return (CrvInstallPluginsReturn) WEXITSTATUS (wait_status);
}

const gchar *
crv_install_plugins_return_get_name (CrvInstallPluginsReturn ret)
{
  switch (ret) {
    case CRV_INSTALL_PLUGINS_SUCCESS: return "success";
    case CRV_INSTALL_PLUGINS_NOT_FOUND: return "not-found";
    case CRV_INSTALL_PLUGINS_ERROR: return "install-error";
    case CRV_INSTALL_PLUGINS_PARTIAL_SUCCESS: return "partial-success";
    case CRV_INSTALL_PLUGINS_USER_ABORT: return "user-abort";
    case CRV_INSTALL_PLUGINS_CRASHED: return "installer-exit-unclean";
    case CRV_INSTALL_PLUGINS_INVALID: return "invalid";
    case CRV_INSTALL_PLUGINS_STARTED_OK: return "started-ok";
    case CRV_INSTALL_PLUGINS_INTERNAL_FAILURE: return "internal-failure";
    case CRV_INSTALL_PLUGINS_HELPER_MISSING: return "helper-missing";
    case CRV_INSTALL_PLUGINS_INSTALL_IN_PROGRESS: return "install-in-progress";
    default: return "(UNKNOWN)";
  }
}
