/* CrvDiscoverer: what a URI holds (streams with their caps and details,
 * tags, TOC, duration, seekability, liveness), found by taking its
 * decoding road to PAUSED; one URI at a time, synchronously or queued on
 * a thread with the results signalled on the main context of start. */
#pragma once

#include <corvane/corvane.h>

/* Declares the objects that report on a medium and the calls that produce them. A caller makes a
   discoverer with a timeout, then either asks for one URI and gets its info back directly, or
   starts the discoverer, queues URIs and receives the results through signals. The info carries
   the overall result and leads to the stream infos, whose common details are read through the base
   type and whose media details need a cast to the container, audio, video or subtitle type.
   Ownership differs between getters, so each returned pointer has to be handled by its own rule. */
G_BEGIN_DECLS

typedef struct _CrvDiscovererStreamInfo CrvDiscovererStreamInfo;
typedef struct _CrvDiscovererContainerInfo CrvDiscovererContainerInfo;
typedef struct _CrvDiscovererAudioInfo CrvDiscovererAudioInfo;
typedef struct _CrvDiscovererVideoInfo CrvDiscovererVideoInfo;
typedef struct _CrvDiscovererSubtitleInfo CrvDiscovererSubtitleInfo;
typedef struct _CrvDiscovererInfo CrvDiscovererInfo;
typedef struct _CrvDiscoverer CrvDiscoverer;

#define CRV_TYPE_DISCOVERER_STREAM_INFO (crv_discoverer_stream_info_get_type ())
/* The cast changes only the pointer's type and, on a mismatch, at most logs a warning and still
   returns the pointer. Test a stream with the matching IS macro before casting it to a media type;
   that test is false for NULL. */
#define CRV_DISCOVERER_STREAM_INFO(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DISCOVERER_STREAM_INFO, CrvDiscovererStreamInfo))
#define CRV_IS_DISCOVERER_STREAM_INFO(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DISCOVERER_STREAM_INFO))
#define CRV_TYPE_DISCOVERER_CONTAINER_INFO (crv_discoverer_container_info_get_type ())
#define CRV_DISCOVERER_CONTAINER_INFO(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DISCOVERER_CONTAINER_INFO, CrvDiscovererContainerInfo))
#define CRV_IS_DISCOVERER_CONTAINER_INFO(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DISCOVERER_CONTAINER_INFO))
#define CRV_TYPE_DISCOVERER_AUDIO_INFO (crv_discoverer_audio_info_get_type ())
#define CRV_DISCOVERER_AUDIO_INFO(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DISCOVERER_AUDIO_INFO, CrvDiscovererAudioInfo))
#define CRV_IS_DISCOVERER_AUDIO_INFO(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DISCOVERER_AUDIO_INFO))
#define CRV_TYPE_DISCOVERER_VIDEO_INFO (crv_discoverer_video_info_get_type ())
#define CRV_DISCOVERER_VIDEO_INFO(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DISCOVERER_VIDEO_INFO, CrvDiscovererVideoInfo))
#define CRV_IS_DISCOVERER_VIDEO_INFO(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DISCOVERER_VIDEO_INFO))
#define CRV_TYPE_DISCOVERER_SUBTITLE_INFO (crv_discoverer_subtitle_info_get_type ())
#define CRV_DISCOVERER_SUBTITLE_INFO(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DISCOVERER_SUBTITLE_INFO, CrvDiscovererSubtitleInfo))
#define CRV_IS_DISCOVERER_SUBTITLE_INFO(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DISCOVERER_SUBTITLE_INFO))
#define CRV_TYPE_DISCOVERER_INFO (crv_discoverer_info_get_type ())
#define CRV_DISCOVERER_INFO(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DISCOVERER_INFO, CrvDiscovererInfo))
#define CRV_IS_DISCOVERER_INFO(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DISCOVERER_INFO))
#define CRV_TYPE_DISCOVERER (crv_discoverer_get_type ())
#define CRV_DISCOVERER(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DISCOVERER, CrvDiscoverer))
#define CRV_IS_DISCOVERER(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DISCOVERER))

