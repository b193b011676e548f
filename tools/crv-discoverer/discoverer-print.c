/* Printing one discovery: the outcome, the properties block and the
 * stream topology with each stream's details. */
#include "discoverer-print.h"

#include <corvane/audio/audio.h>

#include <string.h>

/* Prints the result of one discovery as indented text on standard output. discoverer_print_result
   reports the outcome, then, when stream information exists, print_properties writes the facts
   about the whole and print_topology descends through the streams, with print_stream writing a
   headline and details for each. Detail texts are gathered in a GString and printed in one go,
   whereas tags are printed directly. Depths and levels stand for two columns each, but the
   properties block and the table of contents count single columns. */
#define TIME_ARGS(t) \
  (guint) (CRV_CLOCK_TIME_IS_VALID (t) ? (t) / (CRV_SECOND * 60 * 60) : 99), \
  (guint) (CRV_CLOCK_TIME_IS_VALID (t) ? ((t) / (CRV_SECOND * 60)) % 60 : 99), \
  (guint) (CRV_CLOCK_TIME_IS_VALID (t) ? ((t) / CRV_SECOND) % 60 : 99), \
  (guint) (CRV_CLOCK_TIME_IS_VALID (t) ? (t) % CRV_SECOND : 999999999)
/* Needs the four values of TIME_ARGS, which evaluates its argument several times and so must get
   one without side effects. 3723.5 s prints as 1:02:03.500000000, and an invalid time as
   99:99:99.999999999. */
#define TIME_FORMAT "%u:%02u:%02u.%09u"

/* ---- caps and tags ---------------------------------------------------------------- */

static gboolean
value_is_kept (const GValue *value)
{
  /* The test that decides it: a buffer is dropped, and so is an array without one readable
     element, at whatever nesting. An empty array is dropped as well, while one that mixes buffers
     and numbers is kept whole. */
  if (G_VALUE_TYPE (value) == CRV_TYPE_BUFFER)
    return FALSE;
  if (CRV_VALUE_HOLDS_ARRAY (value)) {
    guint n = crv_value_array_get_size (value);
    for (guint i = 0; i < n; i++)
      if (value_is_kept (crv_value_array_get_value (value, i)))
        return TRUE;
    return FALSE;
  }
  return TRUE;
}

static gboolean
keep_field (GQuark field, GValue *value, gpointer user_data)
{
  (void) field;
  (void) user_data;
  /* FALSE makes the filter remove the field from the structure. */
  return value_is_kept (value);
}

/* Buffers (codec data) say nothing readable: the short form leaves them out. */
static gchar *
caps_text (const DiscovererPrintOptions *options, const CrvCaps *caps)
{
  if (options->verbose)
    return crv_caps_to_string (caps);
  /* The filter works in place and the caller's caps are const, so it runs on a copy. print_stream
     gets here without --verbose only for caps that are not fixed. */
  CrvCaps *copy = crv_caps_copy (caps);
  for (guint i = 0; i < crv_caps_get_size (copy); i++)
    crv_structure_filter_and_map_in_place (crv_caps_get_structure (copy, i), keep_field, NULL);
  gchar *text = crv_caps_to_string (copy);
  crv_caps_unref (copy);
  return text;
}

