/* Cycling through the audio, video and subtitle tracks: by stream selection
 * with playbin3, by the track properties and flags with playbin. */
#include "crv-play.h"

/* Moves one kind of track a step forward or back, with a "disabled" slot after the last track for
   audio and subtitles. play_cycle_track finds the current index and the count, picks the new index
   n and applies it. With playbin3 the numbers come from scan_collection and the change is an event
   listing the streams to keep; with playbin both go through the element's properties. streams_lock
   is held while the collection and the selected stream ids are read. */
typedef struct {
  CrvStreamType stream_type;
  const gchar *index_property;
  const gchar *count_property;
  const gchar *tags_signal;
  guint flag;
  const gchar *name;
} TrackKind;

/* The rows are indexed by PlayTrack, and scan_collection passes row numbers to selected_id as
   PlayTrack values, so rows and enum must stay matched. */
static const TrackKind track_kinds[] = {
  [PLAY_TRACK_AUDIO] = {CRV_STREAM_TYPE_AUDIO, "current-audio", "n-audio", "get-audio-tags", 0x2, "audio"},
  [PLAY_TRACK_VIDEO] = {CRV_STREAM_TYPE_VIDEO, "current-video", "n-video", "get-video-tags", 0x1, "video"},
  [PLAY_TRACK_SUBTITLE] = {CRV_STREAM_TYPE_TEXT, "current-text", "n-text", "get-text-tags", 0x4, "subtitle"},
};

static gchar **
selected_id (Player *play, PlayTrack track)
{
  switch (track) {
    case PLAY_TRACK_AUDIO:
      return &play->audio_stream_id;
    case PLAY_TRACK_VIDEO:
      return &play->video_stream_id;
    default:
      return &play->text_stream_id;
  }
}

/* The wanted kind's count and current index in the collection; the
 * selection starts with the other kinds' selected streams. */
static void
scan_collection (Player *play, PlayTrack track, gint *total, gint *current, GList **selection)
{
  gint counts[G_N_ELEMENTS (track_kinds)] = { 0 };
  /* -1 means that no stream of the kind is selected. There is one -1 per row of track_kinds; a
     further row without its own would start at 0 and look as if its first track were selected. */
  gint currents[G_N_ELEMENTS (track_kinds)] = { -1, -1, -1 };
  guint size = crv_stream_collection_get_size (play->collection);

  for (guint i = 0; i < size; i++) {
    CrvStream *stream = crv_stream_collection_get_stream (play->collection, i);
    CrvStreamType type = crv_stream_get_stream_type (stream);
    const gchar *id = crv_stream_get_stream_id (stream);
    gsize kind;

    /* A stream counts for the first row whose type it carries; kind ends at the table size when no
       row fits. */
    for (kind = 0; kind < G_N_ELEMENTS (track_kinds); kind++)
      if (type & track_kinds[kind].stream_type)
        break;
    if (kind == G_N_ELEMENTS (track_kinds)) {
      play_print ("Unknown stream type with stream-id %s", play_or_null (id));
      continue;
    }
    /* Compared before the count goes up, so indexes start at 0: when the second audio stream is
       the selected one, its index is 1. g_strcmp0 copes with a kind that has no selected id. */
    if (g_strcmp0 (id, *selected_id (play, kind)) == 0)
      currents[kind] = counts[kind];
    counts[kind]++;
  }
  *total = counts[track];
  *current = currents[track];
  /* The wanted kind is left out, so it ends up disabled unless the caller appends a stream for it.
     The list borrows the id strings and does not copy them. */
  for (gsize kind = 0; kind < G_N_ELEMENTS (track_kinds); kind++)
    if (kind != track && *selected_id (play, kind) != NULL)
      *selection = g_list_append (*selection, *selected_id (play, kind));
}

static CrvStream *
nth_stream_of_type (CrvStreamCollection *collection, CrvStreamType type, gint n)
{
  guint size = crv_stream_collection_get_size (collection);

  for (guint i = 0; i < size; i++) {
    CrvStream *stream = crv_stream_collection_get_stream (collection, i);

    /* n goes down only on streams of the right type, because && skips the second test for the
       others. With n = 1 the first match lowers it to 0 and the second is returned. */
    if ((crv_stream_get_stream_type (stream) & type) && n-- == 0)
      return stream;
  }
  return NULL;
}

