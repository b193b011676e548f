/* MOXPipeline: a pipeline holding a timeline; in preview mode each track's
 * stream feeds a synced sink of its kind, in the render modes an encoder
 * that the muxer writing the output file takes, unsynced. */
#include "mox-private.h"

#include <corvane/pbutils/encoding-profile.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

/* Ties one track to the element its stream ends in. An Output is listed from add_output until
   remove_output, and its sink pointer is a reference of its own beside the one the bin has;
   detach_sink drops it. */
typedef struct {
  MOXTrack *track;   /* no reference: the timeline holds it */
  CrvElement *sink;  /* in the pipeline: the preview sink, or the encoder */
} Output;

/* The outputs and the muxer follow from the mode and the timeline, so a change of mode tears them
   down first and builds them again afterwards. */
struct _MOXPipeline {
  CrvPipeline parent;
  MOXTimeline *timeline;
  MOXPipelineFlags mode;
  /* Indexed by kind_index; an entry is a reference the pipeline holds, or NULL while the
     application has given no sink of that kind. */
  CrvElement *preview_sinks[2]; /* audio, video; given by the application */
  /* Kept in the order the tracks were attached, since stream_profile_for counts the entries to
     pair a track with a stream of the profile. */
  GList *outputs;               /* Output* */
  gchar *output_uri;            /* render settings */
  CrvEncodingProfile *profile;
  CrvElement *muxer;            /* in the pipeline while rendering */
};

G_DEFINE_TYPE (MOXPipeline, mox_pipeline, CRV_TYPE_PIPELINE)

enum { PROP_0, PROP_TIMELINE };

/* The index shared by preview_sinks, default_sinks and preview_modes, which all put audio at 0 and
   video at 1. A type other than video counts as audio. The public preview sink functions pass the
   same 0 and 1 directly, so the order cannot change in one place alone. */
static guint
kind_index (MOXTrackType type)
{
  return type == MOX_TRACK_TYPE_VIDEO ? 1 : 0;
}

static const gchar *const default_sinks[] = { "autoaudiosink", "autovideosink" };
static const MOXPipelineFlags preview_modes[] = { MOX_PIPELINE_MODE_PREVIEW_AUDIO, MOX_PIPELINE_MODE_PREVIEW_VIDEO };

/* Compares addresses only. An output whose sink was just detached holds NULL, so a given sink
   becomes free again as soon as detach_sink has run. */
static gboolean
sink_in_use (MOXPipeline *pipeline, CrvElement *sink)
{
  for (GList *l = pipeline->outputs; l; l = l->next)
    if (((Output *) l->data)->sink == sink)
      return TRUE;
  return FALSE;
}

/* The given preview sink for the first track of its kind, else a new default. */
static CrvElement *
sink_for (MOXPipeline *pipeline, guint kind)
{
  /* One element can end only one track, so a second track of the same kind gets a default element
     even when the application gave a sink. Either way the caller receives a reference it must
     drop: an added one on the given sink, or the sunk floating one of a new element. */
  CrvElement *given = pipeline->preview_sinks[kind];
  if (given && !sink_in_use (pipeline, given))
    return crv_object_ref (given);
  CrvElement *sink = crv_element_factory_make (default_sinks[kind], NULL);
  if (sink == NULL)
    sink = crv_element_factory_make ("fakesink", NULL);
  if (sink) {
    g_object_ref_sink (sink);
    /* The property is looked up first because g_object_set warns about one the class lacks. Only
       elements made here are set; a given sink keeps the application's own setting. */
    if (g_object_class_find_property (G_OBJECT_GET_CLASS (sink), "sync"))
      g_object_set (sink, "sync", TRUE, NULL);
  }
  return sink;
}

/* True when either render flag is set, whatever other flags come with it. */
static gboolean
rendering (MOXPipelineFlags mode)
{
  return (mode & (MOX_PIPELINE_MODE_RENDER | MOX_PIPELINE_MODE_SMART_RENDER)) != 0;
}

