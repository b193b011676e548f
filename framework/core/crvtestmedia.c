/* Reader and writer of the test-media text format. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <stdio.h>
#include <string.h>

/* Turns line-based text into a CrvTestMedia and back again. The parser checks the header, then
   reads each further line as one CrvStructure whose name decides how read_line stores it in a
   single media object, which is dropped whole at the first bad line. Loading adds file access to
   this, while sniffing makes its own, more forgiving pass for the caps alone. The writer puts out
   the container, tags, streams, contents entries and events, with parent entries before their
   children, because the parser looks up a parent only among the entries already read. */
#define DEFAULT_BUFFER_DURATION (100 * CRV_MSECOND)

gboolean
crv_test_media_has_header (const guint8 *data, gsize size)
{
  /* The size is tested first, so memcmp does not read past the end of short input. */
  if (size < CRV_TEST_MEDIA_HEADER_LEN || memcmp (data, CRV_TEST_MEDIA_HEADER, CRV_TEST_MEDIA_HEADER_LEN) != 0)
    return FALSE;
  /* The header must fill its whole line: a digit or letter straight after it makes the check fail.
     Text that is exactly the header passes without reading the byte behind it. */
  return size == CRV_TEST_MEDIA_HEADER_LEN || data[CRV_TEST_MEDIA_HEADER_LEN] == '\n'
      || data[CRV_TEST_MEDIA_HEADER_LEN] == '\r';
}

/* Copes with a half-filled stream, since read_line adds the stream to the array before its caps,
   tags and misc are read. */
static void
stream_free (gpointer data)
{
  CrvTestMediaStream *stream = data;
  g_free (stream->id);
  if (stream->caps)
    crv_caps_unref (stream->caps);
  if (stream->tags)
    crv_tag_list_unref (stream->tags);
  if (stream->misc)
    crv_structure_free (stream->misc);
  g_free (stream);
}

/* The fields are freed without a test because read_line sets them before the event enters the
   array; the kind may still be NULL here. */
static void
event_free (gpointer data)
{
  CrvTestMediaEvent *event = data;
  g_free (event->kind);
  crv_structure_free (event->fields);
  g_free (event);
}

/* Also cleans up after a failed parse, so the optional parts may be NULL, but both arrays must
   exist. */
void
crv_test_media_free (CrvTestMedia *media)
{
  if (media == NULL)
    return;
  if (media->container_caps)
    crv_caps_unref (media->container_caps);
  /* The free functions given to the arrays in crv_test_media_parse release the elements. */
  g_ptr_array_unref (media->streams);
  g_ptr_array_unref (media->events);
  if (media->tags)
    crv_tag_list_unref (media->tags);
  if (media->toc)
    crv_toc_unref (media->toc);
  g_free (media);
}

/* A time: an integer count of nanoseconds, or "h:mm:ss.fraction". */
static gboolean
get_time (const CrvStructure *s, const gchar *name, CrvClockTime *time)
{
  /* On a missing or unreadable field *time is left as it was, which lets callers store their
     default there first and ignore the result. */
  const GValue *value = crv_structure_get_value (s, name);
  if (value == NULL)
    return FALSE;
  GValue converted = G_VALUE_INIT;
  g_value_init (&converted, G_TYPE_UINT64);
  gboolean ok = FALSE;
  if (G_VALUE_HOLDS_STRING (value)) {
    guint h = 0, m = 0;
    gdouble sec = 0;
    const gchar *text = g_value_get_string (value);
    gchar *end = NULL;
    /* Only hours and minutes come from sscanf. The seconds are taken from behind the last colon
       and read by g_ascii_strtod, which expects a dot whatever the locale. */
    if (text && sscanf (text, "%u:%u:", &h, &m) == 2) {
      const gchar *seconds = strrchr (text, ':') + 1;
      sec = g_ascii_strtod (seconds, &end);
      /* The number must run to the end of the text, so "0:00:05x" fails. "0:01:02.5" gives (0 *
         3600 + 1 * 60) + 2.5 = 62.5 seconds; the added 0.5 rounds to the nearest unit where the
         cast alone would cut off. */
      if (end != seconds && *end == '\0') {
        *time = ((CrvClockTime) h * 3600 + m * 60) * CRV_SECOND + (CrvClockTime) (sec * CRV_SECOND + 0.5);
        ok = TRUE;
      }
    }
  } else if (g_value_type_transformable (G_VALUE_TYPE (value), G_TYPE_UINT64)
             && g_value_transform (value, &converted)) {
    *time = g_value_get_uint64 (&converted);
    ok = TRUE;
  }
  g_value_unset (&converted);
  return ok;
}

