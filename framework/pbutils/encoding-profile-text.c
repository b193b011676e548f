/* Encoding profiles from text, and the tables of container media types and
 * of the default profile of each file extension. */
#include <corvane/pbutils/encoding-profile.h>

#include <stdlib.h>
#include <string.h>

/* Bare media types without fields, because the lookup compares whole names. */
static const gchar *const container_media_types[] = {
  "application/ogg", "video/webm", "video/x-matroska", "video/quicktime", "audio/x-m4a",
  "video/mpegts", "video/x-msvideo", "audio/x-wav", CRV_TEST_MEDIA_CAPS,
};

/* The extension is written without a dot, and the profile is in the syntax that
   crv_encoding_profile_from_string reads. */
typedef struct {
  const gchar *extension;
  const gchar *profile;
} ExtensionProfile;

/* Each profile text needs a "/" in it. These texts go back through the parser, and one without a
   slash could be looked up as an extension again, so the slash is what ends the recursion. Entries
   without a ":", such as "mp3", give a lone audio profile rather than a container. */
static const ExtensionProfile extension_profiles[] = {
  { "ogg", "application/ogg:video/x-theora:audio/x-vorbis" },
  { "ogv", "application/ogg:video/x-theora:audio/x-vorbis" },
  { "oga", "application/ogg:audio/x-vorbis" },
  { "webm", "video/webm:video/x-vp8:audio/x-vorbis" },
  { "mkv", "video/x-matroska:video/x-h264:audio/x-vorbis" },
  { "mp4", "video/quicktime,variant=iso:video/x-h264:audio/mpeg,mpegversion=4" },
  { "mov", "video/quicktime,variant=apple:video/x-h264:audio/mpeg,mpegversion=4" },
  { "m4a", "audio/x-m4a:audio/mpeg,mpegversion=4" },
  { "ts", "video/mpegts:video/x-h264:audio/mpeg,mpegversion=1,layer=3" },
  { "avi", "video/x-msvideo:video/x-h264:audio/mpeg,mpegversion=1,layer=3" },
  { "mp3", "audio/mpeg,mpegversion=1,layer=3" },
  { "flac", "audio/x-flac" },
  { "opus", "application/ogg:audio/x-opus" },
};

/* The match is exact and case-sensitive: "video/quicktime" is found, but
   "video/quicktime,variant=iso" is not, so callers pass the name of a caps structure and not the
   whole caps text. */
gboolean
crv_encoding_profile_is_container_media_type (const gchar *media_type)
{
  g_return_val_if_fail (media_type != NULL, FALSE);
  for (guint i = 0; i < G_N_ELEMENTS (container_media_types); i++)
    if (strcmp (container_media_types[i], media_type) == 0)
      return TRUE;
  return FALSE;
}

/* The offset of the first (or last) occurrence of the separator in text
 * outside quotes and brackets, or -1. The arrow "->" is no closing bracket. */
static gssize
find_outside (const gchar *text, const gchar *separator, gboolean last)
{
  gsize length = strlen (separator);
  gssize found = -1;
  gint depth = 0;
  gboolean quoted = FALSE;
  for (gsize i = 0; text[i]; i++) {
    gchar c = text[i];
    /* Inside quotes a backslash hides the next character, so an escaped quote does not end the
       string. Brackets and separators there count for nothing. */
    if (quoted) {
      if (c == '\\' && text[i + 1])
        i++;
      else if (c == '"')
        quoted = FALSE;
      continue;
    }
    /* The separator is tested before the brackets. At depth 0 the search for "->" therefore
       consumes both characters, and its ">" never reaches the bracket code. */
    if (depth == 0 && strncmp (text + i, separator, length) == 0) {
      found = (gssize) i;
      if (!last)
        return found;
      i += length - 1;
      continue;
    }
    /* All bracket kinds share one depth counter, and a closing bracket at depth 0 is ignored. In
       "video/x-raw(a:b):audio/x-opus" the first colon lies at depth 1 and is skipped; the second
       is found. */
    if (c == '"')
      quoted = TRUE;
    else if (c == '(' || c == '[' || c == '{' || c == '<')
      depth++;
    else if ((c == ')' || c == ']' || c == '}' || (c == '>' && (i == 0 || text[i - 1] != '-'))) && depth > 0)
      depth--;
  }
  return found;
}