/* The profile's stream of the track's kind that no earlier track of that
 * kind took: the nth video track follows the nth video child. */
static CrvEncodingProfile *
stream_profile_for (MOXPipeline *pipeline, MOXTrack *track)
{
  MOXTrackType type = mox_track_get_track_type (track);
  GType wanted = type == MOX_TRACK_TYPE_VIDEO ? CRV_TYPE_ENCODING_VIDEO_PROFILE : CRV_TYPE_ENCODING_AUDIO_PROFILE;
  /* Counts the outputs of the same type that exist already, including those that ended in a
     fakesink. The track asked about must not be in the list yet, or it would count itself. */
  guint index = 0;
  for (GList *l = pipeline->outputs; l; l = l->next)
    if (mox_track_get_track_type (((Output *) l->data)->track) == type)
      index++;
  /* A profile that is not a container is treated as a list of one, so the loop below serves both
     cases. The node lives on the stack; only its data leaves the function, and that stays owned by
     the profile. */
  GList single = { pipeline->profile, NULL, NULL };
  const GList *children = CRV_IS_ENCODING_CONTAINER_PROFILE (pipeline->profile)
      ? crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (pipeline->profile))
      : &single;
  for (const GList *l = children; l; l = l->next) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE (l->data, wanted))
      continue;
    /* With one video track attached, index is 1: the first video child fails the test and lowers
       it to 0, the second is returned. Audio children in between were skipped before the test and
       do not count. */
    if (index-- == 0)
      return l->data;
  }
  return NULL;
}

/* Asks the muxer for a new input pad for each encoder. Only the reference is dropped here; the pad
   itself stays with the muxer until detach_sink releases it. A failed link is logged and leaves
   the output in place. */
static void
link_to_muxer (MOXPipeline *pipeline, CrvElement *encoder)
{
  CrvPad *src = crv_element_get_static_pad (encoder, "src");
  CrvPad *sink = crv_element_request_pad_simple (pipeline->muxer, "sink_%u");
  if (src == NULL || sink == NULL || crv_pad_link (src, sink) != CRV_PAD_LINK_OK)
    CRV_WARNING_OBJECT (pipeline, "could not link %s to the muxer", CRV_OBJECT_NAME (encoder));
  g_clear_pointer (&src, crv_object_unref);
  g_clear_pointer (&sink, crv_object_unref);
}

/* Takes an output whose sink is created and configured but not yet in the pipeline. Links run from
   the timeline's pad for the track to the sink and, for an encoder, on to the muxer, so the muxer
   must exist before the outputs are added. */
static void
attach_sink (MOXPipeline *pipeline, Output *output)
{
  crv_bin_add (CRV_BIN (pipeline), output->sink);
  CrvPad *pad = mox_timeline_get_pad_for_track (pipeline->timeline, output->track);
  CrvPad *sinkpad = crv_element_get_static_pad (output->sink, "sink");
  if (pad == NULL || sinkpad == NULL || crv_pad_link (pad, sinkpad) != CRV_PAD_LINK_OK)
    CRV_WARNING_OBJECT (pipeline, "could not link %s to its sink", CRV_OBJECT_NAME (output->track));
  g_clear_pointer (&pad, crv_object_unref);
  g_clear_pointer (&sinkpad, crv_object_unref);
  /* Only an encoder has a "src" pad; a preview sink or a fakesink yields NULL here and so never
     touches the muxer. */
  CrvPad *encoded = crv_element_get_static_pad (output->sink, "src");
  if (encoded && pipeline->muxer)
    link_to_muxer (pipeline, output->sink);
  g_clear_pointer (&encoded, crv_object_unref);
  /* Starting the element comes last, so that it is configured and linked before it follows the
     pipeline's state. */
  crv_element_sync_state_with_parent (output->sink);
}

/* Undoes attach_sink and leaves output->sink NULL. The Output itself stays listed, so the caller
   either frees it or gives it a new sink. */
