/* Rank text, type ancestry and implemented interfaces. */

#ifndef INSPECT_TYPES_H
#define INSPECT_TYPES_H

#include <glib-object.h>

/* "primary", or the nearest rank name with the distance ("primary + 1"). */
gchar *rank_to_text (gint rank);

/* The chain of types from the root ancestor down to type, one per line. */
void print_type_tree (GType type);

/* The interfaces type implements, under a heading; nothing when none. */
void print_interface_list (GType type);

#endif /* INSPECT_TYPES_H */