/* The result holds at least one part, even for empty text, so callers may read the first without a
   check. "a:" gives "a" and an empty part. The array frees its strings. */
static GPtrArray *
split_outside (const gchar *text, const gchar *separator)
{
  GPtrArray *parts = g_ptr_array_new_with_free_func (g_free);
  const gchar *rest = text;
  gssize at;
  /* Each search may start afresh on the rest, because a match lies outside quotes and brackets,
     where depth is 0 again. */
  while ((at = find_outside (rest, separator, FALSE)) >= 0) {
    g_ptr_array_add (parts, g_strndup (rest, (gsize) at));
    rest += at + strlen (separator);
  }
  g_ptr_array_add (parts, g_strdup (rest));
  return parts;
}

/* Caps of one media type at least, neither ANY nor empty; NULL otherwise. */
static CrvCaps *
caps_from_text (const gchar *text)
{
  gchar *stripped = g_strstrip (g_strdup (text));
  CrvCaps *caps = *stripped ? crv_caps_from_string (stripped) : NULL;
  g_free (stripped);
  /* ANY and empty caps are refused because the callers read the first structure, which neither
     has. */
  if (caps && (crv_caps_is_any (caps) || crv_caps_is_empty (caps))) {
    crv_caps_unref (caps);
    caps = NULL;
  }
  return caps;
}

/* The caps must hold at least one structure, as those from caps_from_text do. Read the name before
   the caps are released. */
static const gchar *
media_type_of (const CrvCaps *caps)
{
  return crv_structure_get_name (crv_caps_get_structure (caps, 0));
}

/* Cuts "<mark><value>" off the end of text (found outside brackets); the
 * value is NULL without the mark. */
static gchar *
cut_suffix (gchar *text, const gchar *mark)
{
  /* The last mark counts, so "a+b+c" is cut into "a+b" and "c". The mark has to be a single
     character, as the value starts one past it. */
  gssize at = find_outside (text, mark, TRUE);
  if (at < 0)
    return NULL;
  gchar *value = g_strdup (text + at + 1);
  text[at] = '\0';
  return value;
}

/* [<restriction>->]<format>[+<preset>][|<presence>] */
static CrvEncodingProfile *
stream_profile_from_text (const gchar *text)
{
  CrvCaps *restriction = NULL, *format = NULL;
  CrvEncodingProfile *profile = NULL;
  gchar *format_text;
  /* The first arrow splits the text, so the restriction is everything before it. An arrow with
     nothing usable in front fails the whole profile instead of being ignored. */
  gssize arrow = find_outside (text, "->", FALSE);
  if (arrow >= 0) {
    gchar *restriction_text = g_strndup (text, (gsize) arrow);
    restriction = caps_from_text (restriction_text);
    g_free (restriction_text);
    if (restriction == NULL)
      return NULL;
    format_text = g_strdup (text + arrow + 2);
  } else {
    format_text = g_strdup (text);
  }
  /* The presence has to be cut before the preset, as it comes last: "video/x-vp8+fast|2" gives
     "2", then "fast", and leaves "video/x-vp8". In the other order the preset would be "fast|2". */
  gchar *presence_text = cut_suffix (format_text, "|");
  gchar *preset = cut_suffix (format_text, "+");
  guint64 presence = 0;
  gchar *end = NULL;
  /* The digit test comes first because g_ascii_strtoull would accept a sign and wrap "-1" to a
     huge value. "2x" fails since parsing stops at the x, an empty value fails the digit test, and
     4294967296 fails the range test where guint has 32 bits. Without a "|" the presence stays 0. */
  if (presence_text && (!g_ascii_isdigit (*g_strstrip (presence_text))
                        || (presence = g_ascii_strtoull (presence_text, &end, 10), *end != '\0')
                        || presence > G_MAXUINT))
    goto out;
  /* A "+" with only blanks after it is an error, unlike no "+" at all, which leaves the preset
     NULL. */
  if (preset && *g_strstrip (preset) == '\0')
    goto out;
  format = caps_from_text (format_text);
  if (format == NULL)
    goto out;
  /* The first structure alone picks the kind of profile. Images become video profiles, and another
     type, such as "application/ogg", leaves the profile NULL. */
  const gchar *media_type = media_type_of (format);
  if (g_str_has_prefix (media_type, "video/") || g_str_has_prefix (media_type, "image/"))
    profile = CRV_ENCODING_PROFILE (crv_encoding_video_profile_new (format, preset, restriction, (guint) presence));
  else if (g_str_has_prefix (media_type, "audio/"))
    profile = CRV_ENCODING_PROFILE (crv_encoding_audio_profile_new (format, preset, restriction, (guint) presence));
out:
  /* Success and failure both pass through here. The constructors copied what they need, so each
     local is released either way. */
  if (format)
    crv_caps_unref (format);
  if (restriction)
    crv_caps_unref (restriction);
  g_free (presence_text);
  g_free (preset);
  g_free (format_text);
  return profile;
}

