/* Rendering: the encoding profile chosen from the options, the clips or the
 * output's extension, its description, and the pipeline's render mode. */
#include "mox-launcher.h"

#include <corvane/audio/audio.h>
#include <corvane/pbutils/descriptions.h>
#include <corvane/pbutils/encoding-profile.h>
#include <corvane/video/video.h>
#include <string.h>

/* Chooses how the output is encoded and puts the pipeline into render mode. _set_rendering_details
   is the entry: without an output it sets preview, otherwise it takes the given format or, failing
   one, the project's stored profile, then a profile from the clips, then the output's extension
   with Ogg as the fallback. Except for a stored profile, the choice may then move into another
   container and is described on the console. Its reference passes to start_rendering, which
   releases it whether or not the pipeline accepts the settings. */
#define DEFAULT_FORMAT "application/ogg:video/x-theora:audio/x-vorbis"
/* Key under which get_smart_profile keeps, on the profile object itself, how many clips share it.
   The count is held in the pointer value, so there is nothing to free. */
#define INSTANCES_KEY "__n_instances"

static const gchar *
profile_symbol (CrvEncodingProfile *profile)
{
  if (CRV_IS_ENCODING_AUDIO_PROFILE (profile))
    return "♫";
  if (CRV_IS_ENCODING_VIDEO_PROFILE (profile))
    return "▶";
  if (CRV_IS_ENCODING_CONTAINER_PROFILE (profile))
    return "∋";
  return "";
}

/* Only fixed caps are looked up for a codec description; other caps, and formats without a
   description, are shown as their caps string. The caller frees the text. */
static gchar *
format_text (CrvCaps *format)
{
  gchar *description = crv_caps_is_fixed (format) ? crv_pb_utils_get_codec_description (format) : NULL;
  return description ? description : crv_caps_to_string (format);
}

/* " (320x240@25/1fps)" or " (2 channels @ 44100hz)" from the caps that
 * enter the stream's encoder, when they tell. */
static void
append_stream_details (GString *line, CrvEncodingProfile *profile, CrvCaps *format)
{
  CrvCaps *caps = crv_encoding_profile_get_restriction (profile);
  /* Without a restriction, a fixed format may itself carry the size or rate. The extra reference
     lets both cases end in the same unref. */
  if (caps == NULL && crv_caps_is_fixed (format))
    caps = crv_caps_ref (format);
  if (caps == NULL)
    return;
  CrvVideoInfo video;
  CrvAudioInfo audio;
  if (CRV_IS_ENCODING_VIDEO_PROFILE (profile) && crv_video_info_from_caps (&video, caps)) {
    g_string_append_printf (line, " (%dx%d", CRV_VIDEO_INFO_WIDTH (&video), CRV_VIDEO_INFO_HEIGHT (&video));
    /* A numerator of 0 means there is no fixed frame rate to show, so the text stays at (320x240). */
    if (CRV_VIDEO_INFO_FPS_N (&video) != 0)
      g_string_append_printf (line, "@%d/%dfps", CRV_VIDEO_INFO_FPS_N (&video), CRV_VIDEO_INFO_FPS_D (&video));
    g_string_append (line, ")");
  } else if (CRV_IS_ENCODING_AUDIO_PROFILE (profile) && crv_caps_is_fixed (caps)
             && crv_audio_info_from_caps (&audio, caps)) {
    g_string_append_printf (line, " (%d channels @ %dhz)", CRV_AUDIO_INFO_CHANNELS (&audio),
                            CRV_AUDIO_INFO_RATE (&audio));
  }
  crv_caps_unref (caps);
}

static void
print_profile_line (const gchar *prefix, CrvEncodingProfile *profile)
{
  CrvCaps *format = crv_encoding_profile_get_format (profile);
  gchar *text = format_text (format);
  const gchar *name = crv_encoding_profile_get_name (profile);
  const gchar *description = crv_encoding_profile_get_description (profile);
  GString *line = g_string_new (prefix);
  if (CRV_IS_ENCODING_CONTAINER_PROFILE (profile)) {
    g_string_append_printf (line, "> %s %s: %s%s%s%s\n", profile_symbol (profile), text, name ? name : "",
                            description ? " (" : "", description ? description : "", description ? ")" : "");
  } else {
    /* A named stream shows its name and then the format in brackets, as in ♫ sound (Vorbis); an
       unnamed one shows the format in the name's place, and no brackets follow. */
    g_string_append_printf (line, "%s %s%s%s%s%s%s", profile_symbol (profile), name ? name : text,
                            description ? ": " : "", description ? description : "", name ? " (" : "",
                            name ? text : "", name ? ")" : "");
    append_stream_details (line, profile, format);
    g_string_append (line, "\n");
  }
  crv_print ("%s", line->str);
  g_string_free (line, TRUE);
  g_free (text);
  crv_caps_unref (format);
}