static void
detach_sink (MOXPipeline *pipeline, Output *output)
{
  CrvPad *pad = mox_timeline_get_pad_for_track (pipeline->timeline, output->track);
  CrvPad *sinkpad = crv_element_get_static_pad (output->sink, "sink");
  /* The timeline may have no pad for the track, in which case there is nothing to unlink and the
     rest is still taken down. */
  if (pad && sinkpad)
    crv_pad_unlink (pad, sinkpad);
  g_clear_pointer (&pad, crv_object_unref);
  g_clear_pointer (&sinkpad, crv_object_unref);
  CrvPad *encoded = crv_element_get_static_pad (output->sink, "src");
  /* The peer is the muxer's requested pad, and having one means the output was linked to the
     muxer. Releasing it needs pipeline->muxer, which is why stop_muxer must run after the outputs
     are gone. */
  CrvPad *muxed = encoded ? crv_pad_get_peer (encoded) : NULL;
  if (muxed) {
    crv_pad_unlink (encoded, muxed);
    crv_element_release_request_pad (pipeline->muxer, muxed);
    crv_object_unref (muxed);
  }
  g_clear_pointer (&encoded, crv_object_unref);
  /* The element is brought to the null state while it is still in the pipeline, so that it does
     not leave the bin running; our own reference goes after the bin's. */
  crv_element_set_state (output->sink, CRV_STATE_NULL);
  crv_bin_remove (CRV_BIN (pipeline), output->sink);
  g_clear_pointer (&output->sink, crv_object_unref);
}

/* The highest ranked encoder of the track's kind whose output can be the
 * format: a codec's own encoder before the generic test encoder. */
static CrvElement *
make_encoder (MOXTrackType type, const CrvCaps *format)
{
  CrvElementFactoryListType kind = CRV_ELEMENT_FACTORY_TYPE_ENCODER
      | (type == MOX_TRACK_TYPE_VIDEO ? CRV_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO : CRV_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO);
  GList *all = crv_element_factory_list_get_elements (kind, CRV_RANK_NONE);
  GList *fitting = crv_element_factory_list_filter (all, format, CRV_PAD_SRC, TRUE);
  /* The factory belongs to the list, so the element is created before the lists are freed. With no
     fitting factory the result is NULL, which encoder_for reports. */
  CrvElement *encoder = fitting ? crv_element_factory_create (fitting->data, NULL) : NULL;
  crv_plugin_feature_list_free (fitting);
  crv_plugin_feature_list_free (all);
  return encoder;
}

/* An encoder following the track's stream profile, linked to the muxer; a
 * track the profile has no stream for ends in an unsynced fakesink. Smart
 * rendering keeps the clips that are in the stream's format already as
 * they are (the encoder lets them pass), unless the profile restricts
 * the stream. */
static CrvElement *
encoder_for (MOXPipeline *pipeline, MOXTrack *track)
{
  CrvEncodingProfile *profile = stream_profile_for (pipeline, track);
  if (profile == NULL) {
    CrvElement *sink = crv_element_factory_make ("fakesink", NULL);
    if (sink) {
      g_object_ref_sink (sink);
      /* Rendering should run as fast as the data comes, so this sink must not wait for the clock
         as the preview sinks do. */
      g_object_set (sink, "sync", FALSE, NULL);
    }
    return sink;
  }
  CrvCaps *format = crv_encoding_profile_get_format (profile);
  CrvElement *encoder = make_encoder (mox_track_get_track_type (track), format);
  /* Returning NULL makes add_output record nothing for the track: it is left out of the rendered
     file, and the other tracks go on. */
  if (encoder == NULL) {
    gchar *text = crv_caps_to_string (format);
    CRV_WARNING_OBJECT (pipeline, "no encoder gives %s", text);
    g_free (text);
    crv_caps_unref (format);
    return NULL;
  }
  g_object_ref_sink (encoder);
  CrvCaps *restriction = crv_encoding_profile_get_restriction (profile);
  /* Set before attach_sink starts the encoder. A NULL restriction is passed on as none. */
  g_object_set (encoder, "format", format, "restriction", restriction, NULL);
  if (pipeline->mode & MOX_PIPELINE_MODE_SMART_RENDER && restriction == NULL)
    _mox_track_set_untouched_format (track, format);
  crv_caps_unref (format);
  if (restriction)
    crv_caps_unref (restriction);
  return encoder;
}

