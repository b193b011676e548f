/* The pipelines alive in the process, for tracers that look at all of
 * them (a snapshot dumps each one). */
#pragma once

#include <corvane/crvpipeline.h>

G_BEGIN_DECLS

/* Every pipeline made and still referenced, oldest first, each with a new
 * reference: free with g_list_free_full (list, crv_object_unref). */
GList *crv_live_pipelines_list (void);

G_END_DECLS
