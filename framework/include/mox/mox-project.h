/* Projects: the asset a timeline is extracted from. Its id is a URI: a
 * project file, a "mox:" timeline description, or none (an empty
 * timeline with an audio and a video track). Extracting loads the timeline
 * at once and reports on the main loop: "loaded" (timeline), or
 * "error-loading" (timeline, error) for a file that cannot be read, and
 * "error-loading-asset" (error, id, extractable type) for each clip media
 * that cannot be used. The project also keeps the encoding profiles it was
 * rendered with. */
#pragma once

#include <mox/mox-asset.h>

G_BEGIN_DECLS

#define MOX_TYPE_PROJECT (mox_project_get_type ())
G_DECLARE_FINAL_TYPE (MOXProject, mox_project, MOX, PROJECT, MOXAsset)

MOXProject *mox_project_new (const gchar *uri);
/* The project's URI (a new text), or NULL for a project of nothing. */
gchar *mox_project_get_uri (MOXProject *project);
/* Loads the project into an existing timeline; FALSE with the error. */
gboolean mox_project_load (MOXProject *project, MOXTimeline *timeline, GError **error);
/* Writes the timeline as a project file, whole under a temporary name that
 * is then renamed; without overwrite an existing file is an error. */
gboolean mox_project_save (MOXProject *project, MOXTimeline *timeline, const gchar *uri,
    MOXAsset *formatter_asset, gboolean overwrite, GError **error);
/* The assets the project uses (new references) of that type or below. */
GList *mox_project_list_assets (MOXProject *project, GType filter);
gboolean mox_project_add_asset (MOXProject *project, MOXAsset *asset);
/* The profiles the project renders with, in order (owned by the project);
 * project files keep them. */
const GList *mox_project_list_encoding_profiles (MOXProject *project);
/* Keeps a reference; a profile of the same name (or, unnamed, another
 * unnamed one) is replaced where it stands. */
gboolean mox_project_add_encoding_profile (MOXProject *project, CrvEncodingProfile *profile);

G_END_DECLS
