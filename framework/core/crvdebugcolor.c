/* The colour mode of console text and the ANSI sequences of colour codes. */
#include <corvane/corvane.h>
#include <string.h>

/* Decides whether console text is coloured and builds the escape sequence for a colour code. The
   environment is read when a mode is first needed and the answer is cached; the setter writes the
   same variable. A no from crv_debug_is_colored overrides both. */
#define COLOR_MODE_UNSET (-1)

static gint color_mode = COLOR_MODE_UNSET; /* atomic */

static CrvDebugColorMode
mode_from_environment (void)
{
  const gchar *text = g_getenv ("CRV_DEBUG_COLOR_MODE");
  if (text == NULL)
    return CRV_DEBUG_COLOR_MODE_ON;
  if (g_ascii_strcasecmp (text, "off") == 0 || g_ascii_strcasecmp (text, "disable") == 0)
    return CRV_DEBUG_COLOR_MODE_OFF;
  if (g_ascii_strcasecmp (text, "unix") == 0 || g_ascii_strcasecmp (text, "ansi") == 0)
    return CRV_DEBUG_COLOR_MODE_UNIX;
  return CRV_DEBUG_COLOR_MODE_ON;
}

CrvDebugColorMode
crv_debug_get_color_mode (void)
{
  if (!crv_debug_is_colored ())
    return CRV_DEBUG_COLOR_MODE_OFF;
  gint mode = g_atomic_int_get (&color_mode);
  /* Threads may race here without a lock, since each would derive its value from the same
     variable. */
  if (mode == COLOR_MODE_UNSET) {
    mode = mode_from_environment ();
    g_atomic_int_set (&color_mode, mode);
  }
  return (CrvDebugColorMode) mode;
}

void
crv_debug_set_color_mode (CrvDebugColorMode mode)
{
  g_atomic_int_set (&color_mode, mode);
}

gchar *
crv_debug_construct_term_color (guint colorinfo)
{
  GString *text = g_string_new ("\033[00");
  if (colorinfo & CRV_DEBUG_BOLD)
    g_string_append (text, ";01");
  if (colorinfo & CRV_DEBUG_UNDERLINE)
    g_string_append (text, ";04");
  /* A field of 1 adds ";31"; zero adds nothing and keeps the default colour. */
  if (colorinfo & CRV_DEBUG_FG_MASK)
    g_string_append_printf (text, ";3%u", colorinfo & CRV_DEBUG_FG_MASK);
  if (colorinfo & CRV_DEBUG_BG_MASK)
    g_string_append_printf (text, ";4%u", (colorinfo & CRV_DEBUG_BG_MASK) >> 4);
  g_string_append_c (text, 'm');
  return g_string_free (text, FALSE);
}
