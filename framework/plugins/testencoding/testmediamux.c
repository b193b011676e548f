/* testmediamux: writes the streams of its request pads as one test-media
 * file: the container caps of "format", one stream line per pad with its
 * last caps and stream tags, the global tags and TOC that came, and the
 * duration that was really played. The file is written whole under a
 * temporary name beside "location" and renamed into place at the end, or
 * once the action signal "finish" is emitted: the next buffer then ends
 * every stream where it is. */
#include "testencoding.h"

#include <glib/gstdio.h>
#include <string.h>
#include <unistd.h>

/* Buffers are measured and then dropped: mux_collect keeps only sizes and times, one MuxStream per
   pad, while mux_event gathers caps, tags and the TOC. When a round brings no buffer, or a finish
   was asked for, finish turns this state into a CrvTestMedia, makes text of it and writes it out.
   One lock covers the gathered state, the settings and the pad list, since streaming, property
   calls and the signal may come from different threads. Going from READY to PAUSED clears what an
   earlier run gathered but keeps the pads. */
typedef struct {
  CrvCaps *caps;
  CrvTagList *tags;
  CrvClockTime end;
  CrvClockTime buffer_duration;
  guint buffer_size;
} MuxStream;

struct _CrvTestMediaMux {
  CrvElement parent;
  CrvCollectPads *collect;
  GMutex lock;
  gchar *location;
  CrvCaps *format;      /* NULL: one elementary stream, no container line */
  GHashTable *streams;  /* CrvPad* -> MuxStream*, with the lock */
  /* Gives media_of a stable order to number streams in, which the hash table lacks. */
  GPtrArray *pads;      /* in the order requested */
  /* Tags of global scope merged from all pads; NULL until some arrive. */
  CrvTagList *tags;
  CrvToc *toc;
  /* Only goes up, so the name of a released pad is not given out again. */
  guint next_pad;
  /* Read at the end of each mux_collect and cleared on the way from READY to PAUSED. */
  gboolean finish_asked; /* with the lock */
};

G_DEFINE_TYPE (CrvTestMediaMux, crv_test_media_mux, CRV_TYPE_ELEMENT)

enum { PROP_0, PROP_LOCATION, PROP_FORMAT };

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink_%u", CRV_PAD_SINK, CRV_PAD_REQUEST,
    CRV_STATIC_CAPS_ANY);

/* Value destructor of the streams table, so taking a pad's entry out also drops its caps and tags,
   either of which may not have come yet. */
static void
mux_stream_free (gpointer data)
{
  MuxStream *stream = data;
  if (stream->caps)
    crv_caps_unref (stream->caps);
  if (stream->tags)
    crv_tag_list_unref (stream->tags);
  g_free (stream);
}

/* Needs no check for NULL caps, because media_of makes a line only for a stream that has them. */
static void
media_stream_free (gpointer data)
{
  CrvTestMediaStream *stream = data;
  g_free (stream->id);
  crv_caps_unref (stream->caps);
  if (stream->tags)
    crv_tag_list_unref (stream->tags);
  g_free (stream);
}