/* Streams are listed one level deep: a container inside the container gets a line, but its own
   children do not. */
static void
describe_encoding_profile (CrvEncodingProfile *profile)
{
  print_profile_line ("     ", profile);
  if (!CRV_IS_ENCODING_CONTAINER_PROFILE (profile))
    return;
  for (const GList *l = crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (profile)); l;
       l = l->next)
    print_profile_line ("       - ", l->data);
}

/* What follows the last dot of the last path component; none when that
 * component has no dot or starts with its only one. */
static gchar *
extension_of (const gchar *name)
{
  /* For /tmp/a.b/out the base is out, so the directory's dot does not count and the result is
     NULL. out.tar.gz gives gz, .ogg gives NULL, and a name ending in a dot gives an empty string. */
  const gchar *slash = strrchr (name, '/');
  const gchar *base = slash ? slash + 1 : name;
  const gchar *dot = strrchr (base, '.');
  return dot && dot != base ? g_strdup (dot + 1) : NULL;
}

/* Builds a new profile from the clip named by profile_from, which the caller releases; NULL when
   the clip or its info is missing. The asset is borrowed from _named_clip_asset. */
static CrvEncodingProfile *
_get_profile_from (MOXLauncher *launcher)
{
  MOXUriClipAsset *asset = _named_clip_asset (launcher->priv->timeline, launcher->priv->options.profile_from);
  CrvDiscovererInfo *info = asset ? mox_uri_clip_asset_get_info (asset) : NULL;
  return info ? crv_encoding_profile_from_discoverer (info) : NULL;
}

static guint
track_count (MOXTimeline *timeline, MOXTrackType type)
{
  guint count = 0;
  for (GList *l = timeline->tracks; l; l = l->next)
    count += mox_track_get_track_type (l->data) == type;
  return count;
}

static guint
streams_of (CrvDiscovererInfo *info, GType type)
{
  GList *streams = crv_discoverer_info_get_stream_list (info);
  guint count = 0;
  for (GList *l = streams; l; l = l->next)
    count += G_TYPE_CHECK_INSTANCE_TYPE (l->data, type);
  crv_discoverer_stream_info_list_free (streams);
  return count;
}

/* A profile not yet counted has no data under the key, which reads as 0, so its first clip raises
   it to 1. */
static guint
instances_of (CrvEncodingProfile *profile)
{
  return GPOINTER_TO_UINT (g_object_get_data (G_OBJECT (profile), INSTANCES_KEY));
}

/* The profile of the clips' own format that the most clips share, so that
 * the most streams pass without encoding; a tie goes to the earliest clip. */
