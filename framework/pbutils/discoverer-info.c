/* The records a discovery fills in: per-type details come from the caps
 * (and the tags, for languages and bit rates). */
#include "discoverer-private.h"

#include <string.h>

/* Defines the result objects of a discovery, builds the per-stream ones from caps and tags, and
   hands their contents out. A stream record gets its subclass from the media type of the first
   caps structure, and its details are copied into plain fields at creation, so the getters only
   read. The overall info holds the top stream, a flat list of streams, the global tags and the
   texts about missing plugins. Object, caps and list getters return new references, while texts,
   tags and tocs are borrowed from the record. */
G_DEFINE_TYPE (CrvDiscovererStreamInfo, crv_discoverer_stream_info, G_TYPE_OBJECT)
G_DEFINE_TYPE (CrvDiscovererContainerInfo, crv_discoverer_container_info, CRV_TYPE_DISCOVERER_STREAM_INFO)
G_DEFINE_TYPE (CrvDiscovererAudioInfo, crv_discoverer_audio_info, CRV_TYPE_DISCOVERER_STREAM_INFO)
G_DEFINE_TYPE (CrvDiscovererVideoInfo, crv_discoverer_video_info, CRV_TYPE_DISCOVERER_STREAM_INFO)
G_DEFINE_TYPE (CrvDiscovererSubtitleInfo, crv_discoverer_subtitle_info, CRV_TYPE_DISCOVERER_STREAM_INFO)
G_DEFINE_TYPE (CrvDiscovererInfo, crv_discoverer_info, G_TYPE_OBJECT)

static void
stream_info_finalize (GObject *object)
{
  CrvDiscovererStreamInfo *info = CRV_DISCOVERER_STREAM_INFO (object);
  /* next is released as an owned reference; previous is left alone because it is not counted. */
  g_clear_object (&info->next);
  g_clear_pointer (&info->caps, crv_caps_unref);
  g_clear_pointer (&info->tags, crv_tag_list_unref);
  g_clear_pointer (&info->toc, crv_toc_unref);
  g_clear_pointer (&info->misc, crv_structure_free);
  g_free (info->stream_id);
  /* Chaining up comes last, because the object's fields cannot be read once the base finalize has
     run. */
  G_OBJECT_CLASS (crv_discoverer_stream_info_parent_class)->finalize (object);
}

static void
crv_discoverer_stream_info_class_init (CrvDiscovererStreamInfoClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = stream_info_finalize;
}

/* -1 marks a record that is in no stream list yet; the discovery overwrites it with the position
   there. */
static void crv_discoverer_stream_info_init (CrvDiscovererStreamInfo *info) { info->stream_number = -1; }

static void
container_info_finalize (GObject *object)
{
  CrvDiscovererContainerInfo *info = CRV_DISCOVERER_CONTAINER_INFO (object);
  /* Each node owns one reference to its stream. A stream lives on if another holder remains, such
     as the flat list of the info. */
  g_list_free_full (info->streams, g_object_unref);
  /* This field is separate from the tags of the parent record, which stream_info_finalize
     releases. */
  g_clear_pointer (&info->tags, crv_tag_list_unref);
  G_OBJECT_CLASS (crv_discoverer_container_info_parent_class)->finalize (object);
}

static void
crv_discoverer_container_info_class_init (CrvDiscovererContainerInfoClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = container_info_finalize;
}

static void crv_discoverer_container_info_init (CrvDiscovererContainerInfo *info) { (void) info; }

static void
audio_info_finalize (GObject *object)
{
  /* g_free takes NULL, so a stream without a language needs no check. */
  g_free (CRV_DISCOVERER_AUDIO_INFO (object)->language);
  G_OBJECT_CLASS (crv_discoverer_audio_info_parent_class)->finalize (object);
}

static void
crv_discoverer_audio_info_class_init (CrvDiscovererAudioInfoClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = audio_info_finalize;
}

