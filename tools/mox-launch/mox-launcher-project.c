/* Timeline and pipeline construction, project loading and saving, track
 * options, playback sinks and the printout of the loaded timeline. */
#include "mox-launcher.h"

#include <string.h>

/* Builds the timeline and pipeline from the command line or a saved project and readies them to
   play, render or save. _create_pipeline comes first: it extracts a timeline from a project, may
   save it, and attaches it to the pipeline. prepare_run then applies validation, tracks and
   rendering details, except under load_path, where _project_loaded_cb does so once the project has
   loaded. They share the launcher's private record, in which a non-zero exit_code marks a failure
   and project_loaded lets saving go ahead. The string from to_uri is NULL on failure and otherwise
   freed by the caller. */
static gchar *
to_uri (const gchar *text)
{
  if (crv_uri_is_valid (text))
    return g_strdup (text);
  return crv_filename_to_uri (text, NULL);
}

/* ---- printing the timeline ---- */

static void
append_time (GString *out, const gchar *format, CrvClockTime time)
{
  /* The format must take four unsigned values: hours, minutes, seconds, nanoseconds. 3661500000000
     ns gives 1, 61 % 60 = 1, 3661 % 60 = 1 and 500000000, printed as 1:01:01.500000000; an unset
     time gives 99:99:99.999999999. */
  gboolean none = time == CRV_CLOCK_TIME_NONE;
  g_string_append_printf (out, format,
      none ? 99u : (guint) (time / (CRV_SECOND * 3600)), none ? 99u : (guint) ((time / (CRV_SECOND * 60)) % 60),
      none ? 99u : (guint) ((time / CRV_SECOND) % 60), none ? 999999999u : (guint) (time % CRV_SECOND));
}

static const gchar *
stream_symbol (CrvDiscovererStreamInfo *info)
{
  if (CRV_IS_DISCOVERER_CONTAINER_INFO (info))
    return "∋";
  if (CRV_IS_DISCOVERER_VIDEO_INFO (info))
    return "▶";
  if (CRV_IS_DISCOVERER_AUDIO_INFO (info))
    return "♫";
  return "";
}

/* Adds this stream and then, for a container, the streams inside it by recursion, which makes one
   flat list such as ∋Ogg, ▶Theora, ♫Vorbis. The comma depends on out already holding text, so the
   caller must start with an empty string. */
static void
append_streams (GString *out, CrvDiscovererStreamInfo *info)
{
  CrvCaps *caps = crv_discoverer_stream_info_get_caps (info);
  gchar *description = caps ? crv_pb_utils_get_codec_description (caps) : NULL;
  if (description == NULL && caps)
    description = crv_caps_to_string (caps);
  g_string_append_printf (out, "%s%s%s", out->len ? ", " : "", stream_symbol (info), description ? description : "");
  g_free (description);
  if (caps)
    crv_caps_unref (caps);
  if (!CRV_IS_DISCOVERER_CONTAINER_INFO (info))
    return;
  GList *streams = crv_discoverer_container_info_get_streams (CRV_DISCOVERER_CONTAINER_INFO (info));
  for (GList *l = streams; l; l = l->next)
    append_streams (out, l->data);
  crv_discoverer_stream_info_list_free (streams);
}

/* Only URI clips get a stream list; others are labelled with their element name. A missing asset,
   info or top stream leaves the brackets empty instead of failing. The caller frees the label. */
static gchar *
clip_label (MOXTimelineElement *clip)
{
  if (!MOX_IS_URI_CLIP (clip))
    return g_strdup (mox_timeline_element_get_name (clip));
  MOXAsset *asset = mox_extractable_get_asset (MOX_EXTRACTABLE (clip));
  GString *streams = g_string_new (NULL);
  CrvDiscovererInfo *info = asset ? mox_uri_clip_asset_get_info (MOX_URI_CLIP_ASSET (asset)) : NULL;
  CrvDiscovererStreamInfo *top = info ? crv_discoverer_info_get_stream_info (info) : NULL;
  if (top) {
    append_streams (streams, top);
    g_object_unref (top);
  }
  gchar *label = g_strdup_printf ("Clip from: '%s' [%s]", asset ? mox_asset_get_id (asset) : "", streams->str);
  g_string_free (streams, TRUE);
  return label;
}

