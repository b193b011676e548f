/* What fixed audio caps tell about a stream: its sample format, layout,
 * rate and channels. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

typedef enum {
  CRV_AUDIO_FORMAT_UNKNOWN = 0,
  CRV_AUDIO_FORMAT_ENCODED,
  CRV_AUDIO_FORMAT_S8,
  CRV_AUDIO_FORMAT_U8,
  CRV_AUDIO_FORMAT_S16LE,
  CRV_AUDIO_FORMAT_S16BE,
  CRV_AUDIO_FORMAT_U16LE,
  CRV_AUDIO_FORMAT_U16BE,
  CRV_AUDIO_FORMAT_S24LE,
  CRV_AUDIO_FORMAT_S24BE,
  CRV_AUDIO_FORMAT_S32LE,
  CRV_AUDIO_FORMAT_S32BE,
  CRV_AUDIO_FORMAT_F32LE,
  CRV_AUDIO_FORMAT_F32BE,
  CRV_AUDIO_FORMAT_F64LE,
  CRV_AUDIO_FORMAT_F64BE
} CrvAudioFormat;

/* UNKNOWN for a name that is no raw sample format. */
CrvAudioFormat crv_audio_format_from_string (const gchar *format);
/* The caps name of a raw format; NULL for UNKNOWN and ENCODED. */
const gchar *crv_audio_format_to_string (CrvAudioFormat format);

typedef enum {
  CRV_AUDIO_LAYOUT_INTERLEAVED = 0,
  CRV_AUDIO_LAYOUT_NON_INTERLEAVED
} CrvAudioLayout;

typedef struct {
  CrvAudioFormat format;
  CrvAudioLayout layout;
  gint rate;
  gint channels;
  gint bpf; /* bytes of one frame of every channel; 0 unless the raw format is known */
} CrvAudioInfo;

#define CRV_AUDIO_INFO_FORMAT(info) ((info)->format)
#define CRV_AUDIO_INFO_LAYOUT(info) ((info)->layout)
#define CRV_AUDIO_INFO_RATE(info) ((info)->rate)
#define CRV_AUDIO_INFO_CHANNELS(info) ((info)->channels)
#define CRV_AUDIO_INFO_BPF(info) ((info)->bpf)

/* No format, interleaved, no rate, no channels. */
void crv_audio_info_init (CrvAudioInfo *info);
/* Reads fixed caps of an "audio/" media type with a positive "rate" and
 * "channels" (at most 64). Raw audio ("audio/x-raw") names its "format" or
 * leaves it UNKNOWN, and its "layout" ("interleaved" unless given); other
 * media types are ENCODED. FALSE, and info untouched, for caps that are not
 * fixed, of another media type, lack the rate or channels, or name an
 * unknown raw format or layout. */
gboolean crv_audio_info_from_caps (CrvAudioInfo *info, const CrvCaps *caps);

G_END_DECLS