static void crv_discoverer_audio_info_init (CrvDiscovererAudioInfo *info) { (void) info; }
static void crv_discoverer_video_info_class_init (CrvDiscovererVideoInfoClass *klass) { (void) klass; }
static void crv_discoverer_video_info_init (CrvDiscovererVideoInfo *info) { (void) info; }

static void
subtitle_info_finalize (GObject *object)
{
  g_free (CRV_DISCOVERER_SUBTITLE_INFO (object)->language);
  G_OBJECT_CLASS (crv_discoverer_subtitle_info_parent_class)->finalize (object);
}

static void
crv_discoverer_subtitle_info_class_init (CrvDiscovererSubtitleInfoClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = subtitle_info_finalize;
}

static void crv_discoverer_subtitle_info_init (CrvDiscovererSubtitleInfo *info) { (void) info; }

static void
info_finalize (GObject *object)
{
  CrvDiscovererInfo *info = CRV_DISCOVERER_INFO (object);
  g_free (info->uri);
  /* stream_info and stream_list each hold their own reference to the top stream, so both are
     released. */
  g_clear_object (&info->stream_info);
  g_list_free_full (info->stream_list, g_object_unref);
  g_clear_pointer (&info->tags, crv_tag_list_unref);
  g_clear_pointer (&info->toc, crv_toc_unref);
  g_ptr_array_unref (info->missing_details);
  G_OBJECT_CLASS (crv_discoverer_info_parent_class)->finalize (object);
}

static void
crv_discoverer_info_class_init (CrvDiscovererInfoClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = info_finalize;
}

static void
crv_discoverer_info_init (CrvDiscovererInfo *info)
{
  /* Zero would read as a real, empty duration, so an unknown one starts as CRV_CLOCK_TIME_NONE. */
  info->duration = CRV_CLOCK_TIME_NONE;
  info->missing_details = g_ptr_array_new_with_free_func (g_free);
  /* The array ends in NULL from the start, because the getter hands out its raw storage as a
     NULL-ended list. Without details its length is 1, so a length above 1 means that something is
     missing. New texts must go in before this last entry. */
  g_ptr_array_add (info->missing_details, NULL);
}

CrvDiscovererInfo *
_crv_discoverer_info_new (const gchar *uri)
{
  CrvDiscovererInfo *info = g_object_new (CRV_TYPE_DISCOVERER_INFO, NULL);
  info->uri = g_strdup (uri);
  return info;
}

/* ---- records from caps ---------------------------------------------------- */

static gboolean
is_subtitle (const gchar *media_type)
{
  /* The first two tests are by prefix, so "text/x-raw" and a longer name such as
     "application/x-subtitle-vtt" both count; the other two names must match whole. */
  return g_str_has_prefix (media_type, "text/") || g_str_has_prefix (media_type, "application/x-subtitle")
      || strcmp (media_type, "application/x-ssa") == 0 || strcmp (media_type, "application/x-ass") == 0;
}

static guint
structure_uint (const CrvStructure *s, const gchar *field)
{
  /* A missing, zero or negative field becomes 0, which therefore means unknown. Without the sign
     check, -1 would turn into 4294967295 in the unsigned result. */
  gint value = 0;
  return crv_structure_get_int (s, field, &value) && value > 0 ? (guint) value : 0;
}

static guint
tag_uint (const CrvTagList *tags, const gchar *tag)
{
  /* No tag list and a list without this tag both give 0, so callers may pass NULL tags. */
  guint value = 0;
  return tags && crv_tag_list_get_uint (tags, tag, &value) ? value : 0;
}

static gchar *
tag_language (const CrvTagList *tags)
{
  /* Prefers the language code and falls back to the language name, so the text may be "en" or
     "English". It passes to the record, whose finalize frees it. */
  gchar *language = NULL;
  if (tags && !crv_tag_list_get_string (tags, "language-code", &language))
    crv_tag_list_get_string (tags, "language-name", &language);
  return language;
}