static gboolean
get_flag (const CrvStructure *s, const gchar *name, gboolean fallback)
{
  /* The fallback is loaded first, so a lookup that writes nothing hands it back. */
  gboolean flag = fallback;
  crv_structure_get_boolean (s, name, &flag);
  return flag;
}

/* Returns FALSE so that a reader can set the error and leave in one statement. */
static gboolean
fail (GError **error, guint line, const gchar *what)
{
  g_set_error (error, CRV_STREAM_ERROR, CRV_STREAM_ERROR_FORMAT, "test media line %u: %s", line, what);
  return FALSE;
}

/* An absent field counts as success and leaves *tags alone, so callers start with NULL there.
   FALSE means the text was present but did not parse. The caller owns the new list. */
static gboolean
read_tags_field (const CrvStructure *s, CrvTagList **tags)
{
  const gchar *text = crv_structure_get_string (s, "tags");
  if (text == NULL)
    return TRUE;
  *tags = crv_tag_list_new_from_string (text);
  return *tags != NULL;
}

/* Inverts crv_toc_entry_type_get_nick by trying each listed type, so a new type needs a place in
   this table as well. A NULL nick is fine for g_strcmp0 and matches nothing. */
static CrvTocEntryType
toc_entry_type (const gchar *nick)
{
  static const CrvTocEntryType types[] = {
    CRV_TOC_ENTRY_TYPE_ANGLE, CRV_TOC_ENTRY_TYPE_VERSION, CRV_TOC_ENTRY_TYPE_EDITION,
    CRV_TOC_ENTRY_TYPE_TITLE, CRV_TOC_ENTRY_TYPE_TRACK, CRV_TOC_ENTRY_TYPE_CHAPTER,
  };
  for (guint i = 0; i < G_N_ELEMENTS (types); i++)
    if (g_strcmp0 (nick, crv_toc_entry_type_get_nick (types[i])) == 0)
      return types[i];
  return CRV_TOC_ENTRY_TYPE_INVALID;
}

static gboolean
read_toc_entry (CrvTestMedia *media, const CrvStructure *s, guint line, GError **error)
{
  const gchar *id = crv_structure_get_string (s, "id");
  CrvTocEntryType type = toc_entry_type (crv_structure_get_string (s, "type"));
  if (id == NULL || type == CRV_TOC_ENTRY_TYPE_INVALID)
    return fail (error, line, "a toc-entry needs an id and a type");
  /* Created on the first entry, so media without toc-entry lines keeps a NULL toc and the writer
     skips that part. */
  if (media->toc == NULL)
    media->toc = crv_toc_new (CRV_TOC_SCOPE_GLOBAL);
  CrvTocEntry *entry = crv_toc_entry_new (type, id);
  CrvClockTime start = CRV_CLOCK_TIME_NONE, stop = CRV_CLOCK_TIME_NONE;
  gboolean has_start = get_time (s, "start", &start);
  gboolean has_stop = get_time (s, "stop", &stop);
  /* One given time is enough; the other is then passed on as CRV_CLOCK_TIME_NONE. */
  if (has_start || has_stop)
    crv_toc_entry_set_start_stop_times (entry, (gint64) start, (gint64) stop);
  CrvTagList *tags = NULL;
  if (!read_tags_field (s, &tags)) {
    /* The entry belongs to nobody else until it is appended, so each failure before that must
       release it here. */
    crv_toc_entry_unref (entry);
    return fail (error, line, "the tags do not parse");
  }
  if (tags)
    crv_toc_entry_set_tags (entry, tags);
  const gchar *parent_id = crv_structure_get_string (s, "parent");
  if (parent_id == NULL) {
    /* The toc takes over the reference, so the entry is not released afterwards. */
    crv_toc_append_entry (media->toc, entry);
    return TRUE;
  }
  /* The search covers nested entries too, so a parent may itself be a child, provided its line
     came earlier. */
  CrvTocEntry *parent = crv_toc_find_entry (media->toc, parent_id);
  if (parent == NULL) {
    crv_toc_entry_unref (entry);
    return fail (error, line, "the parent entry comes later or not at all");
  }
  crv_toc_entry_append_sub_entry (parent, entry);
  return TRUE;
}