/* Success is the zero value, so compare with CRV_DISCOVERER_OK; used as a condition, the result
   would be true for every failure. */
typedef enum {
  CRV_DISCOVERER_OK = 0,
  CRV_DISCOVERER_URI_INVALID = 1,
  CRV_DISCOVERER_ERROR = 2,
  CRV_DISCOVERER_TIMEOUT = 3,
  CRV_DISCOVERER_BUSY = 4,
  CRV_DISCOVERER_MISSING_PLUGINS = 5
} CrvDiscovererResult;

GType crv_discoverer_stream_info_get_type (void);
GType crv_discoverer_container_info_get_type (void);
GType crv_discoverer_audio_info_get_type (void);
GType crv_discoverer_video_info_get_type (void);
GType crv_discoverer_subtitle_info_get_type (void);
GType crv_discoverer_info_get_type (void);
GType crv_discoverer_get_type (void);

/* These macros work on the audio, video, subtitle and container infos too, since the reference
   count belongs to GObject; the result is typed as the base, so a caller that needs the media type
   casts again. */
#define crv_discoverer_stream_info_ref(info) ((CrvDiscovererStreamInfo *) g_object_ref (info))
#define crv_discoverer_stream_info_unref(info) g_object_unref (info)
#define crv_discoverer_info_ref(info) ((CrvDiscovererInfo *) g_object_ref (info))
#define crv_discoverer_info_unref(info) g_object_unref (info)

/* Borrowed unless "new" is said. */
CrvDiscovererStreamInfo *crv_discoverer_stream_info_get_previous (CrvDiscovererStreamInfo *info); /* new */
/* When walking a chain, fetch the next info first and then release the current one, because each
   step hands over a reference of its own. */
CrvDiscovererStreamInfo *crv_discoverer_stream_info_get_next (CrvDiscovererStreamInfo *info);     /* new */
CrvCaps *crv_discoverer_stream_info_get_caps (CrvDiscovererStreamInfo *info);                     /* new */
/* The tags, TOC, id and misc structure stay with the info: do not free them, and copy or reference
   whatever must outlive it. */
const CrvTagList *crv_discoverer_stream_info_get_tags (CrvDiscovererStreamInfo *info);
const CrvToc *crv_discoverer_stream_info_get_toc (CrvDiscovererStreamInfo *info);
const gchar *crv_discoverer_stream_info_get_stream_id (CrvDiscovererStreamInfo *info);
const CrvStructure *crv_discoverer_stream_info_get_misc (CrvDiscovererStreamInfo *info);
gint crv_discoverer_stream_info_get_stream_number (CrvDiscovererStreamInfo *info);
/* "container", "audio", "video", "video(image)", "subtitles" or "unknown". */
const gchar *crv_discoverer_stream_info_get_stream_type_nick (CrvDiscovererStreamInfo *info);
/* New references; free with crv_discoverer_stream_info_list_free. */
GList *crv_discoverer_container_info_get_streams (CrvDiscovererContainerInfo *info);
const CrvTagList *crv_discoverer_container_info_get_tags (CrvDiscovererContainerInfo *info);
/* Releases the references held by the list as well as its links; g_list_free alone would leak
   every stream info in it. */
void crv_discoverer_stream_info_list_free (GList *infos);

guint crv_discoverer_audio_info_get_channels (const CrvDiscovererAudioInfo *info);
/* The mask is 64 bits wide, unlike the other audio values, so storing it in a guint would drop the
   positions above bit 31. */
guint64 crv_discoverer_audio_info_get_channel_mask (const CrvDiscovererAudioInfo *info);
guint crv_discoverer_audio_info_get_sample_rate (const CrvDiscovererAudioInfo *info);
guint crv_discoverer_audio_info_get_depth (const CrvDiscovererAudioInfo *info);
guint crv_discoverer_audio_info_get_bitrate (const CrvDiscovererAudioInfo *info);
guint crv_discoverer_audio_info_get_max_bitrate (const CrvDiscovererAudioInfo *info);
const gchar *crv_discoverer_audio_info_get_language (const CrvDiscovererAudioInfo *info);

