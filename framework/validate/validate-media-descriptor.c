/* Media descriptors: the description, its XML text and the comparison. */
#include "validate-media-descriptor-private.h"

#include <string.h>

/* Holds the description that the parser and the writer fill in, and turns it into XML or compares
   it with another. The data sits in the private part of the object and is reached through
   _crv_validate_media_descriptor_info. Init prepares an empty description and finalize releases
   it, with the stream array freeing its streams and each stream its frames. Serialization and
   comparison just read it, and differences are reported on the compared descriptor, which is why
   the type implements the reporter interface. */
typedef struct {
  CrvValidateMediaInfo info;
  gchar *name;
} CrvValidateMediaDescriptorPrivate;

static void reporter_init (CrvValidateReporterInterface *iface);

G_DEFINE_TYPE_WITH_CODE (CrvValidateMediaDescriptor, crv_validate_media_descriptor, G_TYPE_OBJECT,
    G_ADD_PRIVATE (CrvValidateMediaDescriptor)
    G_IMPLEMENT_INTERFACE (CRV_TYPE_VALIDATE_REPORTER, reporter_init))

static CrvElement *
descriptor_get_pipeline (CrvValidateReporter *reporter)
{
  (void) reporter;
  /* A description is plain data and has no pipeline to offer. */
  return NULL;
}

static void
reporter_init (CrvValidateReporterInterface *iface)
{
  iface->get_pipeline = descriptor_get_pipeline;
}

/* Frames lie in the array by value, so just the string they point to is freed, not the frame
   itself. */
static void
frame_clear (gpointer data)
{
  g_free (((CrvValidateMediaFrame *) data)->checksum);
}

CrvValidateMediaStream *
_crv_validate_media_stream_new (const gchar *id)
{
  /* Zeroed memory leaves caps and tags NULL, which stands for "none" until a parser or probe sets
     them. */
  CrvValidateMediaStream *stream = g_new0 (CrvValidateMediaStream, 1);
  stream->id = g_strdup (id);
  /* Elements are copied in by value at the size of a whole frame; the array, not its callers, owns
     the checksums from then on. */
  stream->frames = g_array_new (FALSE, TRUE, sizeof (CrvValidateMediaFrame));
  g_array_set_clear_func (stream->frames, frame_clear);
  return stream;
}

static void
stream_free (gpointer data)
{
  CrvValidateMediaStream *stream = data;
  g_free (stream->id);
  g_free (stream->caps);
  g_free (stream->tags);
  g_array_unref (stream->frames);
  g_free (stream);
}

static void
crv_validate_media_descriptor_finalize (GObject *object)
{
  CrvValidateMediaInfo *info = _crv_validate_media_descriptor_info (CRV_VALIDATE_MEDIA_DESCRIPTOR (object));
  g_free (info->uri);
  g_free (info->container_caps);
  g_free (info->tags);
  /* Runs stream_free on the streams, and through it frame_clear on their frames. It must come
     before chaining up, as the private data goes away with the instance. */
  g_ptr_array_unref (info->streams);
  G_OBJECT_CLASS (crv_validate_media_descriptor_parent_class)->finalize (object);
}

static void
crv_validate_media_descriptor_class_init (CrvValidateMediaDescriptorClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_validate_media_descriptor_finalize;
}

static void
crv_validate_media_descriptor_init (CrvValidateMediaDescriptor *descriptor)
{
  CrvValidateMediaInfo *info = _crv_validate_media_descriptor_info (descriptor);
  /* Unknown rather than 0, which would be a real length. */
  info->duration = CRV_CLOCK_TIME_NONE;
  info->streams = g_ptr_array_new_with_free_func (stream_free);
}

CrvValidateMediaInfo *
_crv_validate_media_descriptor_info (CrvValidateMediaDescriptor *descriptor)
{
  CrvValidateMediaDescriptorPrivate *priv = crv_validate_media_descriptor_get_instance_private (descriptor);
  /* Points into the object itself: the caller must not free it and may use it only while it holds
     the descriptor. */
  return &priv->info;
}

gboolean
crv_validate_media_descriptor_has_frame_info (CrvValidateMediaDescriptor *descriptor)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_MEDIA_DESCRIPTOR (descriptor), FALSE);
  return _crv_validate_media_descriptor_info (descriptor)->frame_detection;
}