void
print_timeline (MOXTimeline *timeline)
{
  if (timeline->layers == NULL)
    return;
  gchar *uri = mox_command_line_formatter_get_timeline_uri (timeline);
  /* The first five characters of the URI are cut off; NULL, or text of five characters or fewer,
     prints as an empty name. */
  crv_print ("\nTimeline description: `%s`\n", uri && strlen (uri) > 5 ? uri + 5 : "");
  g_free (uri);
  crv_print ("====================\n\n");
  for (GList *l = timeline->layers; l; l = l->next) {
    GList *clips = mox_layer_get_clips (l->data);
    if (clips == NULL)
      continue;
    crv_printerr ("  layer %d: \n", (gint) mox_layer_get_priority (l->data));
    crv_printerr ("  --------\n");
    for (GList *c = clips; c; c = c->next) {
      MOXTimelineElement *clip = c->data;
      gchar *label = clip_label (clip);
      GString *line = g_string_new (NULL);
      g_string_append_printf (line, "    - %s\n", label);
      CrvClockTime start = mox_timeline_element_get_start (clip);
      CrvClockTime inpoint = mox_timeline_element_get_inpoint (clip);
      CrvClockTime duration = mox_timeline_element_get_duration (clip);
      append_time (line, "        start=%u:%02u:%02u.%09u", start);
      if (inpoint != 0)
        append_time (line, " inpoint=%u:%02u:%02u.%09u", inpoint);
      gboolean unset = start == CRV_CLOCK_TIME_NONE || duration == CRV_CLOCK_TIME_NONE;
      append_time (line, " duration=%u:%02u:%02u.%09u\n", unset ? CRV_CLOCK_TIME_NONE : start + duration);
      crv_print ("%s", line->str);
      g_string_free (line, TRUE);
      g_free (label);
    }
    g_list_free_full (clips, g_object_unref);
    if (l->next)
      crv_printerr ("\n");
  }
  crv_print ("\n");
}

/* ---- sinks ---- */

typedef void (*PreviewSetter) (MOXPipeline *pipeline, CrvElement *sink);

static gboolean
_set_sink (MOXLauncher *launcher, const gchar *description, PreviewSetter setter)
{
  if (description == NULL)
    return TRUE;
  GError *error = NULL;
  CrvElement *sink = crv_parse_bin_from_description_full (description, TRUE, NULL,
      CRV_PARSE_FLAG_NO_SINGLE_ELEMENT_BINS | CRV_PARSE_FLAG_PLACE_IN_BIN, &error);
  if (sink == NULL) {
    CRV_ERROR ("could not create the requested videosink %s (err: %s), exiting", description,
        error ? error->message : "");
    g_clear_error (&error);
    return FALSE;
  }
  g_clear_error (&error);
  setter (launcher->priv->pipeline, sink);
  return TRUE;
}

gboolean
set_requested_sinks (MOXLauncher *launcher)
{
  ParsedOptions *o = &launcher->priv->options;
  /* The && stops at a video sink that cannot be built; a sink that was not asked for counts as
     success. */
  return _set_sink (launcher, o->videosink, mox_pipeline_preview_set_video_sink)
      && _set_sink (launcher, o->audiosink, mox_pipeline_preview_set_audio_sink);
}

/* ---- tracks ---- */

static gboolean smart_rendering_notice_shown;

/* Smart rendering turns mixing off even without disable_mixing. This runs for one track at a time,
   so the file-wide flag keeps the notice to a single printing, and a user who disabled mixing gets
   none. */