static void
print_tag (const CrvTagList *tags, const gchar *tag, gpointer user_data)
{
  /* The level travels inside the pointer itself, so there is nothing to allocate or free. */
  gint level = GPOINTER_TO_INT (user_data);
  /* Has to start out empty, because the copy call sets both its type and its content. */
  GValue value = G_VALUE_INIT;
  gchar *text;

  crv_tag_list_copy_value (&value, tags, tag);
  if (G_VALUE_HOLDS_STRING (&value)) {
    text = g_value_dup_string (&value);
  } else if (G_VALUE_TYPE (&value) == CRV_TYPE_SAMPLE) {
    /* Borrowed from the value, like the buffer and caps taken from it, so it must not be used
       after g_value_unset. */
    CrvSample *sample = g_value_get_boxed (&value);
    CrvBuffer *buffer = sample ? crv_sample_get_buffer (sample) : NULL;
    CrvCaps *caps = sample ? crv_sample_get_caps (sample) : NULL;
    /* Covers a missing sample as well as a sample without a buffer. Samples are described by size
       and type, since their bytes, a cover image for example, would be unreadable. */
    if (!buffer) {
      text = g_strdup ("NULL buffer");
    } else if (caps) {
      gchar *caps_str = crv_caps_to_string (caps);
      text = g_strdup_printf ("buffer of %u bytes, type: %s", (guint) crv_buffer_get_size (buffer), caps_str);
      g_free (caps_str);
    } else {
      text = g_strdup_printf ("buffer of %u bytes", (guint) crv_buffer_get_size (buffer));
    }
  } else {
    text = crv_value_serialize (&value);
  }
  /* The width pads a single space, so level 3 gives six columns. A width of 0 would still print
     that one space. */
  g_print ("%*s%s: %s\n", 2 * level, " ", crv_tag_get_nick (tag), text);
  g_free (text);
  g_value_unset (&value);
}

static void
print_tags_block (const CrvTagList *tags, gint level)
{
  g_print ("%*sTags:\n", 2 * level, " ");
  if (tags)
    crv_tag_list_foreach (tags, print_tag, GINT_TO_POINTER (level + 1));
  else
    g_print ("%*sNone\n", 2 * level + 2, " ");
  g_print ("%*s\n", 2 * level, " ");
}

static void
print_toc_entry (CrvTocEntry *entry, gint indent)
{
  /* Preset so that both hold a defined value even when the call leaves them alone. */
  gint64 start = -1, stop = -1;
  crv_toc_entry_get_start_stop_times (entry, &start, &stop);
  g_print ("%*s%s: start: " TIME_FORMAT " stop: " TIME_FORMAT "\n", indent, " ",
      crv_toc_entry_type_get_nick (crv_toc_entry_get_entry_type (entry)),
      TIME_ARGS ((CrvClockTime) start), TIME_ARGS ((CrvClockTime) stop));
  /* Limits how far nesting can push the text to the right. Called with 6, as print_properties
     does, the sub-entries go to 8, 10 and so on up to 42 and stay there, because 42 is cut to 40
     before 2 is added. */
  gint sub_indent = MIN (indent, 40);
  CrvTagList *tags = crv_toc_entry_get_tags (entry);
  if (tags) {
    g_print ("%*sTags:\n", 2 * indent, " ");
    /* print_tag takes a level and doubles it, unlike the column count used in this function: for
       indent 6 the heading stands at column 12 and the tags at 16. */
    crv_tag_list_foreach (tags, print_tag, GINT_TO_POINTER (sub_indent + 2));
  }
  for (GList *l = crv_toc_entry_get_sub_entries (entry); l; l = l->next)
    print_toc_entry (l->data, sub_indent + 2);
}

/* ---- stream details ---------------------------------------------------------------- */

G_GNUC_PRINTF (3, 4) static void
append_line (GString *text, gint level, const gchar *format, ...)
{
  va_list args;
  /* Two spaces per level, written before the formatted text; a format with several lines would
     have only its first one indented. */
  for (gint i = 0; i < level; i++)
    g_string_append (text, "  ");
  va_start (args, format);
  g_string_append_vprintf (text, format, args);
  va_end (args);
}

/* The caps text, the misc structure and the stream id, first in every
 * detail text; with --verbose the tags block goes out meanwhile. */
