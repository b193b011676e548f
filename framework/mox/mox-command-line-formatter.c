/* The timeline description of the command line: reading it into a
 * timeline, writing a timeline as one, and its help. */
#include "mox-private.h"

#include <string.h>

/* ---- words ---- */

typedef struct {
  gchar *text;  /* the whole word, quotes and brackets resolved */
  gchar *key;   /* before the first bare "=", or NULL */
  gchar *value; /* after it, or NULL */
  gboolean bare_command; /* unquoted and starting with "+" or "set-" */
} Word;

/* Also used on words that never got a key or value, whose NULL fields g_free ignores. */
static void
word_free (gpointer data)
{
  Word *word = data;
  g_free (word->text);
  g_free (word->key);
  g_free (word->value);
  g_free (word);
}

/* Splits at blanks outside quotes and brackets; NULL with the error when a
 * quote or bracket is not closed. */
static GPtrArray *
split_words (const gchar *text, GError **error)
{
  GPtrArray *words = g_ptr_array_new_with_free_func (word_free);
  const gchar *p = text;
  while (TRUE) {
    while (g_ascii_isspace (*p))
      p++;
    /* Reaching the end between words is the normal way out, so empty or blank text gives an empty
       array and no error. */
    if (*p == '\0')
      return words;
    Word *word = g_new0 (Word, 1);
    GString *out = g_string_new (NULL);
    /* An offset into the resolved text, not the input, because dropped quotes and brackets make
       the two differ; -1 means no "=" was seen. */
    gssize key_end = -1;
    gboolean quoted = FALSE;
    const gchar *start = p;
    while (*p && !g_ascii_isspace (*p)) {
      if (*p == '"') {
        quoted = TRUE;
        for (p++; *p && *p != '"'; p++) {
          /* A backslash makes the next character literal, so \" does not end the quotes. As the
             very last character it is kept, and the word then fails as unclosed. */
          if (*p == '\\' && p[1])
            p++;
          g_string_append_c (out, *p);
        }
        if (*p != '"')
          goto unclosed;
        p++;
      } else if (*p == '[') {
        quoted = TRUE;
        gint depth = 0;
        for (; *p; p++) {
          /* Only the outermost brackets are dropped. For [a[b]c] the first "[" raises depth to 1
             and is skipped, the inner pair is copied, and the last "]" brings depth back to 0 and
             ends the loop, leaving a[b]c. */
          if (*p == '[' && depth++ == 0)
            continue;
          if (*p == ']' && --depth == 0)
            break;
          g_string_append_c (out, *p);
        }
        if (*p != ']')
          goto unclosed;
        p++;
      } else {
        /* Only the first "=" ahead of any quote or bracket splits the word, so a fully quoted text
           containing "=" stays a plain argument. */
        if (*p == '=' && key_end < 0 && !quoted)
          key_end = (gssize) out->len;
        g_string_append_c (out, *p++);
      }
    }
    /* The test looks at the raw input from start, since p has moved on. Quoting any part of a word
       makes it data, which is how a value beginning with "+" can be passed. */
    word->bare_command = !quoted && (start[0] == '+' || g_str_has_prefix (start, "set-"));
    /* For restrictions="video/x-raw,width=320" key_end is 12, so the key is "restrictions" and the
       value starts at offset 13, with its own "=" intact. A word that begins with "=" has key_end
       0 and gets no key. */
    if (key_end > 0 && !word->bare_command) {
      word->key = g_strndup (out->str, (gsize) key_end);
      word->value = g_strdup (out->str + key_end + 1);
    }
    word->text = g_string_free (out, FALSE);
    g_ptr_array_add (words, word);
    continue;
  unclosed:
    /* The word is not in the array yet and none of its texts are set, so it is freed by itself;
       freeing the array releases the finished words. */
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "Unclosed quote or bracket in: %s", start);
    g_string_free (out, TRUE);
    g_free (word);
    g_ptr_array_unref (words);
    return NULL;
  }
}

/* ---- reading ---- */

typedef struct {
  MOXTimeline *timeline;
  GPtrArray *words;
  /* Index of the first unread word; next_word and next_option move it forward, and nothing moves
     it back. */
  guint next;
  /* The caller's list of unusable media, or NULL when such media end the reading with an error. */
  GPtrArray *failed;
  MOXClip *last_clip; /* no reference */
  /* The caller's error location, possibly NULL. Reading stops at the first failure, so it is set
     at most once. */
  GError **error;
} Reader;

/* Returns FALSE in every case, so that callers can report and leave in one statement. The separate
   declaration carries the attribute that checks format arguments. */