static void
apply_mixing (MOXTrack *track, const ParsedOptions *o)
{
  if (o->disable_mixing || o->smart_rendering)
    mox_track_set_mixing (track, FALSE);
  if (o->smart_rendering && !o->disable_mixing && !smart_rendering_notice_shown) {
    crv_print ("**Mixing is disabled for smart rendering to work**\n");
    smart_rendering_notice_shown = TRUE;
  }
}

/* Finds the first URI clip of that name, layer by layer. The references on the clips are dropped
   before returning and none is taken on the asset, so callers must not unref the result. NULL
   means that no such clip has an asset to give. */
MOXUriClipAsset *
_named_clip_asset (MOXTimeline *timeline, const gchar *name)
{
  MOXAsset *found = NULL;
  for (GList *l = timeline->layers; l && found == NULL; l = l->next) {
    GList *clips = mox_layer_get_clips (l->data);
    for (GList *c = clips; c && found == NULL; c = c->next)
      if (MOX_IS_URI_CLIP (c->data) && g_strcmp0 (mox_timeline_element_get_name (c->data), name) == 0)
        found = mox_extractable_get_asset (c->data);
    g_list_free_full (clips, g_object_unref);
  }
  return found ? MOX_URI_CLIP_ASSET (found) : NULL;
}

/* Removes every track; a copy of the list is walked, since removing
 * changes the timeline's own. */
static gboolean
remove_tracks (MOXTimeline *timeline, gboolean (*wanted) (MOXTrack *, gpointer), gpointer data)
{
  GList *tracks = mox_timeline_get_tracks (timeline);
  gboolean ok = TRUE;
  /* A NULL predicate marks every track for removal; with one, only the tracks it refuses go. The
     first removal that fails ends the walk and is the result, with the earlier tracks already
     gone. */
  for (GList *l = tracks; l && ok; l = l->next)
    if (wanted == NULL || !wanted (l->data, data))
      ok = mox_timeline_remove_track (timeline, l->data);
  g_list_free_full (tracks, crv_object_unref);
  return ok;
}

/* Rebuilds the tracks to mirror the streams of the clip named by profile_from. The clip is looked
   up before anything is removed, so an unknown name leaves the tracks as they were. */
static gboolean
profile_tracks_from (MOXLauncher *launcher, MOXTimeline *timeline)
{
  const gchar *name = launcher->priv->options.profile_from;
  MOXUriClipAsset *asset = _named_clip_asset (launcher->priv->timeline, name);
  if (asset == NULL) {
    print_error ("\nERROR: can't create profile from named clip, no such clip %s\n\n", name);
    return FALSE;
  }
  if (!remove_tracks (timeline, NULL, NULL))
    return FALSE;
  CrvDiscovererInfo *info = mox_uri_clip_asset_get_info (asset);
  GList *streams = info ? crv_discoverer_info_get_stream_list (info) : NULL;
  /* Two passes put the audio tracks ahead of the video tracks whatever the file's order: video,
     audio, audio gives two audio tracks and then one video track. */
  for (guint pass = 0; pass < 2; pass++)
    for (GList *l = streams; l; l = l->next) {
      if (pass == 0 && CRV_IS_DISCOVERER_AUDIO_INFO (l->data))
        mox_timeline_add_track (timeline, MOX_TRACK (mox_audio_track_new ()));
      else if (pass == 1 && CRV_IS_DISCOVERER_VIDEO_INFO (l->data))
        mox_timeline_add_track (timeline, MOX_TRACK (mox_video_track_new ()));
    }
  crv_discoverer_stream_info_list_free (streams);
  return TRUE;
}

/* Predicate for remove_tracks: data points to the mask of track types to keep. With only the audio
   bit in the mask, a video track gives 0 and is removed. */
static gboolean
track_is_wanted (MOXTrack *track, gpointer data)
{
  return (mox_track_get_track_type (track) & *(MOXTrackType *) data) != 0;
}

