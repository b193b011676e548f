/* The signals and action signals of an element, as C prototypes. */

#ifndef INSPECT_SIGNALS_H
#define INSPECT_SIGNALS_H

#include <corvane/corvane.h>

/* The element's signals, then its actions; a heading only for a kind it has. */
void print_signal_list (CrvElement *element);

/* The C type text of a signal type and the pointer mark that follows it. */
void signal_type_text (GType type, const gchar **text, const gchar **mark);

#endif /* INSPECT_SIGNALS_H */