/* Gives the track an output as the current mode asks. In a preview mode without the flag for the
   track's kind, the track is left unlinked. */
static void
add_output (MOXPipeline *pipeline, MOXTrack *track)
{
  guint kind = kind_index (mox_track_get_track_type (track));
  CrvElement *sink;
  if (rendering (pipeline->mode))
    sink = encoder_for (pipeline, track);
  else if (pipeline->mode & preview_modes[kind])
    sink = sink_for (pipeline, kind);
  else
    return;
  if (sink == NULL)
    return;
  /* The entry is appended only after encoder_for has run, because stream_profile_for counts the
     list. Were it appended earlier, the first video track would count itself and follow the second
     video stream. */
  Output *output = g_new0 (Output, 1);
  output->track = track;
  output->sink = sink;
  pipeline->outputs = g_list_append (pipeline->outputs, output);
  attach_sink (pipeline, output);
}

/* Does nothing for a track without an output. The track is still used here, so it has to be alive
   when "track-removed" is emitted; Output holds no reference to it. */
static void
remove_output (MOXPipeline *pipeline, MOXTrack *track)
{
  for (GList *l = pipeline->outputs; l; l = l->next) {
    Output *output = l->data;
    if (output->track != track)
      continue;
    /* Undoes what encoder_for may have set for smart rendering, so that a later preview does not
       inherit it. */
    _mox_track_set_untouched_format (track, NULL);
    detach_sink (pipeline, output);
    pipeline->outputs = g_list_delete_link (pipeline->outputs, l);
    g_free (output);
    /* The list node was just freed, so the loop cannot go on to l->next. */
    return;
  }
}

/* Takes the head each time. remove_output finds the first entry with that track, which is the head
   or an equal one, so every round shortens the list and the loop ends. */
static void
remove_outputs (MOXPipeline *pipeline)
{
  while (pipeline->outputs)
    remove_output (pipeline, ((Output *) pipeline->outputs->data)->track);
}

/* Walks the tracks in the timeline's order, and that order decides which stream of the profile
   each one follows. */
static void
add_outputs (MOXPipeline *pipeline)
{
  if (pipeline->timeline == NULL)
    return;
  for (GList *l = pipeline->timeline->tracks; l; l = l->next)
    add_output (pipeline, l->data);
}

static void
on_track_added (MOXTimeline *timeline, MOXTrack *track, MOXPipeline *pipeline)
{
  add_output (pipeline, track);
}

static void
on_track_removed (MOXTimeline *timeline, MOXTrack *track, MOXPipeline *pipeline)
{
  remove_output (pipeline, track);
}

static CrvStateChangeResult
mox_pipeline_change_state (CrvElement *element, CrvStateChange transition)
{
  MOXPipeline *pipeline = MOX_PIPELINE (element);
  /* The parent class acts first, so the end below is posted only after the children were asked to
     play. An asynchronous result counts as success; only outright failure holds the message back. */
  CrvStateChangeResult result = CRV_ELEMENT_CLASS (mox_pipeline_parent_class)->change_state (element, transition);
  /* Nothing streams, so nothing would ever end: the end comes at once. */
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_PLAYING && result != CRV_STATE_CHANGE_FAILURE
      && pipeline->outputs == NULL)
    crv_element_post_message (element, crv_message_new_eos (CRV_OBJECT (element)));
  return result;
}

/* Every seek is logged as asked, so that what a program requested can be
 * seen; the compositions carry it out. */