static gboolean
restrict_track (MOXLauncher *launcher, MOXTrack *track, const gchar *caps_text)
{
  if (caps_text == NULL)
    return TRUE;
  CrvCaps *caps = crv_caps_from_string (caps_text);
  if (caps == NULL)
    return launcher_fatal (launcher, "Could not create caps for %s from: %s", G_OBJECT_TYPE_NAME (track), caps_text);
  mox_track_set_restriction_caps (track, caps);
  crv_caps_unref (caps);
  return TRUE;
}

/* Succeeds without adding anything when a track of this type exists or when track_types leaves the
   type out. Caps and mixing are set before the track joins the timeline. */
static gboolean
add_missing_track (MOXLauncher *launcher, MOXTimeline *timeline, MOXTrackType type, const gchar *caps_text)
{
  const ParsedOptions *o = &launcher->priv->options;
  for (GList *l = timeline->tracks; l; l = l->next)
    if (mox_track_get_track_type (l->data) == type)
      return TRUE;
  if (!(o->track_types & type))
    return TRUE;
  MOXTrack *track = type == MOX_TRACK_TYPE_VIDEO ? MOX_TRACK (mox_video_track_new ())
                                                 : MOX_TRACK (mox_audio_track_new ());
  /* Sinking the floating reference gives this function its own, which the unref below drops on
     both paths: a track whose caps failed is freed there, while an added one lives on in the
     timeline. */
  g_object_ref_sink (track);
  gboolean ok = restrict_track (launcher, track, caps_text);
  if (ok) {
    apply_mixing (track, o);
    ok = mox_timeline_add_track (timeline, track);
  }
  crv_object_unref (track);
  return ok;
}

static void
let_tags_through (const GValue *composition, gpointer user_data)
{
  (void) user_data;
  g_object_set (g_value_get_object (composition), "drop-tags", FALSE, NULL);
}

/* The compositions keep the clips' tags in the streams, so the output gets them. */
static void
forward_tags (MOXTimeline *timeline)
{
  for (GList *l = timeline->tracks; l; l = l->next) {
    CrvIterator *compositions = crv_bin_iterate_all_by_element_factory_name (CRV_BIN (l->data), "nlecomposition");
    crv_iterator_foreach (compositions, let_tags_through, NULL);
    crv_iterator_free (compositions);
  }
}

/* Brings the tracks into line with the options in a fixed order: tracks copied from a named clip,
   mixing, removal of unwanted types, caps, and last the tag setting, which must see the final set
   of tracks. A FALSE return can leave earlier steps applied. */
gboolean
apply_track_options (MOXLauncher *launcher, MOXTimeline *timeline, const gchar *project_uri)
{
  ParsedOptions *o = &launcher->priv->options;
  if (o->profile_from && !profile_tracks_from (launcher, timeline))
    return FALSE;
  for (GList *l = timeline->tracks; l; l = l->next)
    apply_mixing (l->data, o);
  /* With profile_from the tracks were just built from the clip's streams, so track_types does not
     filter them. */
  if (o->profile_from == NULL && !remove_tracks (timeline, track_is_wanted, &o->track_types))
    return FALSE;
  /* Under a scenario or test file without a project URI, missing tracks are created here with
     their caps. In the other cases the existing tracks are restricted and none is added. */
  if ((o->scenario || o->testfile) && project_uri == NULL && o->profile_from == NULL) {
    if (!add_missing_track (launcher, timeline, MOX_TRACK_TYPE_VIDEO, o->video_track_caps)
        || !add_missing_track (launcher, timeline, MOX_TRACK_TYPE_AUDIO, o->audio_track_caps))
      return FALSE;
  } else {
    for (GList *l = timeline->tracks; l; l = l->next) {
      MOXTrackType type = mox_track_get_track_type (l->data);
      const gchar *caps = type == MOX_TRACK_TYPE_VIDEO ? o->video_track_caps
                        : type == MOX_TRACK_TYPE_AUDIO ? o->audio_track_caps : NULL;
      if (!restrict_track (launcher, l->data, caps))
        return FALSE;
    }
  }
  if (o->forward_tags)
    forward_tags (timeline);
  return TRUE;
}