/* With the lock. */
static CrvTestMedia *
media_of (CrvTestMediaMux *self)
{
  /* Takes references rather than deep copies. They stay valid for finish after it lets the lock
     go, as mux_event puts a new tag list in place of the old one instead of changing it. */
  CrvTestMedia *media = g_new0 (CrvTestMedia, 1);
  media->container_caps = self->format ? crv_caps_ref (self->format) : NULL;
  media->seekable = TRUE;
  media->streams = g_ptr_array_new_with_free_func (media_stream_free);
  media->events = g_ptr_array_new ();
  media->tags = self->tags ? crv_tag_list_ref (self->tags) : NULL;
  media->toc = self->toc ? crv_toc_ref (self->toc) : NULL;
  media->duration = 0;
  /* Fallback for streams whose measured buffer carried no duration. */
  media->buffer_duration = 100 * CRV_MSECOND;
  guint videos = 0, audios = 0, others = 0;
  /* Numbers each kind on its own in request order: pads with video, audio and video caps become
     video0, audio0 and video1. Images count as video. */
  for (guint i = 0; i < self->pads->len; i++) {
    MuxStream *stream = g_hash_table_lookup (self->streams, g_ptr_array_index (self->pads, i));
    /* Without caps there is nothing to describe the stream by. It is left out, takes no number and
       does not count towards the duration. */
    if (stream->caps == NULL)
      continue;
    const gchar *media_type = crv_structure_get_name (crv_caps_get_structure (stream->caps, 0));
    CrvTestMediaStream *line = g_new0 (CrvTestMediaStream, 1);
    if (g_str_has_prefix (media_type, "video/") || g_str_has_prefix (media_type, "image/"))
      line->id = g_strdup_printf ("video%u", videos++);
    else if (g_str_has_prefix (media_type, "audio/"))
      line->id = g_strdup_printf ("audio%u", audios++);
    else
      line->id = g_strdup_printf ("stream%u", others++);
    line->caps = crv_caps_ref (stream->caps);
    line->tags = stream->tags ? crv_tag_list_ref (stream->tags) : NULL;
    line->buffer_duration = stream->buffer_duration != CRV_CLOCK_TIME_NONE ? stream->buffer_duration
                                                                            : media->buffer_duration;
    line->buffer_size = stream->buffer_size ? stream->buffer_size : CRV_TEST_MEDIA_DEFAULT_BUFFER_SIZE;
    /* The longest stream sets the duration: ends at 2 s and 3 s give 3 s. If no buffer had a
       timestamp it stays 0. */
    if (stream->end != CRV_CLOCK_TIME_NONE && stream->end > media->duration)
      media->duration = stream->end;
    g_ptr_array_add (media->streams, line);
  }
  return media;
}

/* Returns TRUE only once the rename is done. Until then location keeps its former content, so a
   failed write does not leave half a file there. */
static gboolean
write_whole (const gchar *location, const gchar *text, GError **error)
{
  gchar *folder = g_path_get_dirname (location);
  gchar *base = g_path_get_basename (location);
  /* The temporary file shares the target's folder because a rename cannot cross file systems. For
     "out.txt" the name is ".out.txt.XXXXXX", with the X's filled in by g_mkstemp. */
  gchar *template = g_strdup_printf ("%s" G_DIR_SEPARATOR_S ".%s.XXXXXX", folder, base);
  gboolean ok = FALSE;
  gint fd = g_mkstemp (template);
  /* Nothing was created, so the jump passes over the unlink below. */
  if (fd < 0) {
    g_set_error (error, G_FILE_ERROR, g_file_error_from_errno (errno), "Could not create a file in %s: %s", folder,
        g_strerror (errno));
    goto out;
  }
  /* Only the reserved name is needed, since g_file_set_contents works by name. */
  close (fd);
  ok = g_file_set_contents (template, text, -1, error);
  if (ok && g_rename (template, location) != 0) {
    g_set_error (error, G_FILE_ERROR, g_file_error_from_errno (errno), "Could not rename %s to %s: %s", template,
        location, g_strerror (errno));
    ok = FALSE;
  }
  /* Covers a failed write as well as a failed rename, so no temporary file stays behind. */
  if (!ok)
    g_unlink (template);
out:
  g_free (template);
  g_free (base);
  g_free (folder);
  return ok;
}

/* Takes its snapshot under the lock and does the slow text and disk work without it, so queries
   and property calls need not wait. It posts either an error or EOS. EOS comes after the rename,
   so whoever waits for that message finds the whole file. */
static void
finish (CrvTestMediaMux *self)
{
  g_mutex_lock (&self->lock);
  CrvTestMedia *media = media_of (self);
  /* Read at the end of the run, so a location set while buffers still flow is the one used. */
  gchar *location = g_strdup (self->location);
  g_mutex_unlock (&self->lock);
  gchar *text = crv_test_media_to_string (media);
  crv_test_media_free (media);
  GError *error = NULL;
  if (location == NULL) {
    CRV_ELEMENT_ERROR (self, RESOURCE, NOT_FOUND, ("No file name specified for writing."), (NULL));
  } else if (!write_whole (location, text, &error)) {
    CRV_ELEMENT_ERROR (self, RESOURCE, WRITE, ("Could not write to file \"%s\".", location), ("%s", error->message));
    g_error_free (error);
  } else {
    crv_element_post_message (CRV_ELEMENT (self), crv_message_new_eos (CRV_OBJECT (self)));
  }
  g_free (text);
  g_free (location);
}