/* <caps>[+<preset>] */
static CrvEncodingContainerProfile *
container_profile_from_text (const gchar *text)
{
  gchar *format_text = g_strdup (text);
  gchar *preset = cut_suffix (format_text, "+");
  CrvCaps *format = caps_from_text (format_text);
  CrvEncodingContainerProfile *container = NULL;
  /* The strip works in place, so the preset handed over has no blanks around it; one that is blank
     throughout gives no container. */
  if (format && (preset == NULL || *g_strstrip (preset)))
    container = crv_encoding_container_profile_new (NULL, NULL, format, preset);
  if (format)
    crv_caps_unref (format);
  g_free (preset);
  g_free (format_text);
  return container;
}

/* Letter case is ignored, so "MP4" finds "mp4". The table text is parsed anew on each call, and
   the caller gets a profile of its own. */
static CrvEncodingProfile *
profile_of_extension (const gchar *text)
{
  for (guint i = 0; i < G_N_ELEMENTS (extension_profiles); i++)
    if (g_ascii_strcasecmp (extension_profiles[i].extension, text) == 0)
      return crv_encoding_profile_from_string (extension_profiles[i].profile);
  return NULL;
}

static CrvEncodingProfile *
single_profile_from_text (const gchar *text)
{
  CrvCaps *caps = caps_from_text (text);
  /* The type is looked up while the caps are still held. The size test sends caps of several
     structures down the stream path. */
  gboolean container = caps && crv_caps_get_size (caps) == 1
                       && crv_encoding_profile_is_container_media_type (media_type_of (caps));
  if (caps)
    crv_caps_unref (caps);
  if (container)
    return CRV_ENCODING_PROFILE (container_profile_from_text (text));
  CrvEncodingProfile *profile = stream_profile_from_text (text);
  /* The extension table is the last resort, tried only for text without a slash, so a malformed
     media type is not taken for an extension. */
  if (profile == NULL && strchr (text, '/') == NULL)
    profile = profile_of_extension (text);
  return profile;
}

/* Text without an outer ":" is a single profile or an extension. Otherwise the first part is the
   container and the others are its streams: "application/ogg:audio/x-opus" gives an Ogg container
   with one audio child. The caller owns the result, which is NULL if any part fails. */
CrvEncodingProfile *
crv_encoding_profile_from_string (const gchar *text)
{
  g_return_val_if_fail (text != NULL, NULL);
  GPtrArray *parts = split_outside (text, ":");
  CrvEncodingProfile *result = NULL;
  if (parts->len == 1) {
    result = single_profile_from_text (parts->pdata[0]);
  } else {
    CrvEncodingContainerProfile *container = container_profile_from_text (parts->pdata[0]);
    for (guint i = 1; container && i < parts->len; i++) {
      CrvEncodingProfile *child = stream_profile_from_text (parts->pdata[i]);
      /* One bad part discards the whole container, and clearing the pointer also ends the loop. A
         refused child needs no release here, as the add call consumes it even then. */
      if (child == NULL || !crv_encoding_container_profile_add_profile (container, child))
        g_clear_object (&container);
    }
    result = CRV_ENCODING_PROFILE (container);
  }
  g_ptr_array_unref (parts);
  return result;
}
