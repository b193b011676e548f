/* The caps printer and its field printer. */

#ifndef INSPECT_CAPS_H
#define INSPECT_CAPS_H

#include <corvane/corvane.h>

/* Each structure of caps on a line of its own, led by prefix and label,
 * followed by its fields; ANY and EMPTY caps on one line. */
void print_caps (const CrvCaps *caps, const gchar *prefix, const gchar *label);

/* One field of a structure under prefix (given as the user data); a walk
 * callback that always goes on. */
gboolean print_caps_field (const gchar *field, const GValue *value, gpointer prefix);

#endif /* INSPECT_CAPS_H */
