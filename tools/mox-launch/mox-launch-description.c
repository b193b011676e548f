/* The timeline description that the words left after the options make. */
#include "mox-launcher.h"

#include <string.h>

/* Turns the words left after the options into one timeline description string.
   build_timeline_description quotes each word through quote_description_word, joins them with
   spaces and, when no word is "+track", adds track clauses for the wanted types. Whether a word is
   a command also decides how the word after it is quoted. */
static gboolean
is_command (const gchar *word)
{
  return g_str_has_prefix (word, "+") || g_str_has_prefix (word, "set-");
}

static gboolean
allowed_bare (gchar c)
{
  return g_ascii_isalnum (c) || strchr ("_-+/:.", c) != NULL;
}

gchar *
quote_description_word (const gchar *word, const gchar *previous)
{
  /* Only a word that follows another argument can be key=value. Right after +clip, a=b is quoted
     whole as "a=b"; one argument later it stays bare, and a=b=c becomes a="b=c". */
  gboolean key_possible = !is_command (word) && previous != NULL && !is_command (previous);
  const gchar *value = NULL;
  gboolean needs_quoting = FALSE;
  for (const gchar *c = word; *c && !needs_quoting; c++) {
    if (key_possible && value == NULL && *c == '=') {
      value = c + 1;
      continue;
    }
    needs_quoting = !allowed_bare (*c);
  }
  if (!needs_quoting)
    return g_strdup (word);
  const gchar *eq = key_possible ? strchr (word, '=') : NULL;
  value = eq ? eq + 1 : word;
  GString *quoted = g_string_new_len (word, value - word);
  g_string_append_c (quoted, '"');
  for (const gchar *c = value; *c; c++) {
    if (*c == '"' || *c == '\\')
      g_string_append_c (quoted, '\\');
    g_string_append_c (quoted, *c);
  }
  g_string_append_c (quoted, '"');
  return g_string_free (quoted, FALSE);
}

static void
prepend_track_clause (GString *text, const gchar *kind, const gchar *caps)
{
  gchar *clause = caps ? g_strdup_printf (" +track %s  restrictions=[%s] ", kind, caps)
                       : g_strdup_printf (" +track %s ", kind);
  g_string_prepend (text, clause);
  g_free (clause);
}

gchar *
build_timeline_description (gchar **words, const ParsedOptions *options)
{
  if (words == NULL || words[0] == NULL || words[1] == NULL)
    return NULL;
  GString *text = g_string_new (" ");
  gboolean has_track = FALSE;
  for (guint i = 1; words[i]; i++) {
    /* words[0] is skipped as no part of the description, so the first real word gets NULL as its
       previous one. */
    gchar *quoted = quote_description_word (words[i], i > 1 ? words[i - 1] : NULL);
    g_string_append_printf (text, " %s", quoted);
    g_free (quoted);
    has_track = has_track || strcmp (words[i], "+track") == 0;
  }
  if (!has_track) {
    if (options->track_types & MOX_TRACK_TYPE_VIDEO)
      prepend_track_clause (text, "video", options->video_track_caps);
    /* Each clause goes to the front, so audio, added second, ends up before video; the prefix,
       added last, leads them all. */
    if (options->track_types & MOX_TRACK_TYPE_AUDIO)
      prepend_track_clause (text, "audio", options->audio_track_caps);
  }
  g_string_prepend (text, MOX_COMMAND_LINE_PREFIX);
  return g_string_free (text, FALSE);
}