/* ---- saving ---- */

static void
embed_nested_timelines (MOXTimeline *timeline)
{
  MOXProject *project = mox_timeline_get_project (timeline);
  if (project == NULL)
    return;
  GList *assets = mox_project_list_assets (project, MOX_TYPE_URI_CLIP_ASSET);
  for (GList *l = assets; l; l = l->next) {
    gboolean nested = FALSE;
    g_object_get (l->data, "is-nested-timeline", &nested, NULL);
    if (!nested)
      continue;
    /* The timeline asset is requested under the clip asset's own id and added to the project, so
       that a save made afterwards can include the nested timeline itself. One that cannot be had
       is skipped. */
    MOXAsset *asset = mox_asset_request (MOX_TYPE_TIMELINE, mox_asset_get_id (l->data), NULL);
    if (asset) {
      mox_project_add_asset (project, asset);
      g_object_unref (asset);
    }
  }
  g_list_free_full (assets, g_object_unref);
}

gboolean
save_timeline_if_asked (MOXLauncher *launcher)
{
  MOXLauncherPrivate *priv = launcher->priv;
  ParsedOptions *o = &priv->options;
  /* Under --load, nothing is saved before the project has loaded. */
  if (o->load_path && !priv->project_loaded)
    return TRUE;
  if (o->embed_nesteds)
    embed_nested_timelines (priv->timeline);
  /* save_only_path wins, and save_path counts only without load_path. With load_path and save_path
     both set this yields NULL, because _project_loaded_cb writes that copy itself. */
  const gchar *path = o->save_only_path ? o->save_only_path : o->load_path == NULL ? o->save_path : NULL;
  if (path == NULL)
    return TRUE;
  gchar *uri = to_uri (path);
  if (uri == NULL)
    return launcher_fatal (launcher, "couldn't create uri for '%s", path);
  gboolean saved = mox_timeline_save_to_uri (priv->timeline, uri, NULL, TRUE, NULL);
  g_free (uri);
  return saved;
}

/* ---- the project's signals ---- */

static void
_project_loaded_cb (MOXProject *project, MOXTimeline *timeline, MOXLauncher *launcher)
{
  MOXLauncherPrivate *priv = launcher->priv;
  ParsedOptions *o = &priv->options;
  CRV_INFO ("Project loaded, playing it");
  /* The two error handlers below set exit_code and ask to quit; a loaded signal that still arrives
     after them must not start playback. */
  if (priv->exit_code != 0)
    return;
  priv->project_loaded = TRUE;
  const gchar *path = o->save_path ? o->save_path : o->save_only_path;
  if (path) {
    /* A save_path of +r writes back to the project's own URI; other text names the target. The
       shorthand is not recognised in save_only_path. */
    gchar *uri = g_strcmp0 (o->save_path, "+r") == 0 ? mox_project_get_uri (project) : to_uri (path);
    if (uri == NULL) {
      launcher_fatal (launcher, "couldn't create uri for '%s", path);
      return;
    }
    crv_print ("\nSaving project to %s\n", uri);
    GError *error = NULL;
    gboolean saved = mox_project_save (project, timeline, uri, NULL, TRUE, &error);
    g_free (uri);
    if (!saved) {
      launcher_fatal (launcher, "%s", error ? error->message : "could not save the project");
      g_clear_error (&error);
      return;
    }
    if (o->save_only_path) {
      g_application_quit (G_APPLICATION (launcher));
      return;
    }
  }
  gchar *project_uri = mox_project_get_uri (project);
  if (o->load_path && project_uri)
    activate_validation (priv->pipeline, launcher, o);
  gboolean ok = apply_track_options (launcher, timeline, project_uri);
  if (!ok) {
    g_free (project_uri);
    /* A failure that set exit_code has had its own message; the general one is for failures that
       only returned FALSE. */
    if (priv->exit_code == 0)
      launcher_fatal (launcher, "Failed to set user options on timeline\n");
    return;
  }
  ok = project_uri == NULL || _set_rendering_details (launcher);
  g_free (project_uri);
  if (!ok) {
    launcher_fatal (launcher, "Failed to setup rendering details\n");
    return;
  }
  /* The commit puts the track changes above into effect before the pipeline goes to PAUSED, and
     the description is printed ahead of playback. Only a FAILURE result counts as an error, so a
     change still in progress is accepted. */
  if (priv->exit_code == 0 && o->needs_set_state) {
    mox_timeline_commit (timeline);
    if (crv_element_set_state (CRV_ELEMENT (priv->pipeline), CRV_STATE_PAUSED) == CRV_STATE_CHANGE_FAILURE) {
      launcher_fatal (launcher, "Failed to start the pipeline\n");
      return;
    }
    print_timeline (timeline);
    if (crv_element_set_state (CRV_ELEMENT (priv->pipeline), CRV_STATE_PLAYING) == CRV_STATE_CHANGE_FAILURE)
      launcher_fatal (launcher, "Failed to start the pipeline\n");
    return;
  }
  print_timeline (timeline);
}

