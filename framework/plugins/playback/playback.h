/* The "playback" plugin: elements that build decoding chains by caps, the
 * playback elements over them and the sinks they name. */
#pragma once

#include <corvane/corvane.h>
#include <corvane/audio/audio.h>

G_BEGIN_DECLS

#define CRV_TYPE_MEDIA_DECODER (crv_media_decoder_get_type ())
G_DECLARE_FINAL_TYPE (CrvMediaDecoder, crv_media_decoder, CRV, MEDIA_DECODER, CrvBin)

/* The flags of the playback elements' "flags" property. */
typedef enum {
  CRV_PLAY_FLAG_VIDEO = 1 << 0,
  CRV_PLAY_FLAG_AUDIO = 1 << 1,
  CRV_PLAY_FLAG_TEXT = 1 << 2,
  CRV_PLAY_FLAG_VIS = 1 << 3,
  CRV_PLAY_FLAG_SOFT_VOLUME = 1 << 4,
  CRV_PLAY_FLAG_NATIVE_AUDIO = 1 << 5,
  CRV_PLAY_FLAG_NATIVE_VIDEO = 1 << 6,
  CRV_PLAY_FLAG_DOWNLOAD = 1 << 7,
  CRV_PLAY_FLAG_BUFFERING = 1 << 8,
  CRV_PLAY_FLAG_DEINTERLACE = 1 << 9,
  CRV_PLAY_FLAG_SOFT_COLORBALANCE = 1 << 10,
  CRV_PLAY_FLAG_FORCE_FILTERS = 1 << 11,
  CRV_PLAY_FLAG_FORCE_SW_DECODERS = 1 << 12
} CrvPlayFlags;

GType crv_play_flags_get_type (void);
#define CRV_TYPE_PLAY_FLAGS (crv_play_flags_get_type ())

/* The common base of playbin3 and playbin. */
#define CRV_TYPE_PLAY_BIN_BASE (crv_play_bin_base_get_type ())
G_DECLARE_DERIVABLE_TYPE (CrvPlayBinBase, crv_play_bin_base, CRV, PLAY_BIN_BASE, CrvPipeline)
struct _CrvPlayBinBaseClass {
  CrvPipelineClass parent_class;
  /* Whether the element announces its streams (collection, selection). */
  gboolean announces_streams;
};

/* With instant URI changes a new "uri" replaces the playing item at once. */
void crv_play_bin_base_set_instant_uri (CrvPlayBinBase *self, gboolean instant);
gboolean crv_play_bin_base_get_instant_uri (CrvPlayBinBase *self);
/* The item's streams of a type, as its demuxer announced them. */
gint crv_play_bin_base_count_streams (CrvPlayBinBase *self, CrvStreamType type);
/* The index among them of the stream an output plays, -1 when none. */
gint crv_play_bin_base_current_stream (CrvPlayBinBase *self, CrvStreamType type);
/* The output of the type plays the n-th of them from where playback is;
 * -1 plays none. */
void crv_play_bin_base_select_track (CrvPlayBinBase *self, CrvStreamType type, gint n);
/* The n-th one's tags (a new reference), NULL when there is none. */
CrvTagList *crv_play_bin_base_stream_tags (CrvPlayBinBase *self, CrvStreamType type, gint n);

GType crv_play_bin3_get_type (void);
GType crv_play_bin2_get_type (void);

/* Sits between a decoded stream and its sink: at the stream's end it asks
 * the playback element whether another item follows, and gives the next
 * item's segment a base so that running time goes on. */
#define CRV_TYPE_PLAY_STREAM_SWITCH (crv_play_stream_switch_get_type ())
G_DECLARE_FINAL_TYPE (CrvPlayStreamSwitch, crv_play_stream_switch, CRV, PLAY_STREAM_SWITCH, CrvElement)
/* Called from the streaming thread at the stream's EOS, no lock held; TRUE
 * keeps the EOS back because another item follows. */
typedef gboolean (*CrvPlayStreamEndFunc) (CrvPlayStreamSwitch *sw, gpointer user_data);
CrvPlayStreamSwitch *crv_play_stream_switch_new (const gchar *name, CrvPlayStreamEndFunc on_end,
    gpointer user_data);
/* The running time at which the last buffer ended. */
CrvClockTime crv_play_stream_switch_get_end_running_time (CrvPlayStreamSwitch *sw);
/* From the next buffer on the stream plays at this rate, without a flush. */
void crv_play_stream_switch_set_rate (CrvPlayStreamSwitch *sw, gdouble rate);
/* The next segment starts at this running time. */
void crv_play_stream_switch_set_next_base (CrvPlayStreamSwitch *sw, CrvClockTime base);
/* Ends the output when no stream of the item reaches it: a held end
 * passes after all, and an output that never had a stream starts and ends
 * one, so that its sink prerolls and counts as ended. */
void crv_play_stream_switch_end (CrvPlayStreamSwitch *sw);

/* The sinks, registered from a table. */
gboolean crv_play_sinks_register (CrvPlugin *plugin);

G_END_DECLS