static void
fill_audio (CrvDiscovererAudioInfo *audio, const CrvStructure *s, const CrvTagList *tags)
{
  audio->channels = structure_uint (s, "channels");
  audio->sample_rate = structure_uint (s, "rate");
  audio->depth = structure_uint (s, "depth");
  const GValue *mask = crv_structure_get_value (s, "channel-mask");
  /* The type is checked because the field could hold something other than a bitmask; channel_mask
     then keeps the 0 that the new object started with. */
  if (mask && G_VALUE_TYPE (mask) == CRV_TYPE_BITMASK)
    audio->channel_mask = crv_value_get_bitmask (mask);
  /* Bit rates are taken from the tags alone, and 0 stands for unknown. */
  audio->bitrate = tag_uint (tags, "bitrate");
  audio->max_bitrate = tag_uint (tags, "maximum-bitrate");
  audio->language = tag_language (tags);
}

static void
fill_video (CrvDiscovererVideoInfo *video, const CrvStructure *s, const CrvTagList *tags)
{
  gint num = 0, denom = 1;
  video->width = structure_uint (s, "width");
  video->height = structure_uint (s, "height");
  video->depth = structure_uint (s, "depth");
  /* A numerator of 0 is accepted, since caps use 0/1 for a variable frame rate. A missing or
     refused rate also ends as 0/1, so the stored denominator is not 0 and can be divided by.
     30000/1001 is kept as it stands. */
  if (crv_structure_get_fraction (s, "framerate", &num, &denom) && num >= 0 && denom > 0) {
    video->framerate_num = (guint) num;
    video->framerate_denom = (guint) denom;
  } else {
    video->framerate_denom = 1;
  }
  /* Square pixels are the default, kept unless the caps carry a ratio with both parts above 0:
     16/11 is stored, while 0/1 is refused and leaves 1/1. */
  video->par_num = video->par_denom = 1;
  /* num and denom may still hold the frame rate here. That does no harm, because the condition
     stops before reading them when there is no ratio. */
  if (crv_structure_get_fraction (s, "pixel-aspect-ratio", &num, &denom) && num > 0 && denom > 0) {
    video->par_num = (guint) num;
    video->par_denom = (guint) denom;
  }
  const gchar *interlace = crv_structure_get_string (s, "interlace-mode");
  /* A missing mode counts as progressive; another text, such as "interleaved" or "mixed", counts
     as interlaced. */
  video->interlaced = interlace && strcmp (interlace, "progressive") != 0;
  /* Still images share the video record, and this flag tells them apart; it also changes the nick
     to "video(image)". */
  video->is_image = g_str_has_prefix (crv_structure_get_name (s), "image/");
  video->bitrate = tag_uint (tags, "bitrate");
  video->max_bitrate = tag_uint (tags, "maximum-bitrate");
}

CrvDiscovererStreamInfo *
_crv_discoverer_stream_info_new_for (CrvCaps *caps, CrvTagList *tags)
{
  /* Just the first structure is used, and the size is checked first because empty caps have none
     to give. */
  const CrvStructure *s = caps && crv_caps_get_size (caps) > 0 ? crv_caps_get_structure (caps, 0) : NULL;
  const gchar *media_type = s ? crv_structure_get_name (s) : "";
  CrvDiscovererStreamInfo *info;

  if (g_str_has_prefix (media_type, "audio/")) {
    info = g_object_new (CRV_TYPE_DISCOVERER_AUDIO_INFO, NULL);
    fill_audio (CRV_DISCOVERER_AUDIO_INFO (info), s, tags);
  } else if (g_str_has_prefix (media_type, "video/") || g_str_has_prefix (media_type, "image/")) {
    info = g_object_new (CRV_TYPE_DISCOVERER_VIDEO_INFO, NULL);
    fill_video (CRV_DISCOVERER_VIDEO_INFO (info), s, tags);
  } else if (is_subtitle (media_type)) {
    info = g_object_new (CRV_TYPE_DISCOVERER_SUBTITLE_INFO, NULL);
    CRV_DISCOVERER_SUBTITLE_INFO (info)->language = tag_language (tags);
  } else {
    info = g_object_new (CRV_TYPE_DISCOVERER_STREAM_INFO, NULL);
  }
  /* The record takes its own references, so the caller keeps the ones it passed in and must still
     release them. */
  info->caps = caps ? crv_caps_ref (caps) : NULL;
  info->tags = tags ? crv_tag_list_ref (tags) : NULL;
  return info;
}