/* Takes at most one buffer from each pad per call. A call in which no pad has one is taken as the
   end of all streams. */
static CrvFlowReturn
mux_collect (CrvCollectPads *pads, gpointer user_data)
{
  CrvTestMediaMux *self = user_data;
  gboolean any = FALSE;
  GList *data = crv_collect_pads_get_data (pads);
  for (GList *l = data; l; l = l->next) {
    CrvCollectData *pad_data = l->data;
    CrvBuffer *buffer = crv_collect_pads_pop (pads, pad_data);
    if (buffer == NULL)
      continue;
    any = TRUE;
    g_mutex_lock (&self->lock);
    /* Finds nothing once mux_release_pad has dropped the entry; the buffer is then freed without
       being counted. */
    MuxStream *stream = g_hash_table_lookup (self->streams, pad_data->pad);
    if (stream) {
      CrvClockTime pts = CRV_BUFFER_PTS (buffer), duration = CRV_BUFFER_DURATION (buffer);
      /* One buffer stands for the whole stream in the file. An empty buffer leaves the size at 0,
         so the next one sets both fields again. */
      if (stream->buffer_size == 0) {
        stream->buffer_size = (guint) crv_buffer_get_size (buffer);
        stream->buffer_duration = duration;
      }
      if (pts != CRV_CLOCK_TIME_NONE) {
        /* A pts of 2 s with a duration of 40 ms ends at 2.04 s; without a duration the end is the
           pts itself. */
        CrvClockTime end = pts + (duration != CRV_CLOCK_TIME_NONE ? duration : 0);
        /* The end only moves forward, so buffers that come out of pts order cannot shorten the
           stream. */
        if (stream->end == CRV_CLOCK_TIME_NONE || end > stream->end)
          stream->end = end;
      }
    }
    g_mutex_unlock (&self->lock);
    crv_buffer_unref (buffer);
  }
  g_list_free (data);
  g_mutex_lock (&self->lock);
  /* Looked at after this round's buffers are counted, so the ones that trigger the finish still
     add to the duration. */
  gboolean finishing = self->finish_asked;
  g_mutex_unlock (&self->lock);
  if (any && !finishing)
    return CRV_FLOW_OK;
  finish (self);
  /* Returned even when finish could only post an error: the streams are over either way. */
  return CRV_FLOW_EOS;
}

/* Takes the event over and returns TRUE for every kind. Caps, tags and TOC leave their content in
   the shared state; other kinds are simply dropped. */
static gboolean
mux_event (CrvCollectPads *pads, CrvCollectData *data, CrvEvent *event, gpointer user_data)
{
  (void) pads;
  CrvTestMediaMux *self = user_data;
  g_mutex_lock (&self->lock);
  MuxStream *stream = g_hash_table_lookup (self->streams, data->pad);
  if (stream && CRV_EVENT_TYPE (event) == CRV_EVENT_CAPS) {
    CrvCaps *caps;
    crv_event_parse_caps (event, &caps);
    crv_caps_replace (&stream->caps, caps);
  } else if (stream && CRV_EVENT_TYPE (event) == CRV_EVENT_TAG) {
    CrvTagList *tags;
    crv_event_parse_tag (event, &tags);
    /* Global tags from any pad meet in one list of the muxer, while the others stay with their
       stream. */
    CrvTagList **into = crv_tag_list_get_scope (tags) == CRV_TAG_SCOPE_GLOBAL ? &self->tags : &stream->tags;
    /* Merges into a fresh list, because finish may be reading the current one through a reference
       without the lock. With REPLACE a new title overrides the old title, and tags the event does
       not name are kept. */
    CrvTagList *merged = *into ? crv_tag_list_copy (*into) : crv_tag_list_new_empty ();
    crv_tag_list_insert (merged, tags, CRV_TAG_MERGE_REPLACE);
    if (*into)
      crv_tag_list_unref (*into);
    *into = merged;
  } else if (CRV_EVENT_TYPE (event) == CRV_EVENT_TOC) {
    CrvToc *toc;
    crv_event_parse_toc (event, &toc, NULL);
    if (self->toc)
      crv_toc_unref (self->toc);
    /* The last TOC wins, whichever pad brought it. */
    self->toc = toc;
  }
  g_mutex_unlock (&self->lock);
  crv_event_unref (event);
  return TRUE;
}

