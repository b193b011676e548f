/* The editing library's action types for validation scenarios. */
#pragma once

#include <glib.h>

G_BEGIN_DECLS

/* Registers add-layer, remove-layer, add-clip, remove-clip, commit and
 * serialize-project with the validation library (starting it when it has
 * not started). Needs the core running, not mox_init; calling it again
 * registers them again. */
gboolean mox_validate_register_action_types (void);

G_END_DECLS
