/* The discoverer's records, filled in by the discovery and read through
 * the getters. */
#pragma once

#include <corvane/pbutils/crvdiscoverer.h>

typedef struct { GObjectClass parent_class; } CrvDiscovererStreamInfoClass;
typedef struct { CrvDiscovererStreamInfoClass parent_class; } CrvDiscovererContainerInfoClass;
typedef struct { CrvDiscovererStreamInfoClass parent_class; } CrvDiscovererAudioInfoClass;
typedef struct { CrvDiscovererStreamInfoClass parent_class; } CrvDiscovererVideoInfoClass;
typedef struct { CrvDiscovererStreamInfoClass parent_class; } CrvDiscovererSubtitleInfoClass;
typedef struct { GObjectClass parent_class; } CrvDiscovererInfoClass;

struct _CrvDiscovererStreamInfo {
  GObject parent;
  CrvDiscovererStreamInfo *previous; /* not held: the parent holds this one */
  CrvDiscovererStreamInfo *next;
  CrvCaps *caps;
  CrvTagList *tags;
  CrvToc *toc;
  gchar *stream_id;
  CrvStructure *misc;
  gint stream_number;
};

struct _CrvDiscovererContainerInfo {
  CrvDiscovererStreamInfo parent;
  GList *streams;
  CrvTagList *tags;
};

struct _CrvDiscovererAudioInfo {
  CrvDiscovererStreamInfo parent;
  guint channels;
  guint64 channel_mask;
  guint sample_rate, depth, bitrate, max_bitrate;
  gchar *language;
};

struct _CrvDiscovererVideoInfo {
  CrvDiscovererStreamInfo parent;
  guint width, height, depth;
  guint framerate_num, framerate_denom, par_num, par_denom;
  gboolean interlaced, is_image;
  guint bitrate, max_bitrate;
};

struct _CrvDiscovererSubtitleInfo {
  CrvDiscovererStreamInfo parent;
  gchar *language;
};

struct _CrvDiscovererInfo {
  GObject parent;
  gchar *uri;
  CrvDiscovererResult result;
  CrvDiscovererStreamInfo *stream_info;
  GList *stream_list; /* held */
  CrvClockTime duration;
  gboolean seekable, live;
  CrvTagList *tags;
  CrvToc *toc;
  GPtrArray *missing_details; /* NULL-ended texts */
};

CrvDiscovererInfo *_crv_discoverer_info_new (const gchar *uri);
/* The stream record for caps: audio, video, subtitle or plain, with its
 * details read from the caps and the tags. */
CrvDiscovererStreamInfo *_crv_discoverer_stream_info_new_for (CrvCaps *caps, CrvTagList *tags);
CrvDiscovererContainerInfo *_crv_discoverer_container_info_new (CrvCaps *caps, CrvTagList *tags);
