/* Printing conventions shared by every listing and detail display. */

#ifndef INSPECT_OUTPUT_H
#define INSPECT_OUTPUT_H

#include <glib.h>
#include <libintl.h>

#define _(text) gettext (text)
#define N_(text) (text)

typedef enum {
  INSPECT_COLOUR_YELLOW,
  INSPECT_COLOUR_BRIGHT_BLUE,
  INSPECT_COLOUR_GREEN,
  INSPECT_COLOUR_CYAN,
  INSPECT_COLOUR_BRIGHT_MAGENTA,
  INSPECT_COLOUR_RED,
  INSPECT_COLOUR_RESET
} InspectColour;

typedef struct {
  gboolean colour;              /* colour sequences are printed */
  gboolean sort_by_name;        /* plugin and feature lists are sorted by name */
  gint indent;                  /* two-space steps before each indented line */
  gchar *line_prefix;           /* printed before the indentation, or NULL */
} InspectState;

extern InspectState inspect;

/* The SGR sequence of a colour, or "" when colour output is off. */
const gchar *inspect_colour (InspectColour colour);

/* Prints the line prefix, the indentation and the formatted message. */
void print_indented (const gchar *format, ...) G_GNUC_PRINTF (1, 2);

/* Raises (n > 0) or lowers (n < 0) the indentation level. */
void push_indent_n (gint n);

/* Sets the line prefix to "<name>: " in green, or clears it for NULL. */
void inspect_set_line_prefix (const gchar *name);

/* ", "-separated extensions of a type finder, each in the given colour. */
void print_extension_list (const gchar *const *extensions, const gchar *colour);

/* Plugin and feature lists in listing order: by name when sorting is on,
 * otherwise as the registry gave them. Both take and return the list. */
GList *inspect_sort_plugins (GList *plugins);
GList *inspect_sort_features (GList *features);

/* Colour arguments of the output formats, by their letter. Included last,
 * after every other header, since the names are short. */
#define Y inspect_colour (INSPECT_COLOUR_YELLOW)
#define B inspect_colour (INSPECT_COLOUR_BRIGHT_BLUE)
#define G inspect_colour (INSPECT_COLOUR_GREEN)
#define C inspect_colour (INSPECT_COLOUR_CYAN)
#define M inspect_colour (INSPECT_COLOUR_BRIGHT_MAGENTA)
#define E inspect_colour (INSPECT_COLOUR_RED)
#define R inspect_colour (INSPECT_COLOUR_RESET)

#endif /* INSPECT_OUTPUT_H */
