/* The crv-launch-1.0 pipeline element that uses a device. */
#pragma once

#include <corvane/corvane.h>

CRV_DEBUG_CATEGORY_EXTERN (device_monitor_debug);

/* The factory name and every property that differs from its default, each
 * value quoted for the user's shell where needed; NULL without an element. */
gchar *launch_line_for_device (CrvDevice *device);
/* text as one literal word of the shell the environment names (cmd.exe
 * through PROMPT, PowerShell through PSModulePath, else a POSIX shell). */
gchar *launch_line_quote (const gchar *text);