static gboolean
fail (Reader *reader, const gchar *format, ...) G_GNUC_PRINTF (2, 3);

static gboolean
fail (Reader *reader, const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  gchar *message = g_strdup_vprintf (format, args);
  va_end (args);
  g_set_error_literal (reader->error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, message);
  g_free (message);
  return FALSE;
}

static Word *
next_word (Reader *reader)
{
  return reader->next < reader->words->len ? g_ptr_array_index (reader->words, reader->next++) : NULL;
}

/* The command's positional argument. */
static const gchar *
argument (Reader *reader, const gchar *command)
{
  Word *word = next_word (reader);
  /* A following command is not swallowed as the argument: in "+clip +track audio" the clip is
     reported as lacking one. The word is returned whole, so an unquoted path containing "=" still
     works. */
  if (word == NULL || word->bare_command) {
    fail (reader, "%s needs an argument", command);
    return NULL;
  }
  return word->text;
}

/* The key=value words that follow a command. */
static Word *
next_option (Reader *reader)
{
  if (reader->next >= reader->words->len)
    return NULL;
  Word *word = g_ptr_array_index (reader->words, reader->next);
  /* The word is looked at before it is taken, so one without a key stays in place for the main
     loop, which reads it as the next command. */
  if (word->key == NULL)
    return NULL;
  reader->next++;
  return word;
}

static gboolean
read_track (Reader *reader)
{
  const gchar *kind = argument (reader, "+track");
  if (kind == NULL)
    return FALSE;
  MOXTrack *track;
  if (strcmp (kind, "audio") == 0)
    track = MOX_TRACK (mox_audio_track_new ());
  else if (strcmp (kind, "video") == 0)
    track = MOX_TRACK (mox_video_track_new ());
  else
    return fail (reader, "Unknown track type: %s", kind);
  /* Sinking the floating reference gives this function one of its own, so the final unref frees
     the track when an option was wrong and it was never added. */
  g_object_ref_sink (track);
  gboolean ok = TRUE;
  for (Word *option; ok && (option = next_option (reader));) {
    if (strcmp (option->key, "restrictions") != 0) {
      ok = fail (reader, "Unknown +track option: %s", option->key);
      break;
    }
    CrvCaps *caps = crv_caps_from_string (option->value);
    if (caps == NULL) {
      ok = fail (reader, "Could not read the restrictions %s", option->value);
      break;
    }
    mox_track_set_restriction_caps (track, caps);
    crv_caps_unref (caps);
  }
  /* The track joins the timeline only after all its options were read, already carrying its
     restriction. */
  if (ok)
    mox_timeline_add_track (reader->timeline, track);
  crv_object_unref (track);
  return ok;
}

static gboolean
read_clip_option (Reader *reader, MOXClipPlace *place, const Word *option)
{
  const gchar *key = option->key;
  CrvClockTime *time = NULL;
  if (strcmp (key, "start") == 0) {
    time = &place->start;
    /* The flag tells an explicit start=0 from no start at all, which means following the layer's
       last clip. Inpoint has no flag because leaving it out equals zero. */
    place->has_start = TRUE;
  } else if (strcmp (key, "duration") == 0) {
    time = &place->duration;
    place->has_duration = TRUE;
  } else if (strcmp (key, "inpoint") == 0) {
    time = &place->inpoint;
  } else if (strcmp (key, "layer") == 0) {
    gchar *end = NULL;
    guint64 layer = g_ascii_strtoull (option->value, &end, 10);
    /* Rejects empty values, trailing characters and numbers above 1000. The limit matters because
       asking the timeline for a layer also creates the missing ones above it. */
    if (end == option->value || *end != '\0' || layer > 1000)
      return fail (reader, "Not a layer: %s", option->value);
    place->layer = (guint) layer;
    return TRUE;
  } else if (strcmp (key, "name") == 0) {
    /* Borrowed from the word, so the place must not outlive the word array. */
    place->name = option->value;
    return TRUE;
  } else {
    return fail (reader, "Unknown clip option: %s", key);
  }
  /* A single parse serves all three times through the pointer chosen above; start=2.5 stores
     2500000000 nanoseconds in place->start. */
  if (!_mox_parse_time (option->value, time))
    return fail (reader, "Not a time for %s: %s", key, option->value);
  return TRUE;
}