/* The array sort passes pointers to the slots, hence the double dereference. Comparing instead of
   subtracting avoids squeezing a 64-bit difference into a gint: times 5 and 3 give 1, equal times
   give 0. */
static gint
compare_events (gconstpointer a, gconstpointer b)
{
  const CrvTestMediaEvent *ea = *(CrvTestMediaEvent *const *) a;
  const CrvTestMediaEvent *eb = *(CrvTestMediaEvent *const *) b;
  return ea->time < eb->time ? -1 : ea->time > eb->time;
}

/* Stores one line in the media. Streams and events are attached before they are checked, so on
   failure the caller only has to free the media. The structure stays the caller's. */
static gboolean
read_line (CrvTestMedia *media, CrvStructure *s, guint line, GError **error)
{
  const gchar *name = crv_structure_get_name (s);
  if (strcmp (name, "container") == 0) {
    const gchar *caps = crv_structure_get_string (s, "caps");
    if (caps && (media->container_caps = crv_caps_from_string (caps)) == NULL)
      return fail (error, line, "the container caps do not parse");
    /* The results are ignored on purpose: an absent field keeps the value set in
       crv_test_media_parse. */
    get_time (s, "duration", &media->duration);
    get_time (s, "buffer-duration", &media->buffer_duration);
    media->seekable = get_flag (s, "seekable", media->seekable);
    media->live = get_flag (s, "live", media->live);
    media->stall = get_flag (s, "stall", media->stall);
    if (media->buffer_duration == 0 || media->buffer_duration == CRV_CLOCK_TIME_NONE)
      return fail (error, line, "the buffer duration must be above 0");
  } else if (strcmp (name, "tags") == 0) {
    /* The line as a whole is the tag list, with each field a tag, so it is turned back into text
       and parsed as one. */
    gchar *text = crv_structure_to_string (s);
    CrvTagList *tags = crv_tag_list_new_from_string (text);
    g_free (text);
    if (tags == NULL)
      return fail (error, line, "the tags do not parse");
    crv_tag_list_set_scope (tags, CRV_TAG_SCOPE_GLOBAL);
    /* Several tags lines add up: later ones are appended to the first list instead of replacing
       it. */
    if (media->tags) {
      crv_tag_list_insert (media->tags, tags, CRV_TAG_MERGE_APPEND);
      crv_tag_list_unref (tags);
    } else {
      media->tags = tags;
    }
  } else if (strcmp (name, "stream") == 0) {
    CrvTestMediaStream *stream = g_new0 (CrvTestMediaStream, 1);
    /* Added before any check, so that stream_free cleans up when a later step fails. */
    g_ptr_array_add (media->streams, stream);
    const gchar *caps = crv_structure_get_string (s, "caps");
    const gchar *id = crv_structure_get_string (s, "id");
    /* The stream is already counted in len, so the first one without an id becomes "stream0" (1 -
       1) and the second "stream1". */
    stream->id = id ? g_strdup (id) : g_strdup_printf ("stream%u", media->streams->len - 1);
    if (caps == NULL || (stream->caps = crv_caps_from_string (caps)) == NULL)
      return fail (error, line, "a stream needs caps that parse");
    if (!read_tags_field (s, &stream->tags))
      return fail (error, line, "the tags do not parse");
    stream->buffer_duration = CRV_CLOCK_TIME_NONE; /* the container's, once it is read */
    /* CRV_CLOCK_TIME_NONE is refused as an explicit value because it marks a stream that takes the
       container's duration. */
    if (get_time (s, "buffer-duration", &stream->buffer_duration)
        && (stream->buffer_duration == 0 || stream->buffer_duration == CRV_CLOCK_TIME_NONE))
      return fail (error, line, "the buffer duration must be above 0");
    gint size = CRV_TEST_MEDIA_DEFAULT_BUFFER_SIZE;
    /* An absent size keeps the default; only a given size of 0 or below fails, which also makes
       the cast to unsigned below lossless. */
    if (crv_structure_get_int (s, "buffer-size", &size) && size <= 0)
      return fail (error, line, "the buffer size must be above 0");
    stream->buffer_size = (guint) size;
    const gchar *misc = crv_structure_get_string (s, "misc");
    if (misc && (stream->misc = crv_structure_from_string (misc, NULL)) == NULL)
      return fail (error, line, "the misc structure does not parse");
  } else if (strcmp (name, "toc-entry") == 0) {
    return read_toc_entry (media, s, line, error);
  } else if (strcmp (name, "event") == 0) {
    CrvTestMediaEvent *event = g_new0 (CrvTestMediaEvent, 1);
    /* A copy is needed because the parser frees the structure after each line. It holds all the
       fields, including ones not looked at here, so the writer can put them out again. */
    event->fields = crv_structure_copy (s);
    event->kind = g_strdup (crv_structure_get_string (s, "kind"));
    g_ptr_array_add (media->events, event);
    if (!get_time (s, "time", &event->time) || event->kind == NULL)
      return fail (error, line, "an event needs a time and a kind");
  } else {
    return fail (error, line, "unknown line kind");
  }
  return TRUE;
}