static CrvEncodingProfile *
get_smart_profile (MOXLauncher *launcher)
{
  if (launcher->priv->options.profile_from)
    return _get_profile_from (launcher);
  MOXTimeline *timeline = launcher->priv->timeline;
  guint videos = track_count (timeline, MOX_TRACK_TYPE_VIDEO), audios = track_count (timeline, MOX_TRACK_TYPE_AUDIO);
  GList *kept = NULL; /* in the order first seen */
  for (GList *l = timeline->layers; l; l = l->next) {
    GList *clips = mox_layer_get_clips (l->data);
    for (GList *c = clips; c; c = c->next) {
      MOXAsset *asset = MOX_IS_URI_CLIP (c->data) ? mox_extractable_get_asset (c->data) : NULL;
      CrvDiscovererInfo *info = asset ? mox_uri_clip_asset_get_info (MOX_URI_CLIP_ASSET (asset)) : NULL;
      if (info == NULL)
        continue;
      /* A clip qualifies only if it has a stream for every audio and video track: with one of
         each, a video without sound has 0 audio streams, fewer than 1, and is passed over. */
      CrvEncodingProfile *profile = streams_of (info, CRV_TYPE_DISCOVERER_AUDIO_INFO) >= audios
          && streams_of (info, CRV_TYPE_DISCOVERER_VIDEO_INFO) >= videos
          ? crv_encoding_profile_from_discoverer (info) : NULL;
      if (profile == NULL)
        continue;
      /* When an equal profile is already kept, that one takes the count and the new one is
         released, so kept has one entry per distinct format and owns a reference on each. */
      GList *same = kept;
      while (same && !crv_encoding_profile_is_equal (same->data, profile))
        same = same->next;
      if (same) {
        g_object_unref (profile);
        profile = same->data;
      } else {
        kept = g_list_append (kept, profile);
      }
      g_object_set_data (G_OBJECT (profile), INSTANCES_KEY, GUINT_TO_POINTER (instances_of (profile) + 1));
    }
    g_list_free_full (clips, g_object_unref);
  }
  CrvEncodingProfile *chosen = NULL;
  /* The strict comparison settles ties: counts of 2, 3 and 3 choose the second entry. The chosen
     profile then gets a reference for the caller, since freeing the list drops the one held there. */
  for (GList *l = kept; l; l = l->next)
    if (chosen == NULL || instances_of (l->data) > instances_of (chosen))
      chosen = l->data;
  if (chosen)
    g_object_ref (chosen);
  g_list_free_full (kept, g_object_unref);
  return chosen;
}

/* Leaves o->format holding the text that was parsed last, either the extension or DEFAULT_FORMAT.
   An extension without a matching profile is handled like a missing one, and NULL comes back only
   when the default gives no profile either. */
static CrvEncodingProfile *
profile_from_extension (ParsedOptions *o)
{
  g_free (o->format);
  o->format = extension_of (o->outputuri);
  CrvEncodingProfile *profile = o->format ? crv_encoding_profile_from_string (o->format) : NULL;
  if (profile)
    return profile;
  print_warning ("No format specified and couldn't find one from output file extension, falling back to "
                 "theora+vorbis in ogg.");
  g_free (o->format);
  o->format = g_strdup (DEFAULT_FORMAT);
  profile = crv_encoding_profile_from_string (o->format);
  if (profile == NULL)
    print_error ("Could not find any encoding format for %s\n", o->format);
  return profile;
}

/* The container of --container-profile holding the chosen streams; NULL
 * (both released) when the text is no empty container. */
static CrvEncodingProfile *
apply_container_profile (const gchar *text, CrvEncodingProfile *chosen)
{
  CrvEncodingProfile *container = crv_encoding_profile_from_string (text);
  const gchar *problem = NULL;
  if (container == NULL)
    print_error ("Failed to parse container profile %s", text);
  else if (!CRV_IS_ENCODING_CONTAINER_PROFILE (container))
    problem = "Top level profile should be container profile";
  else if (crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (container)))
    problem = "--container-profile cannot contain children profiles";
  if (problem)
    print_error ("%s", problem);
  if (container == NULL || problem) {
    g_clear_object (&container);
    g_object_unref (chosen);
    return NULL;
  }
  CrvEncodingContainerProfile *target = CRV_ENCODING_CONTAINER_PROFILE (container);
  /* A chosen container is taken apart so that its streams sit directly in the new one; a single
     stream is added whole. The added profiles get a reference of their own because chosen is
     released afterwards. */
  if (CRV_IS_ENCODING_CONTAINER_PROFILE (chosen)) {
    for (const GList *l = crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (chosen)); l;
         l = l->next)
      crv_encoding_container_profile_add_profile (target, g_object_ref (l->data));
  } else {
    crv_encoding_container_profile_add_profile (target, g_object_ref (chosen));
  }
  g_object_unref (chosen);
  return container;
}

/* The first of the project's profiles, or the last one of that name;
 * a new reference, NULL when the project has none. */
static CrvEncodingProfile *
project_profile (MOXProject *project, const gchar *name)
{
  const GList *profiles = mox_project_list_encoding_profiles (project);
  CrvEncodingProfile *chosen = profiles ? profiles->data : NULL;
  /* A name that matches nothing is no error: the first profile stays chosen. */
  for (const GList *l = profiles; l && name; l = l->next)
    if (g_strcmp0 (crv_encoding_profile_get_name (l->data), name) == 0)
      chosen = l->data;
  return chosen ? g_object_ref (chosen) : NULL;
}