static void
append_common (const DiscovererPrintOptions *options, GString *text, CrvDiscovererStreamInfo *info, gint level)
{
  if (options->verbose) {
    CrvCaps *caps = crv_discoverer_stream_info_get_caps (info);
    /* Both branches allocate, so the text can be freed the same way. Since this runs with
       --verbose only, caps_text gives the caps in full here. */
    gchar *caps_str = caps ? caps_text (options, caps) : g_strdup ("(NULL)");
    append_line (text, level, "Codec:\n");
    append_line (text, level, "  %s\n", caps_str);
    g_free (caps_str);
    if (caps)
      crv_caps_unref (caps);
    const CrvStructure *misc = crv_discoverer_stream_info_get_misc (info);
    if (misc) {
      gchar *misc_str = crv_structure_to_string (misc);
      append_line (text, level, "Additional info:\n");
      append_line (text, level, "  %s\n", misc_str);
      g_free (misc_str);
    }
  }
  /* Printed with or without --verbose, so each audio, video and subtitle stream shows an id line. */
  const gchar *stream_id = crv_discoverer_stream_info_get_stream_id (info);
  append_line (text, level, "Stream ID: %s\n", stream_id ? stream_id : "(NULL)");
  if (options->verbose)
    print_tags_block (crv_discoverer_stream_info_get_tags (info), level);
}

static gchar *
channel_layout (guint channels, guint64 mask)
{
  /* No channels give an empty text, and the caller's line reads "Channels: 0 ()". */
  if (channels == 0)
    return g_strdup ("");
  /* The limit of 64 is the size of the positions array below, which must hold one entry per
     channel. */
  if (mask == 0 || channels > 64)
    return g_strdup ("unknown layout");
  CrvAudioChannelPosition positions[64];
  if (!crv_audio_channel_positions_from_mask ((gint) channels, mask, positions))
    return g_strdup ("unknown layout");
  /* The class reference is needed to look up the names and can go once they have been copied into
     the text. */
  GEnumClass *klass = g_type_class_ref (CRV_TYPE_AUDIO_CHANNEL_POSITION);
  GString *text = g_string_new (NULL);
  for (guint i = 0; i < channels; i++) {
    GEnumValue *value = g_enum_get_value (klass, positions[i]);
    /* Names are joined with commas, and a position unknown to the enum shows as "?", so the number
       of names always matches the number of channels. */
    g_string_append_printf (text, "%s%s", i ? ", " : "", value ? value->value_nick : "?");
  }
  g_type_class_unref (klass);
  return g_string_free (text, FALSE);
}

static gchar *
audio_details (const DiscovererPrintOptions *options, CrvDiscovererStreamInfo *info, gint level)
{
  CrvDiscovererAudioInfo *audio = CRV_DISCOVERER_AUDIO_INFO (info);
  GString *text = g_string_sized_new (400);
  const gchar *language = crv_discoverer_audio_info_get_language (audio);
  guint channels = crv_discoverer_audio_info_get_channels (audio);
  /* Always an allocated string, even without channels, so it can be printed and freed without a
     check. */
  gchar *layout = channel_layout (channels, crv_discoverer_audio_info_get_channel_mask (audio));

  /* Comes first so that codec and stream id head the block. The other two detail functions keep
     the same order. */
  append_common (options, text, info, level);
  append_line (text, level, "Language: %s\n", language ? language : "<unknown>");
  append_line (text, level, "Channels: %u (%s)\n", channels, layout);
  append_line (text, level, "Sample rate: %u\n", crv_discoverer_audio_info_get_sample_rate (audio));
  append_line (text, level, "Depth: %u\n", crv_discoverer_audio_info_get_depth (audio));
  append_line (text, level, "Bitrate: %u\n", crv_discoverer_audio_info_get_bitrate (audio));
  append_line (text, level, "Max bitrate: %u\n", crv_discoverer_audio_info_get_max_bitrate (audio));
  g_free (layout);
  /* Passes the character data to the caller, who frees it; only the GString wrapper is released
     here. */
  return g_string_free (text, FALSE);
}