static void
print_switching (const TrackKind *kind, gint n, gint total, CrvTagList *tags)
{
  gchar *code = NULL, *name = NULL;
  const gchar *language = NULL;

  /* "language-name" is read only when there is no usable code. language may point into name, so
     both strings are freed after printing. */
  if (crv_tag_list_get_string (tags, "language-code", &code) && code != NULL)
    language = crv_tag_get_language_name (code);
  else if (crv_tag_list_get_string (tags, "language-name", &name))
    language = name;
  if (language != NULL)
    play_print ("Switching to %s track %d of %d (%s).\n", kind->name, n + 1, total, language);
  else
    play_print ("Switching to %s track %d of %d.\n", kind->name, n + 1, total);
  g_free (code);
  g_free (name);
}

void
play_cycle_track (Player *play, PlayTrack track, gboolean forward)
{
  const TrackKind *kind = &track_kinds[track];
  GList *selection = NULL;
  CrvTagList *tags = NULL;
  gint total = 0, current = -1, n;
  guint flags = 0;
  gboolean found = TRUE;

  g_mutex_lock (&play->streams_lock);
  if (play->uses_playbin3) {
    if (play->collection == NULL) {
      play_print ("No stream-collection\n");
      g_mutex_unlock (&play->streams_lock);
      return;
    }
    scan_collection (play, track, &total, &current, &selection);
  } else {
    g_object_get (play->player_element, kind->index_property, &current, kind->count_property, &total,
        "flags", &flags, NULL);
  }

  if (forward) {
    /* Of 3 tracks, forward from 2 gives (2 + 1) % 4 = 3, the disabled slot. A disabled kind starts
       again at 0; playbin tells that from the flag, not from the index. */
    if (play->uses_playbin3 ? current < 0 : !(flags & kind->flag))
      n = 0;
    else
      n = (current + 1) % (total + 1);
  } else {
    n = current <= 0 ? total : current - 1;
  }
  if (play->uses_playbin3 && total <= 0)
    n = current;

  if (total < 1) {
    play_print ("No %s tracks.\n", kind->name);
    g_mutex_unlock (&play->streams_lock);
    g_list_free (selection);
    return;
  }

  /* Video is never disabled: "disabled" stands for the track beyond either
   * end, so going back from the first one reaches the last. */
  if (n >= total && track == PLAY_TRACK_VIDEO)
    n = forward ? 0 : total - 1;
  /* With playbin3 nothing more is needed here, as the selection already lacks this kind. With
     playbin the flag is cleared and the index property is later set to -1. */
  if (n >= total) {
    play_print ("Disabling %s.           \n", kind->name);
    if (!play->uses_playbin3 && (flags & kind->flag))
      g_object_set (play->player_element, "flags", flags & ~kind->flag, NULL);
    n = -1;
  } else if (play->uses_playbin3) {
    CrvStream *stream = nth_stream_of_type (play->collection, kind->stream_type, n);

    if (stream != NULL) {
      selection = g_list_append (selection, (gpointer) crv_stream_get_stream_id (stream));
      tags = crv_stream_get_tags (stream);
    } else {
      play_print ("Collection has no stream for track %d of %d.\n", n + 1, total);
      found = FALSE;
    }
  } else {
    /* An earlier "disabled" step may have cleared the flag, so choosing a track must set it again.
       Video is never disabled here and is passed over. */
    if (track != PLAY_TRACK_VIDEO && !(flags & kind->flag))
      g_object_set (play->player_element, "flags", flags | kind->flag, NULL);
    g_signal_emit_by_name (play->player_element, kind->tags_signal, n, &tags);
  }
  if (tags != NULL) {
    print_switching (kind, n, total, tags);
    crv_tag_list_unref (tags);
  } else if (n >= 0 && found) {
    play_print ("Switching to %s track %d of %d.\n", kind->name, n + 1, total);
  }

  if (play->uses_playbin3) {
    /* the ids are copied into the event before the lock is let go */
    CrvEvent *event = selection != NULL ? crv_event_new_select_streams (selection) : NULL;

    g_mutex_unlock (&play->streams_lock);
    if (event != NULL)
      crv_element_send_event (play->player_element, event);
    else
      play_print ("Can't disable all streams !\n");
  } else {
    g_mutex_unlock (&play->streams_lock);
    g_object_set (play->player_element, kind->index_property, n, NULL);
  }
  /* Frees the list cells only; the ids in them are borrowed. */
  g_list_free (selection);
}