static void
_error_loading_asset_cb (MOXProject *project, GError *error, const gchar *id, GType extractable_type,
    MOXLauncher *launcher)
{
  print_error ("Error loading asset %s: %s\n", id, error->message);
  launcher->priv->exit_code = 1;
  g_application_quit (G_APPLICATION (launcher));
}

static void
_error_loading_cb (MOXProject *project, MOXTimeline *timeline, GError *error, MOXLauncher *launcher)
{
  print_error ("Error loading timeline: '%s'\n", error->message);
  launcher->priv->exit_code = 1;
  g_application_quit (G_APPLICATION (launcher));
}

/* ---- creation ---- */

static gboolean
fail_creation (MOXLauncherPrivate *priv)
{
  /* Clearing the fields as well as releasing them lets on_bus_message see a NULL pipeline. The
     timeline may still be NULL here, which g_clear_pointer accepts. */
  g_clear_pointer (&priv->timeline, crv_object_unref);
  g_clear_pointer (&priv->pipeline, crv_object_unref);
  return FALSE;
}

/* Creates the pipeline, project and timeline in that order, and saves if asked. Once the pipeline
   exists, each failure goes through fail_creation, which leaves both fields NULL. With
   save_only_path it returns TRUE before the timeline is attached to the pipeline. */