static gboolean
read_clip (Reader *reader, const gchar *command, const gchar *kind)
{
  const gchar *target = argument (reader, command);
  if (target == NULL)
    return FALSE;
  MOXClipPlace place = { 0 };
  /* Options are read before the clip is made, so a wrong one returns without a clip to release or
     media to load. */
  for (Word *option; (option = next_option (reader));)
    if (!read_clip_option (reader, &place, option))
      return FALSE;
  GError *clip_error = NULL;
  MOXClip *clip = _mox_clip_new_for (kind, target, reader->failed, &clip_error);
  /* Also stored when NULL, so that set- words after unusable media do not change the clip before
     it. */
  reader->last_clip = clip;
  if (clip == NULL) {
    if (clip_error == NULL)
      return TRUE; /* its media failed and was noted */
    g_propagate_error (reader->error, clip_error);
    return FALSE;
  }
  _mox_layer_place_clip (mox_timeline_get_layer (reader->timeline, place.layer), clip, &place);
  return TRUE;
}

static gboolean
read_set (Reader *reader, const gchar *command)
{
  const gchar *property = command + strlen ("set-");
  Word *word = next_word (reader);
  if (word == NULL)
    return fail (reader, "%s needs a value", command);
  /* With no current clip the value has already been consumed. If media failures were noted the
     setting is skipped along with its clip; otherwise a set- word ahead of any clip is an error. */
  if (reader->last_clip == NULL)
    return reader->failed && reader->failed->len > 0 ? TRUE : fail (reader, "%s has no clip to set", command);
  GObject *clip = G_OBJECT (reader->last_clip);
  GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (clip), property);
  if (pspec == NULL)
    return fail (reader, "The clip has no property %s", property);
  GValue value = G_VALUE_INIT;
  g_value_init (&value, pspec->value_type);
  CrvClockTime time;
  gboolean read;
  /* Unsigned 64-bit properties are tried as times first, so "set-start 2.5" becomes 2500000000.
     Text that is no time, and properties of other types, go through the general deserializer. */
  if (pspec->value_type == G_TYPE_UINT64 && _mox_parse_time (word->text, &time)) {
    g_value_set_uint64 (&value, time);
    read = TRUE;
  } else {
    read = crv_value_deserialize (&value, word->text);
  }
  if (read)
    g_object_set_property (clip, property, &value);
  g_value_unset (&value);
  return read ? TRUE : fail (reader, "Could not set %s to %s", property, word->text);
}

/* Splits the text into words, then lets each command consume its own argument and options. The
   description must come without the "mox:" prefix, which would be refused as an unknown command.
   Reading stops at the first error, and tracks and clips added up to then stay in the timeline. */
gboolean
mox_command_line_formatter_load (MOXTimeline *timeline, const gchar *description, GPtrArray *failed,
    GError **error)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline) && description != NULL, FALSE);
  GPtrArray *words = split_words (description, error);
  if (words == NULL)
    return FALSE;
  Reader reader = { timeline, words, 0, failed, NULL, error };
  gboolean ok = TRUE;
  for (Word *word; ok && (word = next_word (&reader));) {
    const gchar *command = word->text;
    if (!word->bare_command)
      ok = fail (&reader, "Unknown command: %s", command);
    else if (strcmp (command, "+track") == 0)
      ok = read_track (&reader);
    else if (strcmp (command, "+clip") == 0)
      ok = read_clip (&reader, command, "uri");
    else if (strcmp (command, "+test-clip") == 0)
      ok = read_clip (&reader, command, "test");
    else if (g_str_has_prefix (command, "set-"))
      ok = read_set (&reader, command);
    else
      ok = fail (&reader, "Unknown command: %s", command);
  }
  /* Commands, option values and clip names point into these words, so they are freed only after
     the last command has run. */
  g_ptr_array_unref (words);
  return ok;
}

void
mox_asset_failure_free (MOXAssetFailure *failure)
{
  g_free (failure->id);
  g_clear_error (&failure->error);
  g_free (failure);
}

/* ---- writing ---- */

static gboolean
needs_quotes (const gchar *text)
{
  /* An empty value has to be written as "" because otherwise no word would be there to read. */
  if (*text == '\0')
    return TRUE;
  for (const gchar *c = text; *c; c++)
    if (!g_ascii_isalnum (*c) && !strchr ("_-+/:.", *c))
      return TRUE;
  return FALSE;
}

static void
append_value (GString *out, const gchar *value)
{
  if (!needs_quotes (value)) {
    g_string_append (out, value);
    return;
  }
  g_string_append_c (out, '"');
  for (const gchar *c = value; *c; c++) {
    /* Escapes the two characters that split_words treats specially inside quotes: a"b is written
       as "a\"b". */
    if (*c == '"' || *c == '\\')
      g_string_append_c (out, '\\');
    g_string_append_c (out, *c);
  }
  g_string_append_c (out, '"');
}

