/* Small helpers of the programs. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

/* Sets the property named name of object from its text form (as the
 * launch syntax reads property values); FALSE, with a warning in the debug
 * log, when there is no such writable property or the text does not read. */
gboolean crv_util_set_object_arg (GObject *object, const gchar *name, const gchar *value);

G_END_DECLS