gboolean
_create_pipeline (MOXLauncher *launcher, const gchar *timeline_description)
{
  MOXLauncherPrivate *priv = launcher->priv;
  ParsedOptions *o = &priv->options;
  gchar *load_uri = NULL;
  if (o->load_path) {
    crv_print ("Loading project from : %s\n", o->load_path);
    load_uri = to_uri (o->load_path);
    if (load_uri == NULL)
      return launcher_fatal (launcher, "couldn't create uri for '%s'", o->load_path);
  }
  priv->pipeline = mox_pipeline_new ();
  /* Mode 0 holds neither render bit, so _set_rendering_details will not take the output for
     configured already. */
  if (o->outputuri)
    mox_pipeline_set_mode (priv->pipeline, 0);
  process_mox_meta (o->testfile);
  /* load_path comes first. A scenario or test file gives an empty project, and the description
     waits for prepare_run; otherwise the description itself is what the project loads. */
  const gchar *project_uri = load_uri ? load_uri : (o->scenario || o->testfile) ? NULL : timeline_description;
  MOXProject *project = mox_project_new (project_uri);
  g_free (load_uri);
  /* The handlers go on before the extraction, since signals emitted while it runs would otherwise
     be missed. */
  g_signal_connect (project, "error-loading-asset", G_CALLBACK (_error_loading_asset_cb), launcher);
  g_signal_connect (project, "loaded", G_CALLBACK (_project_loaded_cb), launcher);
  g_signal_connect (project, "error-loading", G_CALLBACK (_error_loading_cb), launcher);
  GError *error = NULL;
  GObject *extracted = mox_asset_extract (MOX_ASSET (project), &error);
  g_object_unref (project);
  if (extracted == NULL) {
    print_error ("\nERROR: Could not create timeline because: %s\n\n", error ? error->message : "");
    CRV_ERROR ("Could not create the timeline");
    g_clear_error (&error);
    return fail_creation (priv);
  }
  priv->timeline = MOX_TIMELINE (extracted);
  if (o->load_path == NULL)
    mox_timeline_commit (priv->timeline);
  if (!save_timeline_if_asked (launcher))
    return fail_creation (priv);
  if (o->save_only_path)
    return TRUE;
  if (o->mute) {
    mox_pipeline_preview_set_audio_sink (priv->pipeline, crv_element_factory_make ("fakeaudiosink", NULL));
    mox_pipeline_preview_set_video_sink (priv->pipeline, crv_element_factory_make ("fakevideosink", NULL));
  }
  if (!mox_pipeline_set_timeline (priv->pipeline, priv->timeline))
    return fail_creation (priv);
  return TRUE;
}

/* Second stage, after _create_pipeline. Under load_path only the bus watch and the hold are set up
   here, and _project_loaded_cb does the rest. */
gboolean
prepare_run (MOXLauncher *launcher)
{
  MOXLauncherPrivate *priv = launcher->priv;
  ParsedOptions *o = &priv->options;
  if (o->load_path == NULL) {
    /* Under a scenario or test file the command line's clips were not
     * loaded yet: they play unless the validation set-up brings its own. */
    gchar *command_line = g_steal_pointer (&o->timeline_description);
    activate_validation (priv->pipeline, launcher, o);
    /* The field was emptied so that a description set by the validation step can be told from the
       command line's. If it is still NULL under a scenario or test file, the command line's text
       goes back; without either it stays NULL, as _create_pipeline has already used its
       description. */
    if (o->timeline_description == NULL && (o->scenario || o->testfile))
      o->timeline_description = g_steal_pointer (&command_line);
    g_free (command_line);
    if (o->timeline_description) {
      /* The description names its own tracks: the empty project's defaults
       * would double them. */
      if (!remove_tracks (priv->timeline, NULL, NULL))
        return FALSE;
      MOXProject *project = mox_project_new (o->timeline_description);
      /* The description goes into the existing timeline, which is already attached to the
         pipeline. */
      gboolean loaded = mox_project_load (project, priv->timeline, NULL);
      g_object_unref (project);
      if (!loaded) {
        print_error ("Could not load timeline: %s\n", o->timeline_description);
        g_clear_pointer (&o->timeline_description, g_free);
        return FALSE;
      }
    }
    if (!apply_track_options (launcher, priv->timeline, NULL)) {
      if (priv->exit_code == 0)
        print_error ("Could not properly set tracks\n");
      return FALSE;
    }
    if (!_set_rendering_details (launcher))
      return launcher_fatal (launcher, "Failed to setup rendering details\n");
  }
  CrvBus *bus = crv_pipeline_get_bus (CRV_PIPELINE (priv->pipeline));
  /* The watch turns bus messages into signals on the main loop; without it on_bus_message would
     not run. Connecting with the launcher as the object drops the handler when the launcher goes. */
  crv_bus_add_signal_watch (bus);
  g_signal_connect_object (bus, "message", G_CALLBACK (on_bus_message), launcher, 0);
  crv_object_unref (bus);
  /* Keeps the application running while the pipeline works; the g_application_quit calls in the
     handlers end it. */
  g_application_hold (G_APPLICATION (launcher));
  return TRUE;
}
