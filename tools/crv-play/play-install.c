/* Handing the missing plugins of an item to the system's installer. */
#include "crv-play.h"

#include <glib/gi18n-lib.h>

/* The text for an installer result, NULL for results without one, and
 * whether the registry is updated afterwards. */
static const gchar *
result_text (CrvInstallPluginsReturn ret, gboolean *installed)
{
  *installed = FALSE;
  /* Only full and partial success set installed; every other result leaves it FALSE, so the caller
     stops after printing the text, if there is one. */
  switch (ret) {
    case CRV_INSTALL_PLUGINS_SUCCESS:
      *installed = TRUE;
      return _("All missing plugins could be installed.");
    case CRV_INSTALL_PLUGINS_PARTIAL_SUCCESS:
      *installed = TRUE;
      return _("Some missing plugins could be installed.");
    case CRV_INSTALL_PLUGINS_NOT_FOUND:
      return _("The missing plugins could not be found in the available package repositories.");
    case CRV_INSTALL_PLUGINS_ERROR:
      return _("An error occurred during plugin installation.");
    case CRV_INSTALL_PLUGINS_USER_ABORT:
      return _("Plugin installation was cancelled by the user.");
    case CRV_INSTALL_PLUGINS_CRASHED:
    case CRV_INSTALL_PLUGINS_INVALID:
    case CRV_INSTALL_PLUGINS_INTERNAL_FAILURE:
      return _("Something went wrong when trying to invoke the missing plugin installer.");
    case CRV_INSTALL_PLUGINS_HELPER_MISSING:
      return _("This system does not have a missing plugin handler installed.");
    default:
      return NULL;
  }
}

/* The installer details of the messages, newest first, each once; the
 * messages are released. */
static gchar **
take_details (Player *play)
{
  /* No free function is set, because the strings move on to the returned vector, which the caller
     frees with g_strfreev. */
  GPtrArray *details = g_ptr_array_new ();

  while (play->missing_messages != NULL) {
    CrvMessage *msg = play->missing_messages->data;
    gchar *detail = crv_missing_plugin_message_get_installer_detail (msg);

    /* The array takes over a detail that is new to it; a repeated one is freed at once. Two
       messages with the same detail thus give one entry. */
    if (detail != NULL && !g_ptr_array_find_with_equal_func (details, detail, g_str_equal, NULL)) {
      CRV_CAT_INFO_OBJECT (play_debug, NULL, "Installing: %s", detail);
      g_ptr_array_add (details, detail);
    } else {
      g_free (detail);
    }
    /* Unlinking the head on each pass leaves the list NULL at the end, so another call for the
       same messages finds nothing to install. */
    play->missing_messages = g_list_delete_link (play->missing_messages, play->missing_messages);
    crv_message_unref (msg);
  }
  /* g_strfreev stops at this NULL. If no message had a detail, it is the sole entry. */
  g_ptr_array_add (details, NULL);
  return (gchar **) g_ptr_array_free (details, FALSE);
}

/* Returns TRUE only when something was installed and the registry was updated, which
   retry_after_install takes as its cue to play the item again. */
gboolean
play_install_missing_plugins (Player *play)
{
  CrvInstallPluginsReturn ret;
  const gchar *text;
  gboolean installed;
  gchar **details;

  if (play->missing_messages == NULL)
    return FALSE;
  /* The messages stay in the list here; play_clear_missing_messages drops them when the next item
     is opened. */
  if (!play_flags.missing_plugin_installation) {
    play_print (_("Missing plugin installation was disabled via command line options."));
    return FALSE;
  }

  details = take_details (play);
  ret = crv_install_plugins_sync ((const gchar *const *) details, NULL);
  g_strfreev (details);

  text = result_text (ret, &installed);
  if (text != NULL)
    crv_println ("%s", text);
  if (!installed)
    return FALSE;

  crv_println (_("Updating plugin registry for newly installed plugins.."));
  if (crv_update_registry ())
    return TRUE;
  crv_println (_("Error updating plugin registry."));
  return FALSE;
}