static gchar *
video_details (const DiscovererPrintOptions *options, CrvDiscovererStreamInfo *info, gint level)
{
  CrvDiscovererVideoInfo *video = CRV_DISCOVERER_VIDEO_INFO (info);
  GString *text = g_string_sized_new (500);

  append_common (options, text, info, level);
  append_line (text, level, "Width: %u\n", crv_discoverer_video_info_get_width (video));
  append_line (text, level, "Height: %u\n", crv_discoverer_video_info_get_height (video));
  append_line (text, level, "Depth: %u\n", crv_discoverer_video_info_get_depth (video));
  /* Kept as a fraction, so 30000/1001 is shown exactly and a denominator of zero causes no
     division. */
  append_line (text, level, "Frame rate: %u/%u\n", crv_discoverer_video_info_get_framerate_num (video),
      crv_discoverer_video_info_get_framerate_denom (video));
  append_line (text, level, "Pixel aspect ratio: %u/%u\n", crv_discoverer_video_info_get_par_num (video),
      crv_discoverer_video_info_get_par_denom (video));
  append_line (text, level, "Interlaced: %s\n", crv_discoverer_video_info_is_interlaced (video) ? "true" : "false");
  append_line (text, level, "Bitrate: %u\n", crv_discoverer_video_info_get_bitrate (video));
  append_line (text, level, "Max bitrate: %u\n", crv_discoverer_video_info_get_max_bitrate (video));
  return g_string_free (text, FALSE);
}

static gchar *
subtitle_details (const DiscovererPrintOptions *options, CrvDiscovererStreamInfo *info, gint level)
{
  const gchar *language = crv_discoverer_subtitle_info_get_language (CRV_DISCOVERER_SUBTITLE_INFO (info));
  GString *text = g_string_sized_new (400);
  append_common (options, text, info, level);
  append_line (text, level, "Language: %s\n", language ? language : "<unknown>");
  return g_string_free (text, FALSE);
}

static void
print_stream (const DiscovererPrintOptions *options, CrvDiscovererStreamInfo *info, gint depth)
{
  CrvCaps *caps = crv_discoverer_stream_info_get_caps (info);
  gchar *description;
  if (!caps)
    description = g_strdup ("(NULL)");
  else if (crv_caps_is_fixed (caps) && !options->verbose)
    description = crv_pb_utils_get_codec_description (caps);
  else
    description = caps_text (options, caps);

  g_print ("%*s%s #%d: %s\n", 2 * depth, " ", crv_discoverer_stream_info_get_stream_type_nick (info),
      crv_discoverer_stream_info_get_stream_number (info), description);
  g_free (description);
  if (caps)
    crv_caps_unref (caps);

  /* Stays NULL for containers and for stream types not tested below, which then have just the
     headline. */
  gchar *details = NULL;
  if (CRV_IS_DISCOVERER_AUDIO_INFO (info))
    details = audio_details (options, info, depth + 1);
  else if (CRV_IS_DISCOVERER_VIDEO_INFO (info))
    details = video_details (options, info, depth + 1);
  else if (CRV_IS_DISCOVERER_SUBTITLE_INFO (info))
    details = subtitle_details (options, info, depth + 1);
  else if (CRV_IS_DISCOVERER_CONTAINER_INFO (info) && options->verbose)
    print_tags_block (crv_discoverer_container_info_get_tags (CRV_DISCOVERER_CONTAINER_INFO (info)), depth + 1);
  if (details)
    g_print ("%s", details);
  g_free (details);
}

static void
print_topology (const DiscovererPrintOptions *options, CrvDiscovererStreamInfo *info, gint depth)
{
  print_stream (options, info, depth);
  CrvDiscovererStreamInfo *next = crv_discoverer_stream_info_get_next (info);
  /* A following stream takes precedence: the streams of a container are listed only when nothing
     follows it. The recursion ends at a stream that has no successor and is no container. */
  if (next) {
    print_topology (options, next, depth + 1);
    crv_discoverer_stream_info_unref (next);
  } else if (CRV_IS_DISCOVERER_CONTAINER_INFO (info)) {
    GList *streams = crv_discoverer_container_info_get_streams (CRV_DISCOVERER_CONTAINER_INFO (info));
    /* For a container at depth 1 the headline has two columns of indent, its streams at depth 2
       have four and their details six. */
    for (GList *l = streams; l; l = l->next)
      print_topology (options, l->data, depth + 1);
    /* Releases the list together with the stream references in it, so the streams must not be used
       afterwards. */
    crv_discoverer_stream_info_list_free (streams);
  }
}