CrvDiscovererContainerInfo *
_crv_discoverer_container_info_new (CrvCaps *caps, CrvTagList *tags)
{
  CrvDiscovererContainerInfo *info = g_object_new (CRV_TYPE_DISCOVERER_CONTAINER_INFO, NULL);
  CRV_DISCOVERER_STREAM_INFO (info)->caps = caps ? crv_caps_ref (caps) : NULL;
  /* The same list is referenced twice, once for each of the two tags fields, because both
     finalizers release theirs. One shared reference would be dropped twice. */
  info->tags = tags ? crv_tag_list_ref (tags) : NULL;
  CRV_DISCOVERER_STREAM_INFO (info)->tags = tags ? crv_tag_list_ref (tags) : NULL;
  return info;
}

/* ---- getters ------------------------------------------------------------------- */

CrvDiscovererStreamInfo *
crv_discoverer_stream_info_get_previous (CrvDiscovererStreamInfo *info)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER_STREAM_INFO (info), NULL);
  /* The caller gets a new reference and must release it. */
  return info->previous ? g_object_ref (info->previous) : NULL;
}

CrvDiscovererStreamInfo *
crv_discoverer_stream_info_get_next (CrvDiscovererStreamInfo *info)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER_STREAM_INFO (info), NULL);
  return info->next ? g_object_ref (info->next) : NULL;
}

CrvCaps *
crv_discoverer_stream_info_get_caps (CrvDiscovererStreamInfo *info)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER_STREAM_INFO (info), NULL);
  return info->caps ? crv_caps_ref (info->caps) : NULL;
}

const CrvTagList *crv_discoverer_stream_info_get_tags (CrvDiscovererStreamInfo *info) { return info->tags; }
const CrvToc *crv_discoverer_stream_info_get_toc (CrvDiscovererStreamInfo *info) { return info->toc; }
const gchar *crv_discoverer_stream_info_get_stream_id (CrvDiscovererStreamInfo *info) { return info->stream_id; }
const CrvStructure *crv_discoverer_stream_info_get_misc (CrvDiscovererStreamInfo *info) { return info->misc; }
gint crv_discoverer_stream_info_get_stream_number (CrvDiscovererStreamInfo *info) { return info->stream_number; }

const gchar *
crv_discoverer_stream_info_get_stream_type_nick (CrvDiscovererStreamInfo *info)
{
  /* The subclasses are tested one by one; a plain record matches none of them and ends as
     "unknown". A test for the base type up here would match them all. */
  if (CRV_IS_DISCOVERER_CONTAINER_INFO (info))
    return "container";
  if (CRV_IS_DISCOVERER_AUDIO_INFO (info))
    return "audio";
  if (CRV_IS_DISCOVERER_VIDEO_INFO (info))
    return CRV_DISCOVERER_VIDEO_INFO (info)->is_image ? "video(image)" : "video";
  if (CRV_IS_DISCOVERER_SUBTITLE_INFO (info))
    return "subtitles";
  return "unknown";
}

GList *
crv_discoverer_container_info_get_streams (CrvDiscovererContainerInfo *info)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER_CONTAINER_INFO (info), NULL);
  /* The deep copy takes a reference on each stream, so the result must go to
     crv_discoverer_stream_info_list_free; g_list_free alone would leak the streams. */
  return g_list_copy_deep (info->streams, (GCopyFunc) g_object_ref, NULL);
}

const CrvTagList *crv_discoverer_container_info_get_tags (CrvDiscovererContainerInfo *info) { return info->tags; }

void
crv_discoverer_stream_info_list_free (GList *infos)
{
  /* Drops the references that the two list getters took. NULL is an empty list and does nothing. */
  g_list_free_full (infos, g_object_unref);
}

