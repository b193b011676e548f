/* Reading a stored media description: the XML that the writer makes,
 * through GMarkup, refusing files above the size bound. */
#include "validate-media-descriptor-private.h"

#include <glib/gstdio.h>
#include <stdlib.h>
#include <string.h>

/* Turns the XML text of a description into a new descriptor object. The constructor that takes a
   path checks and reads the file, then hands its text to the one that takes XML, which runs
   GMarkup over it. GMarkup calls start_element and end_element as elements open and close; they
   share a ParseState that points into the object and remembers the open stream. Since the data
   hangs off the object from the start, a failed parse is undone by dropping that one reference. */
struct _CrvValidateMediaDescriptorParser {
  CrvValidateMediaDescriptor parent;
};

G_DEFINE_TYPE (CrvValidateMediaDescriptorParser, crv_validate_media_descriptor_parser,
    CRV_TYPE_VALIDATE_MEDIA_DESCRIPTOR)

static void
crv_validate_media_descriptor_parser_class_init (CrvValidateMediaDescriptorParserClass *klass)
{
  (void) klass;
}

static void
crv_validate_media_descriptor_parser_init (CrvValidateMediaDescriptorParser *parser)
{
  (void) parser;
}

typedef struct {
  CrvValidateMediaInfo *info;
  CrvValidateMediaStream *stream; /* the open <stream>, or NULL */
  gboolean seen_file;
} ParseState;

/* Searches GMarkup's parallel arrays, of which names ends in NULL. The result points into them and
   lasts no longer than the callback, so what is kept has to be copied. NULL means the attribute is
   absent. */
static const gchar *
attribute (const gchar **names, const gchar **values, const gchar *name)
{
  for (guint i = 0; names[i]; i++)
    if (strcmp (names[i], name) == 0)
      return values[i];
  return NULL;
}

static gboolean
read_number (const gchar *text, guint64 *value)
{
  gchar *end = NULL;
  /* The digit test comes first because g_ascii_strtoull accepts leading spaces and a sign: "-1"
     would come back as 18446744073709551615. It refuses an empty string too. */
  if (text == NULL || !g_ascii_isdigit (*text))
    return FALSE;
  *value = g_ascii_strtoull (text, &end, 10);
  /* The number must fill the whole text: "12a" fails, although *value already holds 12. */
  return *end == '\0';
}

static gboolean
read_flag (const gchar *text, gboolean *value)
{
  /* g_strcmp0 copes with the NULL of a missing attribute. The match is exact, so "TRUE" and "1"
     fail and leave *value as it was. */
  if (g_strcmp0 (text, "true") == 0 || g_strcmp0 (text, "false") == 0) {
    *value = strcmp (text, "true") == 0;
    return TRUE;
  }
  return FALSE;
}

static gboolean
read_frame (const gchar **names, const gchar **values, CrvValidateMediaFrame *frame)
{
  const gchar *checksum = attribute (names, values, "checksum");
  if (!read_number (attribute (names, values, "pts"), &frame->pts)
      || !read_number (attribute (names, values, "dts"), &frame->dts)
      || !read_number (attribute (names, values, "duration"), &frame->duration)
      || !read_number (attribute (names, values, "offset"), &frame->offset)
      || !read_number (attribute (names, values, "size"), &frame->size)
      || !read_flag (attribute (names, values, "is-keyframe"), &frame->keyframe) || checksum == NULL)
    return FALSE;
  /* Copied last, when nothing can fail any more, so a refused frame owns no memory and
     start_element can simply drop it. */
  frame->checksum = g_strdup (checksum);
  return TRUE;
}

