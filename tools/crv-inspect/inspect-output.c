/*
 * Holds the display settings and the printing helpers that the listings and detail displays share.
 * The colour letters among a format's arguments call inspect_colour, so switching colour off
 * empties the sequences without touching the formats. Indentation and line prefix live in one
 * global state: whoever raises or sets them must undo it, or later lines come out shifted or under
 * a stale name.
 */
#include <corvane/corvane.h>
#include <string.h>

#include "inspect-output.h"

InspectState inspect = {
  .colour = TRUE,
  .sort_by_name = TRUE,
  .indent = 0,
  .line_prefix = NULL,
};

static const gchar *const colour_sequences[] = {
  [INSPECT_COLOUR_YELLOW] = "\033[33m",
  [INSPECT_COLOUR_BRIGHT_BLUE] = "\033[94m",
  [INSPECT_COLOUR_GREEN] = "\033[32m",
  [INSPECT_COLOUR_CYAN] = "\033[36m",
  [INSPECT_COLOUR_BRIGHT_MAGENTA] = "\033[95m",
  [INSPECT_COLOUR_RED] = "\033[31m",
  [INSPECT_COLOUR_RESET] = "\033[0m",
};

const gchar *
inspect_colour (InspectColour colour)
{
  return inspect.colour ? colour_sequences[colour] : "";
}

void
print_indented (const gchar *format, ...)
{
  va_list args;
  gchar *message;

  if (inspect.line_prefix != NULL)
    g_print ("%s", inspect.line_prefix);
  for (gint i = 0; i < inspect.indent; i++)
    g_print ("  ");

  va_start (args, format);
  message = crv_info_strdup_vprintf (format, args);
  va_end (args);
  if (message == NULL)
    return;
  g_print ("%s", message);
  g_free (message);
}

void
push_indent_n (gint n)
{
  gint indent = inspect.indent;

  /* Lowering is refused at level zero. Rises and drops must come in equal pairs, such as 11 and
     -11. */
  g_return_if_fail (n > 0 || indent > 0);
  inspect.indent = indent + n;
}

void
inspect_set_line_prefix (const gchar *name)
{
  /* The old prefix is freed first, so names can be set one after another without a leak. */
  g_clear_pointer (&inspect.line_prefix, g_free);
  if (name != NULL)
    inspect.line_prefix = g_strdup_printf ("%s%s%s: ", G, name, R);
}

void
print_extension_list (const gchar *const *extensions, const gchar *colour)
{
  for (guint i = 0; extensions[i] != NULL; i++)
    g_print ("%s%s%s%s", i > 0 ? ", " : "", colour, extensions[i], R);
}

static gint
compare_plugin_names (gconstpointer a, gconstpointer b)
{
  return strcmp (crv_plugin_get_name ((CrvPlugin *) a), crv_plugin_get_name ((CrvPlugin *) b));
}

static gint
compare_feature_names (gconstpointer a, gconstpointer b)
{
  return strcmp (CRV_OBJECT_NAME (a), CRV_OBJECT_NAME (b));
}

GList *
inspect_sort_plugins (GList *plugins)
{
  /* Sorting may change the head of the list, so callers must go on with the returned pointer. */
  return inspect.sort_by_name ? g_list_sort (plugins, compare_plugin_names) : plugins;
}

GList *
inspect_sort_features (GList *features)
{
  return inspect.sort_by_name ? g_list_sort (features, compare_feature_names) : features;
}