/* Returns media the caller frees with crv_test_media_free, or NULL with the error set. A missing
   header is reported as a wrong type, a bad line as a format error. */
CrvTestMedia *
crv_test_media_parse (const gchar *text, gsize length, GError **error)
{
  g_return_val_if_fail (text != NULL, NULL);
  if (!crv_test_media_has_header ((const guint8 *) text, length)) {
    g_set_error (error, CRV_STREAM_ERROR, CRV_STREAM_ERROR_WRONG_TYPE, "not a test media file");
    return NULL;
  }
  CrvTestMedia *media = g_new0 (CrvTestMedia, 1);
  media->duration = CRV_CLOCK_TIME_NONE;
  media->seekable = TRUE;
  media->buffer_duration = DEFAULT_BUFFER_DURATION;
  media->streams = g_ptr_array_new_with_free_func (stream_free);
  media->events = g_ptr_array_new_with_free_func (event_free);
  /* The copy adds the terminating NUL that g_strsplit needs, so the text itself may come without
     one. */
  gchar *copy = g_strndup (text, length);
  gchar **lines = g_strsplit (copy, "\n", -1);
  g_free (copy);
  gboolean ok = TRUE;
  for (guint i = 1; ok && lines[i]; i++) {
    /* Stripping also removes the '\r' of CRLF line ends, and lets indented comments and blank
       lines be recognised below. */
    gchar *line = g_strstrip (lines[i]);
    if (*line == '\0' || *line == '#')
      continue;
    CrvStructure *s = crv_structure_from_string (line, NULL);
    if (s == NULL) {
      ok = fail (error, i + 1, "not a structure");
      break;
    }
    ok = read_line (media, s, i + 1, error);
    crv_structure_free (s);
  }
  g_strfreev (lines);
  if (!ok) {
    crv_test_media_free (media);
    return NULL;
  }
  /* Event lines may stand in any order in the text. The sort is stable, so events with equal times
     keep their order from the file. */
  g_ptr_array_sort (media->events, compare_events);
  /* Waits until all lines are read, since the container line may come after a stream line. */
  for (guint i = 0; i < media->streams->len; i++) {
    CrvTestMediaStream *stream = g_ptr_array_index (media->streams, i);
    if (stream->buffer_duration == CRV_CLOCK_TIME_NONE)
      stream->buffer_duration = media->buffer_duration;
  }
  return media;
}