static void
start_element (GMarkupParseContext *context, const gchar *element, const gchar **names, const gchar **values,
    gpointer user_data, GError **error)
{
  ParseState *state = user_data;
  CrvValidateMediaInfo *info = state->info;
  /* The head of the stack is the element being opened and the next entry its parent: for a frame
     it reads frame, stream, file. A root element has no next entry, hence NULL. */
  const gchar *parent = g_markup_parse_context_get_element_stack (context)->next
      ? g_markup_parse_context_get_element_stack (context)->next->data : NULL;
  /* Stays FALSE when no branch matches, so an unknown element, or a known one under the wrong
     parent such as a frame right under file, fails the parse. */
  gboolean ok = FALSE;
  if (strcmp (element, "file") == 0 && parent == NULL && !state->seen_file) {
    const gchar *uri = attribute (names, values, "uri");
    state->seen_file = TRUE;
    ok = uri && read_number (attribute (names, values, "duration"), &info->duration)
         && read_flag (attribute (names, values, "seekable"), &info->seekable)
         && read_flag (attribute (names, values, "frame-detection"), &info->frame_detection);
    info->uri = g_strdup (uri);
  } else if (strcmp (element, "container") == 0 && g_strcmp0 (parent, "file") == 0) {
    const gchar *caps = attribute (names, values, "caps");
    /* A second container is refused, which also keeps the first string from being overwritten and
       leaked. */
    ok = caps != NULL && info->container_caps == NULL;
    if (ok)
      info->container_caps = g_strdup (caps);
  } else if (strcmp (element, "tags") == 0 && (g_strcmp0 (parent, "file") == 0 || g_strcmp0 (parent, "stream") == 0)) {
    const gchar *content = attribute (names, values, "content");
    /* Under a stream parent state->stream is set, because a refused stream element has already
       ended the parse. */
    gchar **into = g_strcmp0 (parent, "file") == 0 ? &info->tags : &state->stream->tags;
    ok = content != NULL && *into == NULL;
    if (ok)
      *into = g_strdup (content);
  } else if (strcmp (element, "stream") == 0 && g_strcmp0 (parent, "file") == 0) {
    const gchar *id = attribute (names, values, "id"), *caps = attribute (names, values, "caps");
    ok = id && caps;
    if (ok) {
      state->stream = _crv_validate_media_stream_new (id);
      state->stream->caps = g_strdup (caps);
      g_ptr_array_add (info->streams, state->stream);
    }
  } else if (strcmp (element, "frame") == 0 && g_strcmp0 (parent, "stream") == 0) {
    /* Copied into the array by value, checksum pointer included, so the array owns that string and
       it must not be freed here. */
    CrvValidateMediaFrame frame = { 0 };
    ok = read_frame (names, values, &frame);
    if (ok)
      g_array_append_val (state->stream->frames, frame);
  }
  if (!ok) {
    gint line, column;
    g_markup_parse_context_get_position (context, &line, &column);
    g_set_error (error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
        "Line %d: <%s> is out of place or lacks a valid attribute", line, element);
  }
}

static void
end_element (GMarkupParseContext *context, const gchar *element, gpointer user_data, GError **error)
{
  (void) context;
  (void) error;
  ParseState *state = user_data;
  /* The name is enough, as a stream is accepted only directly under file and so cannot nest. */
  if (strcmp (element, "stream") == 0)
    state->stream = NULL;
}

static const GMarkupParser markup_parser = { start_element, end_element, NULL, NULL, NULL };

CrvValidateMediaDescriptorParser *
crv_validate_media_descriptor_parser_new_from_xml (CrvValidateRunner *runner, const gchar *xml, GError **error)
{
  g_return_val_if_fail (xml != NULL, NULL);
  CrvValidateMediaDescriptorParser *parser = g_object_new (CRV_TYPE_VALIDATE_MEDIA_DESCRIPTOR_PARSER, NULL);
  ParseState state = { _crv_validate_media_descriptor_info (CRV_VALIDATE_MEDIA_DESCRIPTOR (parser)), NULL, FALSE };
  GMarkupParseContext *context = g_markup_parse_context_new (&markup_parser, G_MARKUP_PREFIX_ERROR_POSITION, &state,
      NULL);
  /* end_parse catches text that stops with elements still open. It is skipped after a failed
     parse, which has already set the error. */
  gboolean ok = g_markup_parse_context_parse (context, xml, -1, error) && g_markup_parse_context_end_parse (context, error);
  g_markup_parse_context_free (context);
  /* Text holding just an XML comment starts no element, so start_element had nothing to refuse. */
  if (ok && !state.seen_file) {
    g_set_error (error, G_MARKUP_ERROR, G_MARKUP_ERROR_EMPTY, "No <file> element: not a media description");
    ok = FALSE;
  }
  if (!ok) {
    g_object_unref (parser);
    return NULL;
  }
  crv_validate_reporter_set_name (CRV_VALIDATE_REPORTER (parser), state.info->uri);
  if (runner)
    crv_validate_reporter_set_runner (CRV_VALIDATE_REPORTER (parser), runner);
  return parser;
}

CrvValidateMediaDescriptorParser *
crv_validate_media_descriptor_parser_new (CrvValidateRunner *runner, const gchar *path, GError **error)
{
  g_return_val_if_fail (path != NULL, NULL);
  GStatBuf st;
  /* Tested before reading, so an oversized file is refused without loading it; exactly the maximum
     size passes. When g_stat fails both tests are passed over, and g_file_get_contents reports the
     reason. */
  if (g_stat (path, &st) == 0 && S_ISREG (st.st_mode) && st.st_size > CRV_VALIDATE_MEDIA_DESCRIPTOR_MAX_SIZE) {
    g_set_error (error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "%s is larger than %d bytes: not a media description",
        path, CRV_VALIDATE_MEDIA_DESCRIPTOR_MAX_SIZE);
    return NULL;
  }
  if (g_stat (path, &st) == 0 && !S_ISREG (st.st_mode)) {
    g_set_error (error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "%s is not a regular file", path);
    return NULL;
  }
  gchar *xml = NULL;
  if (!g_file_get_contents (path, &xml, NULL, error))
    return NULL;
  CrvValidateMediaDescriptorParser *parser = crv_validate_media_descriptor_parser_new_from_xml (runner, xml, error);
  g_free (xml);
  return parser;
}
