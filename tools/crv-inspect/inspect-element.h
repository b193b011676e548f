/* Every detail of one element factory and of an element created from it. */

#ifndef INSPECT_ELEMENT_H
#define INSPECT_ELEMENT_H

#include <corvane/corvane.h>

/* 0, or -1 when the factory does not load or yields no element. With names,
 * every line is led by the factory's name. */
gint show_element_details (CrvElementFactory *factory, gboolean with_names);

#endif /* INSPECT_ELEMENT_H */
