/* The snapshot tracer: while it runs, the process answers the dot viewer's
 * snapshot requests with a graph dump of every pipeline it holds. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

#define CRV_TYPE_SNAPSHOT_TRACER (crv_snapshot_tracer_get_type ())
GType crv_snapshot_tracer_get_type (void);

G_END_DECLS
