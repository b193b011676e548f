#pragma once

#include <corvane/transcoder/transcoder.h>

/* The pipeline for the input and the output file; NULL when the elements
 * it needs are not installed. */
CrvElement *crv_transcoder_pipeline_make (const gchar *source_uri, const gchar *dest_path);