guint crv_discoverer_audio_info_get_channels (const CrvDiscovererAudioInfo *info) { return info->channels; }
guint64 crv_discoverer_audio_info_get_channel_mask (const CrvDiscovererAudioInfo *info) { return info->channel_mask; }
guint crv_discoverer_audio_info_get_sample_rate (const CrvDiscovererAudioInfo *info) { return info->sample_rate; }
guint crv_discoverer_audio_info_get_depth (const CrvDiscovererAudioInfo *info) { return info->depth; }
guint crv_discoverer_audio_info_get_bitrate (const CrvDiscovererAudioInfo *info) { return info->bitrate; }
guint crv_discoverer_audio_info_get_max_bitrate (const CrvDiscovererAudioInfo *info) { return info->max_bitrate; }
const gchar *crv_discoverer_audio_info_get_language (const CrvDiscovererAudioInfo *info) { return info->language; }

guint crv_discoverer_video_info_get_width (const CrvDiscovererVideoInfo *info) { return info->width; }
guint crv_discoverer_video_info_get_height (const CrvDiscovererVideoInfo *info) { return info->height; }
guint crv_discoverer_video_info_get_depth (const CrvDiscovererVideoInfo *info) { return info->depth; }
guint crv_discoverer_video_info_get_framerate_num (const CrvDiscovererVideoInfo *info) { return info->framerate_num; }
guint crv_discoverer_video_info_get_framerate_denom (const CrvDiscovererVideoInfo *info) { return info->framerate_denom; }
guint crv_discoverer_video_info_get_par_num (const CrvDiscovererVideoInfo *info) { return info->par_num; }
guint crv_discoverer_video_info_get_par_denom (const CrvDiscovererVideoInfo *info) { return info->par_denom; }
gboolean crv_discoverer_video_info_is_interlaced (const CrvDiscovererVideoInfo *info) { return info->interlaced; }
guint crv_discoverer_video_info_get_bitrate (const CrvDiscovererVideoInfo *info) { return info->bitrate; }
guint crv_discoverer_video_info_get_max_bitrate (const CrvDiscovererVideoInfo *info) { return info->max_bitrate; }
gboolean crv_discoverer_video_info_is_image (const CrvDiscovererVideoInfo *info) { return info->is_image; }

const gchar *crv_discoverer_subtitle_info_get_language (const CrvDiscovererSubtitleInfo *info) { return info->language; }

const gchar *crv_discoverer_info_get_uri (const CrvDiscovererInfo *info) { return info->uri; }
CrvDiscovererResult crv_discoverer_info_get_result (const CrvDiscovererInfo *info) { return info->result; }

CrvDiscovererStreamInfo *
crv_discoverer_info_get_stream_info (CrvDiscovererInfo *info)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER_INFO (info), NULL);
  return info->stream_info ? g_object_ref (info->stream_info) : NULL;
}

GList *
crv_discoverer_info_get_stream_list (CrvDiscovererInfo *info)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER_INFO (info), NULL);
  /* For a demuxed URI the container itself comes first here, followed by its streams, whereas the
     container's own list leaves it out. */
  return g_list_copy_deep (info->stream_list, (GCopyFunc) g_object_ref, NULL);
}

CrvClockTime crv_discoverer_info_get_duration (const CrvDiscovererInfo *info) { return info->duration; }
gboolean crv_discoverer_info_get_seekable (const CrvDiscovererInfo *info) { return info->seekable; }
gboolean crv_discoverer_info_get_live (const CrvDiscovererInfo *info) { return info->live; }
const CrvTagList *crv_discoverer_info_get_tags (const CrvDiscovererInfo *info) { return info->tags; }
const CrvToc *crv_discoverer_info_get_toc (const CrvDiscovererInfo *info) { return info->toc; }

const gchar **
crv_discoverer_info_get_missing_elements_installer_details (const CrvDiscovererInfo *info)
{
  /* Hands out the array's own storage, which holds at least the closing NULL. Adding a detail can
     move that storage, so the pointer is good only once the info is filled in, and only while it
     lives. */
  return (const gchar **) info->missing_details->pdata;
}