/* Re-encoded stretches join the stretches passed untouched only when the
 * encoder predicts no picture from a later one. */
static void
tune_x264enc (CrvBin *bin, CrvBin *sub_bin, CrvElement *element, gpointer user_data)
{
  CrvElementFactory *factory = crv_element_get_factory (element);
  if (factory && g_strcmp0 (CRV_OBJECT_NAME (factory), "x264enc") == 0)
    g_object_set (element, "b-adapt", FALSE, "b-pyramid", FALSE, "bframes", 0u, NULL);
}

/* Hands the output and the profile (released here) to the pipeline. */
static gboolean
start_rendering (MOXLauncher *launcher, CrvEncodingProfile *profile)
{
  MOXLauncherPrivate *priv = launcher->priv;
  ParsedOptions *o = &priv->options;
  gchar *uri = crv_uri_is_valid (o->outputuri) ? g_strdup (o->outputuri) : crv_filename_to_uri (o->outputuri, NULL);
  /* Connected before the mode is set, since the signal tells only of elements added from then on,
     and an encoder added earlier would keep its settings. */
  if (o->smart_rendering)
    g_signal_connect (priv->pipeline, "deep-element-added", G_CALLBACK (tune_x264enc), NULL);
  gboolean ok = uri && mox_pipeline_set_render_settings (priv->pipeline, uri, profile)
                && mox_pipeline_set_mode (priv->pipeline, o->smart_rendering ? MOX_PIPELINE_MODE_SMART_RENDER
                                                                              : MOX_PIPELINE_MODE_RENDER);
  if (uri) {
    g_free (o->outputuri);
    o->outputuri = uri;
  }
  g_object_unref (profile);
  return ok;
}

gboolean
_set_rendering_details (MOXLauncher *launcher)
{
  MOXLauncherPrivate *priv = launcher->priv;
  ParsedOptions *o = &priv->options;
  /* Both prepare_run and _project_loaded_cb call this, and the output should be configured once.
     The mode is tested as a bit mask, so either render bit is enough to return. */
  if (mox_pipeline_get_mode (priv->pipeline) & (MOX_PIPELINE_MODE_RENDER | MOX_PIPELINE_MODE_SMART_RENDER)) {
    CRV_INFO ("Rendering settings already set");
    return TRUE;
  }
  MOXProject *project = mox_timeline_get_project (priv->timeline);
  if (o->outputuri == NULL)
    return mox_pipeline_set_mode (priv->pipeline, MOX_PIPELINE_MODE_PREVIEW);
  CrvEncodingProfile *profile = NULL;
  gboolean from_inputs = FALSE;
  /* A project that was rendered before renders again as it did, quietly. */
  if (o->format == NULL && project && (profile = project_profile (project, o->encoding_profile)))
    return start_rendering (launcher, profile);
  /* A given format that does not parse is an error; the extension is tried only when no format was
     given. */
  if (o->format) {
    profile = crv_encoding_profile_from_string (o->format);
    if (profile == NULL) {
      print_error ("Invalid format specified: %s", o->format);
      return FALSE;
    }
  } else {
    if (o->profile_from)
      profile = _get_profile_from (launcher);
    else if (o->smart_rendering)
      profile = get_smart_profile (launcher);
    /* Recorded before the extension fallback, so that a profile found through the file name is not
       announced as taken from the clips. */
    from_inputs = profile != NULL;
  }
  if (profile == NULL && (profile = profile_from_extension (o)) == NULL)
    return FALSE;
  if (o->container_profile && (profile = apply_container_profile (o->container_profile, profile)) == NULL)
    return FALSE;
  crv_print ("\nEncoding details:\n");
  crv_print ("================\n");
  crv_print ("  -> Output file: %s\n", o->outputuri);
  crv_print ("  -> Profile:%s\n", from_inputs ? " (selected from input files format for efficient smart rendering" : "");
  describe_encoding_profile (profile);
  crv_print ("\n");
  if (project)
    mox_project_add_encoding_profile (project, profile);
  return start_rendering (launcher, profile);
}