/* ---- the whole result ------------------------------------------------------------------ */

static void
print_properties (const DiscovererPrintOptions *options, CrvDiscovererInfo *info, gint depth)
{
  /* A column count, used without doubling: depth 1 gives two columns, the same as the headline of
     the top stream. */
  gint width = depth + 1;
  CrvClockTime duration = crv_discoverer_info_get_duration (info);
  g_print ("%*sDuration: " TIME_FORMAT "\n", width, " ", TIME_ARGS (duration));
  g_print ("%*sSeekable: %s\n", width, " ", crv_discoverer_info_get_seekable (info) ? "yes" : "no");
  g_print ("%*sLive: %s\n", width, " ", crv_discoverer_info_get_live (info) ? "yes" : "no");
  const CrvTagList *tags = crv_discoverer_info_get_tags (info);
  /* The tags of the whole need --verbose, while the table of contents below depends on its own
     option alone. */
  if (options->verbose && tags) {
    g_print ("%*sTags: \n", width, " ");
    crv_tag_list_foreach (tags, print_tag, GINT_TO_POINTER (depth + 2));
  }
  const CrvToc *toc = crv_discoverer_info_get_toc (info);
  if (options->print_toc && toc) {
    g_print ("%*sTOC: \n", width, " ");
    /* The argument is a column count, so at depth 1 the entries start at column 6. */
    for (GList *l = crv_toc_get_entries (toc); l; l = l->next)
      print_toc_entry (l->data, depth + 5);
  }
}

void
discoverer_print_result (const DiscovererPrintOptions *options, CrvDiscovererInfo *info, const GError *error)
{
  /* Without a result object there is just the error to report, and that may be missing too. */
  if (!info) {
    g_print ("Could not discover URI\n");
    g_print (" %s\n", error ? error->message : "(NULL)");
    return;
  }
  g_print ("Done discovering %s\n", crv_discoverer_info_get_uri (info));
  /* No case returns, so a timeout or missing plugins can still be followed by whatever stream
     information was gathered. */
  switch (crv_discoverer_info_get_result (info)) {
    case CRV_DISCOVERER_URI_INVALID:
      g_print ("URI is not valid\n");
      break;
    case CRV_DISCOVERER_ERROR:
      g_print ("An error was encountered while discovering the file\n");
      g_print (" %s\n", error ? error->message : "(NULL)");
      break;
    case CRV_DISCOVERER_TIMEOUT:
      g_print ("Analyzing URI timed out\n");
      break;
    case CRV_DISCOVERER_BUSY:
      g_print ("Discoverer was busy\n");
      break;
    case CRV_DISCOVERER_MISSING_PLUGINS:
      g_print ("Missing plugins\n");
      /* The list ends with NULL and may itself be NULL; either way the loop stops. */
      for (const gchar **detail = crv_discoverer_info_get_missing_elements_installer_details (info);
           detail && *detail; detail++)
        g_print (" (%s)\n", *detail);
      break;
    case CRV_DISCOVERER_OK:
      break;
  }

  CrvDiscovererStreamInfo *top = crv_discoverer_info_get_stream_info (info);
  /* A discovery that found no streams skips the properties too, duration and tags included. */
  if (top) {
    g_print ("\nProperties:\n");
    print_properties (options, info, 1);
    print_topology (options, top, 1);
    crv_discoverer_stream_info_unref (top);
  }
  g_print ("\n");
}