/* The value must not be NULL, so callers substitute a text first. Caps text can contain quotes, as
   in format="I420"; unescaped, the first of them would end the attribute early. GMarkup undoes the
   escaping on reading. */
static void
append_attribute (GString *out, const gchar *name, const gchar *value)
{
  gchar *escaped = g_markup_escape_text (value, -1);
  g_string_append_printf (out, " %s=\"%s\"", name, escaped);
  g_free (escaped);
}

static void
append_tags (GString *out, const gchar *indent, const gchar *tags)
{
  if (tags == NULL)
    return;
  g_string_append_printf (out, "%s<tags", indent);
  append_attribute (out, "content", tags);
  g_string_append (out, "/>\n");
}

/* The elements, nesting and attribute names written here must match what start_element accepts,
   since it refuses whatever it does not know. A new element or a renamed attribute has to be
   changed in both places. */
gchar *
crv_validate_media_descriptor_serialize (CrvValidateMediaDescriptor *descriptor)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_MEDIA_DESCRIPTOR (descriptor), NULL);
  const CrvValidateMediaInfo *info = _crv_validate_media_descriptor_info (descriptor);
  GString *out = g_string_new ("<file");
  append_attribute (out, "uri", info->uri ? info->uri : "");
  g_string_append_printf (out, " duration=\"%" G_GUINT64_FORMAT "\" seekable=\"%s\" frame-detection=\"%s\">\n",
      info->duration, info->seekable ? "true" : "false", info->frame_detection ? "true" : "false");
  if (info->container_caps) {
    g_string_append (out, "  <container");
    append_attribute (out, "caps", info->container_caps);
    g_string_append (out, "/>\n");
  }
  append_tags (out, "  ", info->tags);
  for (guint i = 0; i < info->streams->len; i++) {
    const CrvValidateMediaStream *stream = g_ptr_array_index (info->streams, i);
    g_string_append (out, "  <stream");
    append_attribute (out, "id", stream->id);
    /* Written even for a stream without caps, because the parser refuses a stream element that
       lacks the attribute. */
    append_attribute (out, "caps", stream->caps ? stream->caps : "");
    g_string_append (out, ">\n");
    append_tags (out, "    ", stream->tags);
    for (guint n = 0; n < stream->frames->len; n++) {
      const CrvValidateMediaFrame *f = &g_array_index (stream->frames, CrvValidateMediaFrame, n);
      /* Numbers are plain decimal and the flag is "true" or "false", the forms that read_number
         and read_flag take. */
      g_string_append_printf (out, "    <frame pts=\"%" G_GUINT64_FORMAT "\" dts=\"%" G_GUINT64_FORMAT
          "\" duration=\"%" G_GUINT64_FORMAT "\" offset=\"%" G_GUINT64_FORMAT "\" is-keyframe=\"%s\" size=\"%"
          G_GUINT64_FORMAT "\" checksum=\"%s\"/>\n", f->pts, f->dts, f->duration, f->offset,
          f->keyframe ? "true" : "false", f->size, f->checksum ? f->checksum : "");
    }
    g_string_append (out, "  </stream>\n");
  }
  g_string_append (out, "</file>\n");
  /* Frees the GString but keeps its buffer, which the caller releases with g_free. */
  return g_string_free (out, FALSE);
}

/* Exact equality without tolerance: a pts of 40000001 against 40000000 is a difference. Two
   missing checksums count as equal. */
static gboolean
frames_equal (const CrvValidateMediaFrame *a, const CrvValidateMediaFrame *b)
{
  return a->pts == b->pts && a->dts == b->dts && a->duration == b->duration && a->offset == b->offset
         && a->keyframe == b->keyframe && a->size == b->size && g_strcmp0 (a->checksum, b->checksum) == 0;
}