/* Ignores the wished name and caps and names pads by a counter. The MuxStream is in the table
   before the collect pads and the element learn of the pad, so the callbacks find it from the
   first event on. */
static CrvPad *
mux_request_new_pad (CrvElement *element, CrvPadTemplate *templ, const gchar *name, const CrvCaps *caps)
{
  (void) name;
  (void) caps;
  CrvTestMediaMux *self = CRV_TEST_MEDIA_MUX (element);
  g_mutex_lock (&self->lock);
  gchar *pad_name = g_strdup_printf ("sink_%u", self->next_pad++);
  g_mutex_unlock (&self->lock);
  CrvPad *pad = crv_pad_new_from_template (templ, pad_name);
  g_free (pad_name);
  MuxStream *stream = g_new0 (MuxStream, 1);
  stream->end = CRV_CLOCK_TIME_NONE;
  stream->buffer_duration = CRV_CLOCK_TIME_NONE;
  g_mutex_lock (&self->lock);
  /* The table and the array hold plain pointers without a reference, so mux_release_pad must take
     the pad out of both before the element lets go of it. */
  g_hash_table_insert (self->streams, pad, stream);
  g_ptr_array_add (self->pads, pad);
  g_mutex_unlock (&self->lock);
  crv_collect_pads_add_pad (self->collect, pad);
  crv_element_add_pad (element, pad);
  return pad;
}

/* Stops collecting from the pad first, then forgets it. What its stream had gathered goes too, so
   a pad released before the end has no line in the file. */
static void
mux_release_pad (CrvElement *element, CrvPad *pad)
{
  CrvTestMediaMux *self = CRV_TEST_MEDIA_MUX (element);
  crv_collect_pads_remove_pad (self->collect, pad);
  g_mutex_lock (&self->lock);
  g_hash_table_remove (self->streams, pad);
  g_ptr_array_remove (self->pads, pad);
  g_mutex_unlock (&self->lock);
  crv_element_remove_pad (element, pad);
}

/* The position is the furthest end any stream has reached. */
static gboolean
mux_query (CrvElement *element, CrvQuery *query)
{
  CrvTestMediaMux *self = CRV_TEST_MEDIA_MUX (element);
  if (CRV_QUERY_TYPE (query) != CRV_QUERY_POSITION)
    return CRV_ELEMENT_CLASS (crv_test_media_mux_parent_class)->query (element, query);
  CrvFormat format;
  crv_query_parse_position (query, &format, NULL);
  /* Positions are known in time only, so other formats go unanswered. */
  if (format != CRV_FORMAT_TIME)
    return FALSE;
  /* Also the answer before the first timed buffer: position 0, not a failure. */
  CrvClockTime position = 0;
  g_mutex_lock (&self->lock);
  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init (&iter, self->streams);
  while (g_hash_table_iter_next (&iter, NULL, &value)) {
    MuxStream *stream = value;
    if (stream->end != CRV_CLOCK_TIME_NONE && stream->end > position)
      position = stream->end;
  }
  g_mutex_unlock (&self->lock);
  crv_query_set_position (query, CRV_FORMAT_TIME, (gint64) position);
  return TRUE;
}

/* Only sets a flag; the file is written by a later mux_collect. A caller must wait for the EOS or
   error message, as the signal returns before the file exists. */
static void
mux_finish_now (CrvTestMediaMux *self)
{
  g_mutex_lock (&self->lock);
  self->finish_asked = TRUE;
  g_mutex_unlock (&self->lock);
}

/* Puts every stream back to the values mux_request_new_pad gives, so a second run does not inherit
   caps, tags or times. The pads stay, and so do location and format. */
static void
reset_streams (CrvTestMediaMux *self)
{
  g_mutex_lock (&self->lock);
  self->finish_asked = FALSE;
  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init (&iter, self->streams);
  while (g_hash_table_iter_next (&iter, NULL, &value)) {
    MuxStream *stream = value;
    g_clear_pointer (&stream->caps, crv_caps_unref);
    g_clear_pointer (&stream->tags, crv_tag_list_unref);
    stream->end = CRV_CLOCK_TIME_NONE;
    stream->buffer_duration = CRV_CLOCK_TIME_NONE;
    stream->buffer_size = 0;
  }
  g_clear_pointer (&self->tags, crv_tag_list_unref);
  g_clear_pointer (&self->toc, crv_toc_unref);
  g_mutex_unlock (&self->lock);
}

