/* mox-1.0: the editing library. Include this header only. */
#pragma once

#include <mox/mox-enums.h>
#include <mox/mox-timeline.h>
#include <mox/mox-asset.h>
#include <mox/mox-project.h>
#include <mox/mox-pipeline.h>
#include <mox/mox-command-line-formatter.h>
#include <mox/mox-validate.h>

G_BEGIN_DECLS

/* Idempotent; also makes sure the core runs. FALSE when the core cannot. */
gboolean mox_init (void);
gboolean mox_init_check (int *argc, char ***argv, GError **error);
/* Safe when nothing started; drops the asset cache. */
void mox_deinit (void);
gboolean mox_is_initialized (void);
/* The group "mox" (--help-mox): --mox-sample-paths, --mox-sample-path-recurse. */
GOptionGroup *mox_init_get_option_group (void);

G_END_DECLS