static gboolean
mox_pipeline_send_event (CrvElement *element, CrvEvent *event)
{
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_SEEK) {
    CrvSeekFlags flags = 0;
    CrvSeekType start_type, stop_type;
    gint64 start, stop;
    gdouble rate;
    crv_event_parse_seek (event, &rate, NULL, &flags, &start_type, &start, &stop_type, &stop);
    CRV_INFO_OBJECT (element, "seek: rate %.2f, flags 0x%x, start %d %" G_GINT64_FORMAT ", stop %d %" G_GINT64_FORMAT,
        rate, (guint) flags, (gint) start_type, start, (gint) stop_type, stop);
  }
  return CRV_ELEMENT_CLASS (mox_pipeline_parent_class)->send_event (element, event);
}

static void
mox_pipeline_dispose (GObject *object)
{
  MOXPipeline *pipeline = MOX_PIPELINE (object);
  /* The handlers carry the pipeline as a bare pointer, and the timeline may outlive it through
     other references. They are disconnected while the timeline pointer is still held. */
  if (pipeline->timeline)
    g_signal_handlers_disconnect_by_data (pipeline->timeline, pipeline);
  g_list_free_full (g_steal_pointer (&pipeline->outputs), (GDestroyNotify) (void (*) (void)) g_free);
  g_clear_pointer (&pipeline->muxer, crv_object_unref);
  g_clear_object (&pipeline->profile);
  g_clear_pointer (&pipeline->output_uri, g_free);
  g_clear_pointer (&pipeline->timeline, crv_object_unref);
  for (guint i = 0; i < G_N_ELEMENTS (pipeline->preview_sinks); i++)
    g_clear_pointer (&pipeline->preview_sinks[i], crv_object_unref);
  G_OBJECT_CLASS (mox_pipeline_parent_class)->dispose (object);
}

static void
mox_pipeline_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  if (id != PROP_TIMELINE) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
    return;
  }
  g_value_set_object (value, MOX_PIPELINE (object)->timeline);
}

