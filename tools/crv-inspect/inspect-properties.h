/* The property printer, for objects and for bare classes. */

#ifndef INSPECT_PROPERTIES_H
#define INSPECT_PROPERTIES_H

#include <glib-object.h>

/* Every property of klass, sorted by name, under heading. With an object the
 * readable values are read from it; otherwise the defaults are shown. */
void print_object_properties_info (GObject *object, GObjectClass *klass, const gchar *heading);

/* The nick of the entry equal to value, else the nicks of the entries whose
 * bits make up value joined with "+", else "(none)". */
gchar *flags_value_to_text (GFlagsClass *klass, guint value);

#endif /* INSPECT_PROPERTIES_H */