static void
append_time (GString *out, const gchar *key, CrvClockTime time)
{
  gchar *text = _mox_time_to_string (time);
  g_string_append_printf (out, " %s=%s", key, text);
  g_free (text);
}

/* Tracks come first, then clips layer by layer from the top, each layer's in order of start. The
   caller frees the returned text. */
gchar *
mox_command_line_formatter_get_timeline_uri (MOXTimeline *timeline)
{
  g_return_val_if_fail (MOX_IS_TIMELINE (timeline), NULL);
  GString *out = g_string_new (MOX_COMMAND_LINE_PREFIX);
  for (GList *l = timeline->tracks; l; l = l->next) {
    g_string_append_printf (out, " +track %s", mox_track_type_name (mox_track_get_track_type (l->data)));
    CrvCaps *caps = mox_track_get_restriction_caps (l->data);
    /* Unrestricted tracks get no option, since a newly read track without one is left at its own
       default. */
    if (!crv_caps_is_any (caps)) {
      gchar *text = crv_caps_to_string (caps);
      g_string_append (out, " restrictions=");
      append_value (out, text);
      g_free (text);
    }
    crv_caps_unref (caps);
  }
  for (GList *l = timeline->layers; l; l = l->next) {
    guint priority = mox_layer_get_priority (l->data);
    GList *clips = mox_layer_get_clips (l->data);
    for (GList *c = clips; c; c = c->next) {
      MOXTimelineElement *element = c->data;
      gboolean uri = MOX_IS_URI_CLIP (element);
      g_string_append (out, uri ? " +clip " : " +test-clip ");
      append_value (out, uri ? mox_uri_clip_get_uri (c->data) : mox_test_clip_get_vpattern (c->data));
      /* Start and duration are written for each clip; without them the reader would place it after
         the previous clip and use the default length. */
      append_time (out, "start", mox_timeline_element_get_start (element));
      append_time (out, "duration", mox_timeline_element_get_duration (element));
      /* Zero is what the reader assumes for a missing inpoint or layer, so both are written only
         when they differ from it. */
      if (mox_timeline_element_get_inpoint (element) != 0)
        append_time (out, "inpoint", mox_timeline_element_get_inpoint (element));
      if (priority != 0)
        g_string_append_printf (out, " layer=%u", priority);
    }
    g_list_free_full (clips, g_object_unref);
  }
  return g_string_free (out, FALSE);
}

/* ---- help ---- */

static const struct {
  const gchar *command;
  const gchar *help;
} commands[] = {
  { "+track", "+track audio|video [restrictions=CAPS]\n"
    "    Adds a track of that kind; its stream is restricted to CAPS.\n" },
  { "+clip", "+clip URI-OR-PATH [start=T] [duration=T] [inpoint=T] [layer=N] [name=NAME]\n"
    "    Adds a clip of a media file. Without start it follows the last clip of\n"
    "    its layer, without duration it lasts to the end of its media. Layer 0\n"
    "    lies on top. T is seconds (2.5) or H:MM:SS.fraction.\n" },
  { "+test-clip", "+test-clip PATTERN [start=T] [duration=T] [inpoint=T] [layer=N] [name=NAME]\n"
    "    Adds a generated clip (one second unless a duration is given).\n" },
  { "set-", "set-PROPERTY VALUE\n"
    "    Sets a property of the last clip, such as set-name or set-start.\n" },
};

gchar *
mox_command_line_formatter_get_help (gint nargs, gchar **names)
{
  GString *out = g_string_new (NULL);
  for (guint i = 0; i < G_N_ELEMENTS (commands); i++) {
    /* Without names every command is wanted, and the inner loop is then skipped. */
    gboolean wanted = nargs <= 0;
    for (gint n = 0; !wanted && n < nargs && names && names[n]; n++) {
      /* The leading "+" is dropped on both sides, so "clip" and "+clip" find the same entry. */
      const gchar *name = names[n][0] == '+' ? names[n] + 1 : names[n];
      const gchar *command = commands[i].command[0] == '+' ? commands[i].command + 1 : commands[i].command;
      /* Prefixes count in both directions: "set-start" finds "set-", and the short "te" finds
         "test-clip". An empty name is a prefix of all and selects every command, while an unknown
         one adds nothing. */
      wanted = g_str_has_prefix (name, command) || g_str_has_prefix (command, name);
    }
    if (wanted)
      g_string_append_printf (out, "  %s\n", commands[i].help);
  }
  return g_string_free (out, FALSE);
}
