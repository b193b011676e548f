/* MOXPipeline: plays a timeline. In preview mode each track's stream goes
 * to a synced preview sink of its kind (autoaudiosink, autovideosink
 * unless others are given); an empty timeline ends at once. */
#pragma once

#include <mox/mox-timeline.h>
#include <corvane/pbutils/encoding-profile.h>

G_BEGIN_DECLS

#define MOX_TYPE_PIPELINE (mox_pipeline_get_type ())
G_DECLARE_FINAL_TYPE (MOXPipeline, mox_pipeline, MOX, PIPELINE, CrvPipeline)

MOXPipeline *mox_pipeline_new (void);
/* Once; the timeline is then the read-only property "timeline". */
gboolean mox_pipeline_set_timeline (MOXPipeline *pipeline, MOXTimeline *timeline);
gboolean mox_pipeline_set_mode (MOXPipeline *pipeline, MOXPipelineFlags mode);
MOXPipelineFlags mox_pipeline_get_mode (MOXPipeline *pipeline);
/* Where and how the render modes write; the profile is referenced.
 * Refused while rendering. */
gboolean mox_pipeline_set_render_settings (MOXPipeline *pipeline, const gchar *output_uri,
                                           CrvEncodingProfile *profile);
/* Take a floating sink; used by the tracks of that kind from now on. */
void mox_pipeline_preview_set_video_sink (MOXPipeline *pipeline, CrvElement *sink);
void mox_pipeline_preview_set_audio_sink (MOXPipeline *pipeline, CrvElement *sink);
/* New references, or NULL. */
CrvElement *mox_pipeline_preview_get_video_sink (MOXPipeline *pipeline);
CrvElement *mox_pipeline_preview_get_audio_sink (MOXPipeline *pipeline);

G_END_DECLS