static void
mox_pipeline_class_init (MOXPipelineClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->dispose = mox_pipeline_dispose;
  object_class->get_property = mox_pipeline_get_property;
  /* What acts on the pipeline alone (scenario actions) finds its timeline here. */
  g_object_class_install_property (object_class, PROP_TIMELINE,
      g_param_spec_object ("timeline", "Timeline", "The timeline it plays (set with mox_pipeline_set_timeline)",
          MOX_TYPE_TIMELINE, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  CRV_ELEMENT_CLASS (klass)->change_state = mox_pipeline_change_state;
  CRV_ELEMENT_CLASS (klass)->send_event = mox_pipeline_send_event;
}

static void
mox_pipeline_init (MOXPipeline *pipeline)
{
  pipeline->mode = MOX_PIPELINE_MODE_PREVIEW;
}

MOXPipeline *
mox_pipeline_new (void)
{
  /* The new object is floating; sinking it here gives the caller an ordinary reference to drop. */
  MOXPipeline *pipeline = g_object_new (MOX_TYPE_PIPELINE, NULL);
  return g_object_ref_sink (pipeline);
}

gboolean
mox_pipeline_set_timeline (MOXPipeline *pipeline, MOXTimeline *timeline)
{
  g_return_val_if_fail (MOX_IS_PIPELINE (pipeline) && MOX_IS_TIMELINE (timeline), FALSE);
  /* A pipeline keeps its first timeline for life: any second call returns FALSE, even with the
     same timeline. */
  if (pipeline->timeline != NULL)
    return FALSE;
  if (!crv_bin_add (CRV_BIN (pipeline), CRV_ELEMENT (timeline)))
    return FALSE;
  pipeline->timeline = crv_object_ref (timeline);
  /* The handlers cover tracks that come later, and add_outputs covers those the timeline has
     already; both are needed. */
  g_signal_connect (timeline, "track-added", G_CALLBACK (on_track_added), pipeline);
  g_signal_connect (timeline, "track-removed", G_CALLBACK (on_track_removed), pipeline);
  add_outputs (pipeline);
  return TRUE;
}

/* Different paths can lead to one file through links, so device and inode are compared when the
   names differ. If either file cannot be examined, for example because the output does not exist
   yet, they count as different. */
static gboolean
same_file (const gchar *a, const gchar *b)
{
  struct stat sa, sb;
  if (g_strcmp0 (a, b) == 0)
    return TRUE;
  if (g_stat (a, &sa) != 0 || g_stat (b, &sb) != 0)
    return FALSE;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/* Writing over a clip's media would destroy what is being rendered. */
static gboolean
output_names_a_clip (MOXPipeline *pipeline, const gchar *path)
{
  gboolean found = FALSE;
  for (GList *l = pipeline->timeline ? pipeline->timeline->layers : NULL; l && !found; l = l->next) {
    /* The list comes with references to the clips, so it is freed in full even when a match ends
       the search early. */
    GList *clips = mox_layer_get_clips (l->data);
    for (GList *c = clips; c && !found; c = c->next) {
      if (!MOX_IS_EXTRACTABLE (c->data))
        continue;
      MOXAsset *asset = mox_extractable_get_asset (MOX_EXTRACTABLE (c->data));
      if (!MOX_IS_URI_CLIP_ASSET (asset))
        continue;
      gchar *media = g_filename_from_uri (mox_asset_get_id (asset), NULL, NULL);
      found = media && same_file (media, path);
      g_free (media);
    }
    g_list_free_full (clips, crv_object_unref);
  }
  return found;
}

/* Builds the muxer and puts it in the pipeline ahead of the encoders. On each failure it returns
   FALSE with pipeline->muxer still NULL, so the caller has nothing to undo. */
static gboolean
start_muxer (MOXPipeline *pipeline)
{
  gchar *path = g_filename_from_uri (pipeline->output_uri, NULL, NULL);
  if (path == NULL) {
    CRV_WARNING_OBJECT (pipeline, "cannot render to %s: not a file URI", pipeline->output_uri);
    return FALSE;
  }
  if (output_names_a_clip (pipeline, path)) {
    CRV_WARNING_OBJECT (pipeline, "cannot render to %s: a clip of the timeline reads it", path);
    g_free (path);
    return FALSE;
  }
  pipeline->muxer = crv_element_factory_make ("testmediamux", NULL);
  if (pipeline->muxer == NULL) {
    CRV_WARNING_OBJECT (pipeline, "cannot render: no testmediamux");
    g_free (path);
    return FALSE;
  }
  /* A profile for a single stream has no container format, and the muxer is then given NULL. */
  CrvCaps *container = CRV_IS_ENCODING_CONTAINER_PROFILE (pipeline->profile)
      ? crv_encoding_profile_get_format (pipeline->profile) : NULL;
  g_object_set (pipeline->muxer, "location", path, "format", container, NULL);
  if (container)
    crv_caps_unref (container);
  g_free (path);
  /* Sinking before the bin takes the element leaves pipeline->muxer a reference of its own, which
     stop_muxer or dispose drops. */
  g_object_ref_sink (pipeline->muxer);
  crv_bin_add (CRV_BIN (pipeline), pipeline->muxer);
  crv_element_sync_state_with_parent (pipeline->muxer);
  return TRUE;
}

/* Can be called in any mode, as it does nothing without a muxer. The outputs must be removed
   first, since their pads are released through it. */
static void
stop_muxer (MOXPipeline *pipeline)
{
  if (pipeline->muxer == NULL)
    return;
  crv_element_set_state (pipeline->muxer, CRV_STATE_NULL);
  crv_bin_remove (CRV_BIN (pipeline), pipeline->muxer);
  g_clear_pointer (&pipeline->muxer, crv_object_unref);
}

gboolean
mox_pipeline_set_render_settings (MOXPipeline *pipeline, const gchar *output_uri, CrvEncodingProfile *profile)
{
  g_return_val_if_fail (MOX_IS_PIPELINE (pipeline) && output_uri && CRV_IS_ENCODING_PROFILE (profile), FALSE);
  /* The running muxer was made from the current settings, so they are fixed until the mode leaves
     rendering. The URI is not checked here but in start_muxer, when rendering begins. */
  if (rendering (pipeline->mode)) {
    CRV_WARNING_OBJECT (pipeline, "the render settings cannot change while rendering");
    return FALSE;
  }
  g_free (pipeline->output_uri);
  pipeline->output_uri = g_strdup (output_uri);
  g_set_object (&pipeline->profile, profile);
  return TRUE;
}

gboolean
mox_pipeline_set_mode (MOXPipeline *pipeline, MOXPipelineFlags mode)
{
  g_return_val_if_fail (MOX_IS_PIPELINE (pipeline), FALSE);
  /* The profile and the output URI are set together, so a profile being present means that there
     is a URI too. */
  if (rendering (mode) && pipeline->profile == NULL) {
    CRV_WARNING_OBJECT (pipeline, "rendering needs render settings first");
    return FALSE;
  }
  /* The order matters: outputs go before the muxer whose pads they use, the new muxer comes before
     the encoders that link to it, and the mode is stored before add_outputs, which reads it. */
  remove_outputs (pipeline);
  stop_muxer (pipeline);
  if (rendering (mode) && !start_muxer (pipeline)) {
    add_outputs (pipeline);
    return FALSE;
  }
  pipeline->mode = mode;
  add_outputs (pipeline);
  return TRUE;
}

MOXPipelineFlags
mox_pipeline_get_mode (MOXPipeline *pipeline)
{
  g_return_val_if_fail (MOX_IS_PIPELINE (pipeline), 0);
  return pipeline->mode;
}

static void
set_preview_sink (MOXPipeline *pipeline, guint kind, CrvElement *sink)
{
  if (sink)
    g_object_ref_sink (sink);
  CrvElement *old = pipeline->preview_sinks[kind];
  /* Stored before any output is rebuilt, because sink_for looks here for the sink to use. */
  pipeline->preview_sinks[kind] = sink;
  for (GList *l = pipeline->outputs; l; l = l->next) {
    Output *output = l->data;
    if (kind_index (mox_track_get_track_type (output->track)) != kind || (old && output->sink != old))
      continue;
    detach_sink (pipeline, output);
    output->sink = sink_for (pipeline, kind);
    attach_sink (pipeline, output);
    break;
  }
  if (old)
    crv_object_unref (old);
}

void
mox_pipeline_preview_set_video_sink (MOXPipeline *pipeline, CrvElement *sink)
{
  g_return_if_fail (MOX_IS_PIPELINE (pipeline));
  set_preview_sink (pipeline, 1, sink);
}

void
mox_pipeline_preview_set_audio_sink (MOXPipeline *pipeline, CrvElement *sink)
{
  g_return_if_fail (MOX_IS_PIPELINE (pipeline));
  set_preview_sink (pipeline, 0, sink);
}

/* Reports only what the application gave: while a default sink is playing the result is NULL. The
   caller drops the reference it gets. */
static CrvElement *
preview_sink (MOXPipeline *pipeline, guint kind)
{
  CrvElement *sink = pipeline->preview_sinks[kind];
  return sink ? crv_object_ref (sink) : NULL;
}

CrvElement *
mox_pipeline_preview_get_video_sink (MOXPipeline *pipeline)
{
  g_return_val_if_fail (MOX_IS_PIPELINE (pipeline), NULL);
  return preview_sink (pipeline, 1);
}

CrvElement *
mox_pipeline_preview_get_audio_sink (MOXPipeline *pipeline)
{
  g_return_val_if_fail (MOX_IS_PIPELINE (pipeline), NULL);
  return preview_sink (pipeline, 0);
}
