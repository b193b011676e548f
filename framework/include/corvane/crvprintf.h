/* Formatting of messages, with the conversions of the C library. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

/* A new text, or NULL when the format cannot be expanded. */
gchar *crv_info_strdup_vprintf (const gchar *format, va_list args) G_GNUC_PRINTF (1, 0);
gchar *crv_info_strdup_printf (const gchar *format, ...) G_GNUC_PRINTF (1, 2);

G_END_DECLS