static gboolean
compare_frames (CrvValidateReporter *reporter, const CrvValidateMediaStream *ref, const CrvValidateMediaStream *got)
{
  /* Checked first because the loop below uses one index for both arrays. */
  if (ref->frames->len != got->frames->len) {
    crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_FRAMES, "Stream %s has %u frames, %u expected",
        got->id, got->frames->len, ref->frames->len);
    return FALSE;
  }
  for (guint n = 0; n < ref->frames->len; n++) {
    const CrvValidateMediaFrame *a = &g_array_index (ref->frames, CrvValidateMediaFrame, n);
    const CrvValidateMediaFrame *b = &g_array_index (got->frames, CrvValidateMediaFrame, n);
    if (!frames_equal (a, b)) {
      crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_FRAMES,
          "Frame %u of stream %s differs (pts %" G_GUINT64_FORMAT ", checksum %s; expected pts %" G_GUINT64_FORMAT
          ", checksum %s)", n, got->id, b->pts, b->checksum ? b->checksum : "", a->pts, a->checksum ? a->checksum : "");
      /* Stops at the first differing frame, so a stream adds at most one frame report even if a
         shift makes all later frames differ. */
      return FALSE;
    }
  }
  return TRUE;
}

/* Reports go to the compared descriptor, with the reference as the expected side. Differences are
   collected in same instead of returning at the first, so one call can report several. The uri is
   not compared, which lets copies of a medium in different places match. */
gboolean
crv_validate_media_descriptors_compare (CrvValidateMediaDescriptor *reference, CrvValidateMediaDescriptor *compared)
{
  g_return_val_if_fail (CRV_IS_VALIDATE_MEDIA_DESCRIPTOR (reference), FALSE);
  g_return_val_if_fail (CRV_IS_VALIDATE_MEDIA_DESCRIPTOR (compared), FALSE);
  const CrvValidateMediaInfo *ref = _crv_validate_media_descriptor_info (reference);
  const CrvValidateMediaInfo *got = _crv_validate_media_descriptor_info (compared);
  CrvValidateReporter *reporter = CRV_VALIDATE_REPORTER (compared);
  gboolean same = TRUE;
  if (ref->duration != got->duration) {
    crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_DURATION, "Duration %" CRV_TIME_FORMAT
        " instead of %" CRV_TIME_FORMAT, CRV_TIME_ARGS (got->duration), CRV_TIME_ARGS (ref->duration));
    same = FALSE;
  }
  if (ref->seekable != got->seekable) {
    crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_SEEKABLE, "The medium is %s, expected %s",
        got->seekable ? "seekable" : "not seekable", ref->seekable ? "seekable" : "not seekable");
    same = FALSE;
  }
  /* Compared as text, with NULL equal to NULL, so a lone stream on both sides matches. */
  if (g_strcmp0 (ref->container_caps, got->container_caps) != 0) {
    crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_CONTAINER, "Container %s, expected %s",
        got->container_caps ? got->container_caps : "none", ref->container_caps ? ref->container_caps : "none");
    same = FALSE;
  }
  if (g_strcmp0 (ref->tags, got->tags) != 0) {
    crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_TAGS, "Tags %s, expected %s",
        got->tags ? got->tags : "none", ref->tags ? ref->tags : "none");
    same = FALSE;
  }
  /* The rest pairs streams by index, which needs equal counts, so this difference ends the
     comparison. */
  if (ref->streams->len != got->streams->len) {
    crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_STREAMS, "%u streams, %u expected", got->streams->len,
        ref->streams->len);
    return FALSE;
  }
  /* Streams are paired by position, not by id: the same two streams in swapped order are reported
     as differences. */
  for (guint i = 0; i < ref->streams->len; i++) {
    const CrvValidateMediaStream *a = g_ptr_array_index (ref->streams, i);
    const CrvValidateMediaStream *b = g_ptr_array_index (got->streams, i);
    if (g_strcmp0 (a->caps, b->caps) != 0 || g_strcmp0 (a->id, b->id) != 0) {
      crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_CAPS, "Stream %s has caps %s, expected %s as %s",
          b->id, b->caps, a->caps, a->id);
      same = FALSE;
    }
    if (g_strcmp0 (a->tags, b->tags) != 0) {
      crv_validate_report (reporter, CRV_VALIDATE_ISSUE_MEDIA_TAGS, "Stream %s has tags %s, expected %s", b->id,
          b->tags ? b->tags : "none", a->tags ? a->tags : "none");
      same = FALSE;
    }
    /* Frames are compared if both sides were made with frame detection; otherwise a full analysis
       would fail against a short one for its empty frame lists. */
    if (ref->frame_detection && got->frame_detection && !compare_frames (reporter, a, b))
      same = FALSE;
  }
  return same;
}