guint crv_discoverer_video_info_get_width (const CrvDiscovererVideoInfo *info);
guint crv_discoverer_video_info_get_height (const CrvDiscovererVideoInfo *info);
guint crv_discoverer_video_info_get_depth (const CrvDiscovererVideoInfo *info);
/* The rate is a fraction, so rates such as 30000/1001 (about 29.97) stay exact. Dividing the two
   guints would give 29; convert to a floating type first, and check that the denominator is not 0. */
guint crv_discoverer_video_info_get_framerate_num (const CrvDiscovererVideoInfo *info);
guint crv_discoverer_video_info_get_framerate_denom (const CrvDiscovererVideoInfo *info);
/* The pixel aspect ratio scales the stored width for display: 720 pixels at 16/15 are shown as 720
   * 16 / 15 = 768 square pixels. Multiply before dividing, or integer division turns 16/15 into 1. */
guint crv_discoverer_video_info_get_par_num (const CrvDiscovererVideoInfo *info);
guint crv_discoverer_video_info_get_par_denom (const CrvDiscovererVideoInfo *info);
gboolean crv_discoverer_video_info_is_interlaced (const CrvDiscovererVideoInfo *info);
guint crv_discoverer_video_info_get_bitrate (const CrvDiscovererVideoInfo *info);
guint crv_discoverer_video_info_get_max_bitrate (const CrvDiscovererVideoInfo *info);
/* Still images come as video infos as well, so code that treats every video info as moving
   pictures has to ask this first. */
gboolean crv_discoverer_video_info_is_image (const CrvDiscovererVideoInfo *info);

const gchar *crv_discoverer_subtitle_info_get_language (const CrvDiscovererSubtitleInfo *info);

const gchar *crv_discoverer_info_get_uri (const CrvDiscovererInfo *info);
/* An info can come back together with an error, so having one does not mean the discovery
   succeeded; read this before relying on the streams. */
CrvDiscovererResult crv_discoverer_info_get_result (const CrvDiscovererInfo *info);
/* new */
CrvDiscovererStreamInfo *crv_discoverer_info_get_stream_info (CrvDiscovererInfo *info);
/* Every stream, in discovery order; new references. */
GList *crv_discoverer_info_get_stream_list (CrvDiscovererInfo *info);
/* In nanoseconds, so 90 seconds is 90000000000. The type has a value for no time, so check it with
   CRV_CLOCK_TIME_IS_VALID before dividing or printing. */
CrvClockTime crv_discoverer_info_get_duration (const CrvDiscovererInfo *info);
gboolean crv_discoverer_info_get_seekable (const CrvDiscovererInfo *info);
gboolean crv_discoverer_info_get_live (const CrvDiscovererInfo *info);
const CrvTagList *crv_discoverer_info_get_tags (const CrvDiscovererInfo *info);
const CrvToc *crv_discoverer_info_get_toc (const CrvDiscovererInfo *info);
/* A NULL-ended vector owned by the info (empty when nothing is missing). */
const gchar **crv_discoverer_info_get_missing_elements_installer_details (const CrvDiscovererInfo *info);

/* timeout: nanoseconds per URI, above 0; else NULL with the reason. */
CrvDiscoverer *crv_discoverer_new (CrvClockTime timeout, GError **error);
/* Returns the info (with the error, when there is one, in error). */
CrvDiscovererInfo *crv_discoverer_discover_uri (CrvDiscoverer *discoverer, const gchar *uri, GError **error);
/* Belongs to the queued way of working. The results are delivered on the main context in use at
   this call, so that context has to be iterated, usually by a main loop, or no signal arrives. */
void crv_discoverer_start (CrvDiscoverer *discoverer);
void crv_discoverer_stop (CrvDiscoverer *discoverer);
/* The return value tells only about the queueing, not about the medium; the outcome of the
   discovery comes later in the signalled info. */
gboolean crv_discoverer_discover_uri_async (CrvDiscoverer *discoverer, const gchar *uri);

G_END_DECLS