CrvTestMedia *
crv_test_media_load (const gchar *path, GError **error)
{
  gchar *contents = NULL;
  gsize length = 0;
  if (!g_file_get_contents (path, &contents, &length, error))
    return NULL;
  CrvTestMedia *media = crv_test_media_parse (contents, length, error);
  g_free (contents);
  /* The path is put in front of parse errors only; a caller that passed no error pointer has
     nothing to prefix. */
  if (media == NULL && error && *error)
    g_prefix_error (error, "%s: ", path);
  return media;
}

/* Container caps win over those of the first stream, and the default caps serve media with
   neither. The caller owns the returned reference in each case. Parsed streams have caps, as
   read_line refuses a stream without them. */
CrvCaps *
crv_test_media_get_caps (const CrvTestMedia *media)
{
  if (media->container_caps)
    return crv_caps_ref (media->container_caps);
  if (media->streams->len > 0)
    return crv_caps_ref (((CrvTestMediaStream *) g_ptr_array_index (media->streams, 0))->caps);
  return crv_caps_from_string (CRV_TEST_MEDIA_CAPS);
}

/* Reads only the lines that decide the caps, so a file cut short by the
 * type finder's window still answers. */
CrvCaps *
crv_test_media_sniff_caps (const gchar *text, gsize length)
{
  /* Stream caps are only remembered, because a container line further down still takes precedence,
     as in crv_test_media_get_caps. */
  CrvCaps *found = NULL, *first_stream = NULL;
  gchar *copy = g_strndup (text, length);
  gchar **lines = g_strsplit (copy, "\n", -1);
  g_free (copy);
  for (guint i = 1; lines[i] && found == NULL; i++) {
    CrvStructure *s = crv_structure_from_string (g_strstrip (lines[i]), NULL);
    /* A line that does not parse is skipped, not reported: the last one may have been cut in the
       middle. */
    if (s == NULL)
      continue;
    const gchar *caps = crv_structure_get_string (s, "caps");
    if (caps && crv_structure_has_name (s, "container"))
      found = crv_caps_from_string (caps);
    else if (caps && crv_structure_has_name (s, "stream") && first_stream == NULL)
      first_stream = crv_caps_from_string (caps);
    crv_structure_free (s);
  }
  g_strfreev (lines);
  if (found) {
    if (first_stream)
      crv_caps_unref (first_stream);
    return found;
  }
  return first_stream ? first_stream : crv_caps_from_string (CRV_TEST_MEDIA_CAPS);
}

/* Gives a pattern that can be computed again from stream and index. Stream 1, index 2 starts 66,
   67, 68, and its next buffer starts at 67. Values wrap at 256, so stream 4 starts like stream 0. */
void
crv_test_media_fill_buffer (guint8 *data, gsize size, guint stream, guint64 index)
{
  for (gsize k = 0; k < size; k++)
    data[k] = (guint8) ((stream * 64 + index + k) & 0xff);
}

/* Takes over the structure and frees it, so callers must not use it afterwards and pass a copy of
   anything they keep. */
static void
append_structure (GString *out, CrvStructure *s)
{
  gchar *text = crv_structure_to_string (s);
  g_string_append (out, text);
  g_string_append_c (out, '\n');
  g_free (text);
  crv_structure_free (s);
}

/* Stores the list as a string field, the form read_tags_field reads back; no tags means no field. */
static void
set_tags_field (CrvStructure *s, CrvTagList *tags)
{
  if (tags == NULL)
    return;
  gchar *text = crv_tag_list_to_string (tags);
  crv_structure_set (s, "tags", G_TYPE_STRING, text, NULL);
  g_free (text);
}

/* Goes depth first and writes an entry before its children, each child naming it as parent, which
   is the order read_toc_entry depends on. */