/* The reset comes before collecting starts, otherwise it could wipe caps or tags of the new run.
   Both steps happen before the parent handles the transition. */
static CrvStateChangeResult
mux_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvTestMediaMux *self = CRV_TEST_MEDIA_MUX (element);
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    reset_streams (self);
    crv_collect_pads_start (self->collect);
  } else if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY) {
    crv_collect_pads_stop (self->collect);
  }
  return CRV_ELEMENT_CLASS (crv_test_media_mux_parent_class)->change_state (element, transition);
}

static void
mux_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  CrvTestMediaMux *self = CRV_TEST_MEDIA_MUX (object);
  g_mutex_lock (&self->lock);
  if (id == PROP_LOCATION) {
    g_free (self->location);
    self->location = g_value_dup_string (value);
  } else if (id == PROP_FORMAT) {
    if (self->format)
      crv_caps_unref (self->format);
    /* NULL is a valid value and makes media_of leave the container caps out. */
    self->format = g_value_dup_boxed (value);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
  g_mutex_unlock (&self->lock);
}

static void
mux_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvTestMediaMux *self = CRV_TEST_MEDIA_MUX (object);
  g_mutex_lock (&self->lock);
  if (id == PROP_LOCATION)
    g_value_set_string (value, self->location);
  else if (id == PROP_FORMAT)
    g_value_set_boxed (value, self->format);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  g_mutex_unlock (&self->lock);
}

/* Takes no lock, since nobody else holds the object any more. The pads array owns nothing but its
   own storage. */
static void
mux_finalize (GObject *object)
{
  CrvTestMediaMux *self = CRV_TEST_MEDIA_MUX (object);
  crv_object_unref (self->collect);
  g_hash_table_unref (self->streams);
  g_ptr_array_unref (self->pads);
  g_free (self->location);
  if (self->format)
    crv_caps_unref (self->format);
  if (self->tags)
    crv_tag_list_unref (self->tags);
  if (self->toc)
    crv_toc_unref (self->toc);
  g_mutex_clear (&self->lock);
  G_OBJECT_CLASS (crv_test_media_mux_parent_class)->finalize (object);
}

static void
crv_test_media_mux_class_init (CrvTestMediaMuxClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  object_class->set_property = mux_set_property;
  object_class->get_property = mux_get_property;
  object_class->finalize = mux_finalize;
  g_object_class_install_property (object_class, PROP_LOCATION, g_param_spec_string ("location", "Location",
      "The file to write", NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_FORMAT, g_param_spec_boxed ("format", "Format",
      "The container caps to write (none: one elementary stream)", CRV_TYPE_CAPS,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  /* As an action signal it is meant to be emitted by applications; mux_finish_now is its class
     handler and runs on the emitting thread. */
  g_signal_new_class_handler ("finish", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION,
      G_CALLBACK (mux_finish_now), NULL, NULL, NULL, G_TYPE_NONE, 0);
  element_class->request_new_pad = mux_request_new_pad;
  element_class->release_pad = mux_release_pad;
  element_class->change_state = mux_change_state;
  element_class->query = mux_query;
  crv_element_class_add_static_pad_template (element_class, &sink_template);
  crv_element_class_set_static_metadata (element_class, "Test media muxer", "Codec/Muxer",
      "Writes its streams as one test-media file", "Corvane developers");
}

static void
crv_test_media_mux_init (CrvTestMediaMux *self)
{
  g_mutex_init (&self->lock);
  /* Keys are compared as pointers and not owned; values are freed through mux_stream_free. */
  self->streams = g_hash_table_new_full (NULL, NULL, NULL, mux_stream_free);
  self->pads = g_ptr_array_new ();
  self->collect = crv_collect_pads_new ();
  crv_collect_pads_set_function (self->collect, mux_collect, self);
  crv_collect_pads_set_event_function (self->collect, mux_event, self);
  /* There is no source pad: the streams end here, and finish posts the EOS message itself. */
  CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_SINK);
}
