/* Message formatting for the programs' printers. */
#include "corvane/crvprintf.h"

#include <glib/gprintf.h>

/* Formats a message into newly allocated text that the caller frees; a NULL format or failed
   formatting gives NULL. The variadic form wraps the va_list one. */
gchar *
crv_info_strdup_vprintf (const gchar *format, va_list args)
{
  g_return_val_if_fail (format != NULL, NULL);
  gchar *text = NULL;
  if (g_vasprintf (&text, format, args) < 0) {
    g_free (text);
    return NULL;
  }
  return text;
}

gchar *
crv_info_strdup_printf (const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  gchar *text = crv_info_strdup_vprintf (format, args);
  va_end (args);
  return text;
}
