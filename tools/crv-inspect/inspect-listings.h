/* The listings that need no name. */

#ifndef INSPECT_LISTINGS_H
#define INSPECT_LISTINGS_H

#include <glib.h>

/* Every feature of every plugin, or the full details of every element with
 * print_all; class_filter keeps elements whose class holds every part of a
 * "/"-separated list. Ends with the totals. */
void list_all_features (gboolean print_all, const gchar *class_filter);

/* The plugin files that failed to load. */
void list_blacklist (void);

/* Every URI handler element with its direction, rank and protocols. */
void list_uri_handlers (void);

#endif /* INSPECT_LISTINGS_H */
