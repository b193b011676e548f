/* Installing missing plugins through the helper program named by the
 * environment variable CRV_INSTALL_PLUGINS_HELPER. */
#pragma once

#include <glib.h>

G_BEGIN_DECLS

#define CRV_INSTALL_PLUGINS_HELPER_VARIABLE "CRV_INSTALL_PLUGINS_HELPER"

typedef enum {
  CRV_INSTALL_PLUGINS_SUCCESS = 0,
  CRV_INSTALL_PLUGINS_NOT_FOUND = 1,
  CRV_INSTALL_PLUGINS_ERROR = 2,
  CRV_INSTALL_PLUGINS_PARTIAL_SUCCESS = 3,
  CRV_INSTALL_PLUGINS_USER_ABORT = 4,
  CRV_INSTALL_PLUGINS_CRASHED = 100,
  CRV_INSTALL_PLUGINS_INVALID = 101,
  CRV_INSTALL_PLUGINS_STARTED_OK = 200,
  CRV_INSTALL_PLUGINS_INTERNAL_FAILURE = 201,
  CRV_INSTALL_PLUGINS_HELPER_MISSING = 202,
  CRV_INSTALL_PLUGINS_INSTALL_IN_PROGRESS = 203
} CrvInstallPluginsReturn;

typedef struct _CrvInstallPluginsContext CrvInstallPluginsContext;

CrvInstallPluginsContext *crv_install_plugins_context_new (void);
void crv_install_plugins_context_free (CrvInstallPluginsContext *ctx);

/* TRUE when a helper is configured. */
gboolean crv_install_plugins_supported (void);
/* Runs the helper with the details as its arguments, standard input from
 * /dev/null, and waits for it; see framework/README.md for the results. */
CrvInstallPluginsReturn crv_install_plugins_sync (const gchar *const *details, CrvInstallPluginsContext *ctx);
const gchar *crv_install_plugins_return_get_name (CrvInstallPluginsReturn ret);

G_END_DECLS