static void
append_toc_entries (GString *out, GList *entries, const gchar *parent)
{
  for (GList *l = entries; l; l = l->next) {
    CrvTocEntry *entry = l->data;
    CrvStructure *s = crv_structure_new ("toc-entry",
        "id", G_TYPE_STRING, crv_toc_entry_get_uid (entry),
        "type", G_TYPE_STRING, crv_toc_entry_type_get_nick (crv_toc_entry_get_entry_type (entry)), NULL);
    if (parent)
      crv_structure_set (s, "parent", G_TYPE_STRING, parent, NULL);
    gint64 start, stop;
    if (crv_toc_entry_get_start_stop_times (entry, &start, &stop)) {
      /* A negative time stands for an unset side and is left out. */
      if (start >= 0)
        crv_structure_set (s, "start", G_TYPE_UINT64, (guint64) start, NULL);
      if (stop >= 0)
        crv_structure_set (s, "stop", G_TYPE_UINT64, (guint64) stop, NULL);
    }
    set_tags_field (s, crv_toc_entry_get_tags (entry));
    append_structure (out, s);
    append_toc_entries (out, crv_toc_entry_get_sub_entries (entry), crv_toc_entry_get_uid (entry));
  }
}

gchar *
crv_test_media_to_string (const CrvTestMedia *media)
{
  GString *out = g_string_new (CRV_TEST_MEDIA_HEADER "\n");
  CrvStructure *container = crv_structure_new ("container",
      "seekable", G_TYPE_BOOLEAN, media->seekable, "live", G_TYPE_BOOLEAN, media->live,
      "buffer-duration", G_TYPE_UINT64, media->buffer_duration, NULL);
  if (media->container_caps) {
    gchar *caps = crv_caps_to_string (media->container_caps);
    crv_structure_set (container, "caps", G_TYPE_STRING, caps, NULL);
    g_free (caps);
  }
  /* An unknown duration and a stall that is off are left out, since the parser starts from those
     same values. */
  if (media->duration != CRV_CLOCK_TIME_NONE)
    crv_structure_set (container, "duration", G_TYPE_UINT64, media->duration, NULL);
  if (media->stall)
    crv_structure_set (container, "stall", G_TYPE_BOOLEAN, TRUE, NULL);
  append_structure (out, container);
  if (media->tags) {
    gchar *text = crv_tag_list_to_string (media->tags);
    CrvStructure *tags = crv_structure_from_string (text, NULL);
    g_free (text);
    /* read_line picks the kind by structure name, so the list's own name has to give way to
       "tags". */
    crv_structure_set_name (tags, "tags");
    append_structure (out, tags);
  }
  for (guint i = 0; i < media->streams->len; i++) {
    CrvTestMediaStream *stream = g_ptr_array_index (media->streams, i);
    gchar *caps = crv_caps_to_string (stream->caps);
    CrvStructure *s = crv_structure_new ("stream", "id", G_TYPE_STRING, stream->id,
        "caps", G_TYPE_STRING, caps, NULL);
    g_free (caps);
    set_tags_field (s, stream->tags);
    /* Only a duration that differs is written. With 100 ms on the container, a 100 ms stream gets
       no field and takes the value over again when parsed. */
    if (stream->buffer_duration != media->buffer_duration)
      crv_structure_set (s, "buffer-duration", G_TYPE_UINT64, stream->buffer_duration, NULL);
    if (stream->buffer_size != CRV_TEST_MEDIA_DEFAULT_BUFFER_SIZE)
      crv_structure_set (s, "buffer-size", G_TYPE_INT, (gint) stream->buffer_size, NULL);
    if (stream->misc) {
      gchar *misc = crv_structure_to_string (stream->misc);
      crv_structure_set (s, "misc", G_TYPE_STRING, misc, NULL);
      g_free (misc);
    }
    append_structure (out, s);
  }
  if (media->toc)
    append_toc_entries (out, crv_toc_get_entries (media->toc), NULL);
  for (guint i = 0; i < media->events->len; i++) {
    CrvTestMediaEvent *event = g_ptr_array_index (media->events, i);
    /* Only the stored fields are written, so a change to the event's time or kind member does not
       show up in the text. */
    append_structure (out, crv_structure_copy (event->fields));
  }
  /* The characters outlive the GString and are the caller's to g_free. */
  return g_string_free (out, FALSE);
}
