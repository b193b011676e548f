/* The transcoder library crvtranscoder-1.0: decodes one URI and encodes it
 * with an encoding profile into a test-media file at another URI. */
#pragma once

#include <corvane/corvane.h>
#include <corvane/pbutils/pbutils.h>

G_BEGIN_DECLS

#define CRV_TRANSCODER_ERROR (crv_transcoder_error_quark ())
typedef enum {
  CRV_TRANSCODER_ERROR_PROFILE,    /* the profile text names no profile */
  CRV_TRANSCODER_ERROR_URI,        /* an output that is no local file, or is the input */
  CRV_TRANSCODER_ERROR_STOPPED,    /* asked to stop before the end */
  CRV_TRANSCODER_ERROR_FAILED,
} CrvTranscoderError;
GQuark crv_transcoder_error_quark (void);

/* The pipeline: a decoder for the input and a muxer writing the output;
 * property "profile" (the CrvEncodingProfile in use) and
 * "avoid-reencoding" (coded streams the profile takes are copied). */
#define CRV_TYPE_TRANSCODER_PIPELINE (crv_transcoder_pipeline_get_type ())
G_DECLARE_FINAL_TYPE (CrvTranscoderPipeline, crv_transcoder_pipeline, CRV, TRANSCODER_PIPELINE, CrvPipeline)

#define CRV_TYPE_TRANSCODER (crv_transcoder_get_type ())
G_DECLARE_FINAL_TYPE (CrvTranscoder, crv_transcoder, CRV, TRANSCODER, GObject)

/* Never NULL: what is wrong with the arguments is the error of run. */
CrvTranscoder *crv_transcoder_new (const gchar *source_uri, const gchar *dest_uri, const gchar *encoding_profile);
void crv_transcoder_set_avoid_reencoding (CrvTranscoder *transcoder, gboolean avoid_reencoding);
gboolean crv_transcoder_get_avoid_reencoding (CrvTranscoder *transcoder);
/* A new reference. */
CrvElement *crv_transcoder_get_pipeline (CrvTranscoder *transcoder);
/* Transcodes to the end on a main loop of its own on the default context;
 * FALSE with the error when it could not. */
gboolean crv_transcoder_run (CrvTranscoder *transcoder, GError **error);

G_END_DECLS
