/* Project files of our own: the header line, then one structure per line:
 *
 *   mox-project 2
 *   asset, id=(string)"file:///clip.crvm", extractable-type=(string)MOXUriClip
 *   track, type=(string)video, restriction-caps=(string)ANY, mixing=(boolean)true
 *   layer, priority=(uint)0
 *   clip, layer=(uint)0, kind=(string)uri, target=(string)"file:///clip.crvm", name=(string)uriclip0, start=(guint64)0, in-point=(guint64)0, duration=(guint64)2000000000
 *   encoding-profile, type=(string)container, name=(string)web, format=(string)video/webm, presence=(uint)0
 *   encoding-stream, type=(string)video, format=(string)video/x-vp8, presence=(uint)0
 *
 * Clips follow their assets; a "test" clip's target is its pattern. The
 * project's encoding profiles come last, each container followed by its
 * streams. Version 2 added the profiles: a project without any is still
 * written as version 1, so that readers of version 1 keep reading it.
 * Version 3 added embedded nested timelines, first of all, each the whole
 * text of the project a clip uses as its media:
 *
 *   timeline, id=(string)"file:///nested.moxp", content=(string)"mox-project 1\ntrack, ..."
 *
 * Lines of other names are refused. Saving writes the whole text under a
 * temporary name and renames it into place. */
#include "mox-private.h"

#include <stdio.h>
#include <string.h>

#define HEADER_PREFIX "mox-project "
/* version_of tries every number from the first to the last of these, so a new version has to
   become the upper bound of its loop. */
enum { FIRST_VERSION = 1, PROFILES_VERSION = 2, NESTED_VERSION = 3 };

/* The version a header line names; 0 when it is none of ours. */
static guint
version_of (const gchar *line)
{
  /* The whole line must match: "mox-project 2" gives 2, while a trailing space, a carriage return
     or a number beyond the last version gives 0. A NULL line gives 0 as well. */
  for (guint version = FIRST_VERSION; version <= NESTED_VERSION; version++) {
    gchar *header = g_strdup_printf (HEADER_PREFIX "%u", version);
    gboolean same = g_strcmp0 (line, header) == 0;
    g_free (header);
    if (same)
      return version;
  }
  return 0;
}

gboolean
_mox_project_file_has_header (const gchar *path)
{
  /* A header is 13 characters long, so 31 bytes and a terminator are enough to recognise one
     without reading the file. */
  gchar buffer[32] = { 0 };
  FILE *file = fopen (path, "rb");
  if (file == NULL)
    return FALSE;
  size_t n = fread (buffer, 1, sizeof buffer - 1, file);
  fclose (file);
  buffer[n] = '\0';
  /* Without a newline strcspn stops at the terminator, so a file holding just the header is
     accepted too. A longer first line is cut at 31 characters and matches no version. */
  buffer[strcspn (buffer, "\n")] = '\0';
  return version_of (buffer) != 0;
}

/* Takes the structure over and frees it. Each structure becomes one line, which is what the
   loader's splitting at newlines relies on. */
static void
append_line (GString *text, CrvStructure *structure)
{
  gchar *line = crv_structure_to_string (structure);
  g_string_append_printf (text, "%s\n", line);
  g_free (line);
  crv_structure_free (structure);
}

/* A NULL value leaves the field out, and on loading the missing field reads as NULL again. */
static void
set_optional_string (CrvStructure *line, const gchar *field, const gchar *value)
{
  if (value)
    crv_structure_set (line, field, G_TYPE_STRING, value, NULL);
}

/* Takes the caps over, so the getters that return a reference can be called right in the argument.
   NULL writes no field. */
static void
set_caps (CrvStructure *line, const gchar *field, CrvCaps *caps)
{
  if (caps == NULL)
    return;
  gchar *text = crv_caps_to_string (caps);
  crv_structure_set (line, field, G_TYPE_STRING, text, NULL);
  g_free (text);
  crv_caps_unref (caps);
}

/* Serves containers and their streams alike; only the name of the line tells them apart. The type
   written here is what new_profile turns back into a profile. */
static CrvStructure *
profile_line (const gchar *line_name, CrvEncodingProfile *profile)
{
  CrvStructure *line = crv_structure_new (line_name,
      "type", G_TYPE_STRING, crv_encoding_profile_get_type_nick (profile), NULL);
  set_optional_string (line, "name", crv_encoding_profile_get_name (profile));
  set_optional_string (line, "description", crv_encoding_profile_get_description (profile));
  set_caps (line, "format", crv_encoding_profile_get_format (profile));
  set_caps (line, "restriction", crv_encoding_profile_get_restriction (profile));
  set_optional_string (line, "preset", crv_encoding_profile_get_preset (profile));
  crv_structure_set (line, "presence", G_TYPE_UINT, crv_encoding_profile_get_presence (profile), NULL);
  return line;
}

static void
append_profiles (GString *text, const GList *profiles)
{
  for (const GList *l = profiles; l; l = l->next) {
    append_line (text, profile_line ("encoding-profile", l->data));
    /* Only a container has streams to list. A profile that stands alone is a single line, and no
       "encoding-stream" line may follow it. */
    if (!CRV_IS_ENCODING_CONTAINER_PROFILE (l->data))
      continue;
    for (const GList *c = crv_encoding_container_profile_get_profiles (l->data); c; c = c->next)
      append_line (text, profile_line ("encoding-stream", c->data));
  }
}

/* The lines of the nested timelines the project embeds (its timeline
 * assets), each with the text the nested project was read from. */
static GPtrArray *
embedded_timeline_lines (MOXProject *project)
{
  /* The array has no free function because append_line frees each structure as it writes it;
     dropping the array later releases only the array. */
  GPtrArray *lines = g_ptr_array_new ();
  GList *assets = project ? mox_project_list_assets (project, MOX_TYPE_PROJECT) : NULL;
  for (GList *l = assets; l; l = l->next) {
    const gchar *id = mox_asset_get_id (l->data);
    /* Looked up as clip media, since that is the asset that keeps the nested text. Assets that
       cannot be had or have no such text are passed over without an error. */
    MOXAsset *media = id ? mox_asset_request (MOX_TYPE_URI_CLIP, id, NULL) : NULL;
    const gchar *content = media ? _mox_uri_clip_asset_get_nested_text (MOX_URI_CLIP_ASSET (media)) : NULL;
    if (content)
      g_ptr_array_add (lines, crv_structure_new ("timeline", "id", G_TYPE_STRING, id,
          "content", G_TYPE_STRING, content, NULL));
    g_clear_object (&media);
  }
  g_list_free_full (assets, g_object_unref);
  return lines;
}

/* Writes the lines in the order the loader needs them: nested texts before the assets that may use
   them, assets before clips, and each container before its streams. The caller frees the text. */
static gchar *
timeline_to_text (MOXTimeline *timeline, MOXProject *project)
{
  const GList *profiles = project ? mox_project_list_encoding_profiles (project) : NULL;
  /* Collected before anything is written, because the header has to name the version and that
     depends on whether there are any. */
  GPtrArray *embedded = embedded_timeline_lines (project);
  GString *text = g_string_new (NULL);
  /* The lowest version that can hold the content is chosen: one embedded timeline gives 3 whether
     or not there are profiles, profiles alone give 2, and neither gives 1. */
  g_string_append_printf (text, HEADER_PREFIX "%u\n",
      embedded->len ? NESTED_VERSION : profiles ? PROFILES_VERSION : FIRST_VERSION);
  for (guint i = 0; i < embedded->len; i++)
    append_line (text, g_ptr_array_index (embedded, i));
  g_ptr_array_unref (embedded);
  /* The keys are the clips' own strings, not copies. They stay valid because the layers keep the
     clips after each list is freed. */
  GHashTable *seen = g_hash_table_new (g_str_hash, g_str_equal);
  for (GList *l = timeline->layers; l; l = l->next) {
    GList *clips = mox_layer_get_clips (l->data);
    for (GList *c = clips; c; c = c->next) {
      if (!MOX_IS_URI_CLIP (c->data))
        continue;
      const gchar *uri = mox_uri_clip_get_uri (c->data);
      /* g_hash_table_add returns FALSE for a key it has already, so three clips of one file give a
         single asset line. */
      if (uri == NULL || !g_hash_table_add (seen, (gpointer) uri))
        continue;
      append_line (text, crv_structure_new ("asset", "id", G_TYPE_STRING, uri,
          "extractable-type", G_TYPE_STRING, "MOXUriClip", NULL));
    }
    g_list_free_full (clips, g_object_unref);
  }
  g_hash_table_unref (seen);
  for (GList *l = timeline->tracks; l; l = l->next) {
    CrvCaps *caps = mox_track_get_restriction_caps (l->data);
    gchar *caps_text = crv_caps_to_string (caps);
    append_line (text, crv_structure_new ("track",
        "type", G_TYPE_STRING, mox_track_type_name (mox_track_get_track_type (l->data)),
        "restriction-caps", G_TYPE_STRING, caps_text,
        "mixing", G_TYPE_BOOLEAN, mox_track_get_mixing (l->data), NULL));
    g_free (caps_text);
    crv_caps_unref (caps);
  }
  for (GList *l = timeline->layers; l; l = l->next)
    append_line (text, crv_structure_new ("layer", "priority", G_TYPE_UINT, mox_layer_get_priority (l->data), NULL));
  /* A second walk, so that all layer lines stand before the first clip line. A clip names its
     layer by priority, the same number load_clip looks it up with. */
  for (GList *l = timeline->layers; l; l = l->next) {
    GList *clips = mox_layer_get_clips (l->data);
    for (GList *c = clips; c; c = c->next) {
      MOXTimelineElement *element = c->data;
      gboolean uri = MOX_IS_URI_CLIP (element);
      append_line (text, crv_structure_new ("clip",
          "layer", G_TYPE_UINT, mox_layer_get_priority (l->data),
          "kind", G_TYPE_STRING, uri ? "uri" : "test",
          "target", G_TYPE_STRING, uri ? mox_uri_clip_get_uri (c->data) : mox_test_clip_get_vpattern (c->data),
          "name", G_TYPE_STRING, mox_timeline_element_get_name (element),
          "start", G_TYPE_UINT64, mox_timeline_element_get_start (element),
          "in-point", G_TYPE_UINT64, mox_timeline_element_get_inpoint (element),
          "duration", G_TYPE_UINT64, mox_timeline_element_get_duration (element), NULL));
    }
    g_list_free_full (clips, g_object_unref);
  }
  append_profiles (text, profiles);
  return g_string_free (text, FALSE);
}

/* Replaces GLib's own message with one that names the URI. NULL comes back with error set,
   otherwise the caller frees the path. */
static gchar *
path_of (const gchar *uri, GError **error)
{
  gchar *path = g_filename_from_uri (uri, NULL, NULL);
  if (path == NULL)
    g_set_error (error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "Not a file URI: %s", uri);
  return path;
}

gboolean
_mox_project_file_save (MOXTimeline *timeline, MOXProject *project, const gchar *uri, gboolean overwrite,
    GError **error)
{
  gchar *path = path_of (uri, error);
  if (path == NULL)
    return FALSE;
  /* Checked before the text is built; without overwrite an existing file is reported and left as
     it is. */
  if (!overwrite && g_file_test (path, G_FILE_TEST_EXISTS)) {
    g_set_error (error, G_FILE_ERROR, G_FILE_ERROR_EXIST, "%s exists already", path);
    g_free (path);
    return FALSE;
  }
  gchar *text = timeline_to_text (timeline, project);
  /* g_file_set_contents writes a temporary file beside it and renames it. */
  gboolean saved = g_file_set_contents (path, text, -1, error);
  g_free (text);
  g_free (path);
  return saved;
}

/* Makes the track, applies its settings and only then adds it to the timeline. A FALSE from adding
   it carries no error of its own here; _mox_project_file_load_text supplies one. */
static gboolean
load_track (MOXTimeline *timeline, const CrvStructure *line, GError **error)
{
  const gchar *type = crv_structure_get_string (line, "type");
  MOXTrack *track;
  if (g_strcmp0 (type, "audio") == 0)
    track = MOX_TRACK (mox_audio_track_new ());
  else if (g_strcmp0 (type, "video") == 0)
    track = MOX_TRACK (mox_video_track_new ());
  else {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "unknown track type \"%s\"", type ? type : "");
    return FALSE;
  }
  const gchar *caps_text = crv_structure_get_string (line, "restriction-caps");
  if (caps_text) {
    CrvCaps *caps = crv_caps_from_string (caps_text);
    if (caps == NULL) {
      /* The track is still floating and belongs to nobody yet; sinking it first turns the floating
         reference into one that can be dropped to free it. */
      g_object_ref_sink (track);
      crv_object_unref (track);
      g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "unreadable caps \"%s\"", caps_text);
      return FALSE;
    }
    mox_track_set_restriction_caps (track, caps);
    crv_caps_unref (caps);
  }
  /* A line without the field leaves the value alone, so mixing is on unless the file says
     otherwise. */
  gboolean mixing = TRUE;
  crv_structure_get_boolean (line, "mixing", &mixing);
  mox_track_set_mixing (track, mixing);
  return mox_timeline_add_track (timeline, track);
}

static gboolean
load_clip (MOXTimeline *timeline, const CrvStructure *line, GPtrArray *failed, GError **error)
{
  guint layer = 0;
  guint64 start = 0, inpoint = 0, duration = 0;
  const gchar *kind = crv_structure_get_string (line, "kind");
  const gchar *target = crv_structure_get_string (line, "target");
  /* These four have no sensible default. The layer and the in-point are optional and stay 0 when
     absent. */
  if (target == NULL || (g_strcmp0 (kind, "uri") != 0 && g_strcmp0 (kind, "test") != 0)
      || !crv_structure_get_uint64 (line, "start", &start) || !crv_structure_get_uint64 (line, "duration", &duration)) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "a clip needs kind, target, start and duration");
    return FALSE;
  }
  crv_structure_get_uint (line, "layer", &layer);
  crv_structure_get_uint64 (line, "in-point", &inpoint);
  /* Kept apart from error so that two cases of a NULL clip can be told from each other: with an
     error the load fails, without one the clip is skipped and loading goes on. */
  GError *clip_error = NULL;
  MOXClip *clip = _mox_clip_new_for (kind, target, failed, &clip_error);
  if (clip == NULL) {
    if (clip_error == NULL)
      return TRUE; /* its asset failed and was noted */
    g_propagate_error (error, clip_error);
    return FALSE;
  }
  MOXTimelineElement *element = MOX_TIMELINE_ELEMENT (clip);
  const gchar *name = crv_structure_get_string (line, "name");
  /* Without a name in the file the clip keeps the one it was created with. */
  if (name)
    mox_timeline_element_set_name (element, name);
  mox_timeline_element_set_start (element, start);
  mox_timeline_element_set_inpoint (element, inpoint);
  mox_timeline_element_set_duration (element, duration);
  return mox_layer_add_clip (mox_timeline_get_layer (timeline, layer), clip);
}

/* Requests the media ahead of the clips, so that one that cannot be used is noticed at its asset
   line. The asset itself is not kept here; the reference is dropped at once. */
static gboolean
load_asset (const CrvStructure *line, GPtrArray *failed, GError **error)
{
  const gchar *id = crv_structure_get_string (line, "id");
  if (id == NULL) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "an asset needs an id");
    return FALSE;
  }
  /* Nested timelines are requested when a clip uses them. */
  if (g_strcmp0 (crv_structure_get_string (line, "extractable-type"), "MOXUriClip") != 0)
    return TRUE;
  GError *asset_error = NULL;
  MOXAsset *asset = mox_asset_request (MOX_TYPE_URI_CLIP, id, &asset_error);
  if (asset) {
    g_object_unref (asset);
    return TRUE;
  }
  /* Without a list to collect failures, the first unusable asset ends the load. With one, the
     failure is noted and the line counts as loaded. */
  if (failed == NULL) {
    g_propagate_error (error, asset_error);
    return FALSE;
  }
  MOXAssetFailure *failure = g_new0 (MOXAssetFailure, 1);
  failure->id = g_strdup (id);
  /* The error moves into the failure entry, which is why it is not freed here. */
  failure->error = asset_error;
  g_ptr_array_add (failed, failure);
  return TRUE;
}

/* What the lines of one file load into. */
typedef struct {
  /* The fields are filled by position in _mox_project_file_load_text, so their order must change
     there as well. */
  MOXTimeline *timeline;
  MOXProject *project; /* NULL: the profiles are read and dropped */
  GPtrArray *failed;
  /* From the header line; load_line uses it to refuse lines that the named version did not have. */
  guint version;
  /* A reference of its own, NULL when the last profile was not a container; dropped at the end of
     the load. */
  CrvEncodingProfile *container; /* the last profile line's, for its streams */
} FileLoad;

/* Has three outcomes: an absent field gives TRUE with NULL caps, readable text gives TRUE with
   caps the caller owns, and unreadable text gives FALSE with error set. The caller decides whether
   absence is allowed. */
static gboolean
read_caps (const CrvStructure *line, const gchar *field, CrvCaps **caps, GError **error)
{
  const gchar *text = crv_structure_get_string (line, field);
  *caps = text ? crv_caps_from_string (text) : NULL;
  if (text == NULL || *caps)
    return TRUE;
  g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "unreadable %s caps \"%s\"", field, text);
  return FALSE;
}

/* Only the type and the format are settled here; profile_of_line fills in the rest afterwards. An
   unknown or missing type gives NULL, for which the caller sets the error. */
static CrvEncodingProfile *
new_profile (const gchar *type, CrvCaps *format)
{
  if (g_strcmp0 (type, "container") == 0)
    return CRV_ENCODING_PROFILE (crv_encoding_container_profile_new (NULL, NULL, format, NULL));
  if (g_strcmp0 (type, "video") == 0)
    return CRV_ENCODING_PROFILE (crv_encoding_video_profile_new (format, NULL, NULL, 0));
  if (g_strcmp0 (type, "audio") == 0)
    return CRV_ENCODING_PROFILE (crv_encoding_audio_profile_new (format, NULL, NULL, 0));
  return NULL;
}

/* Shared by profile and stream lines. The format is required, the other fields besides the type
   are optional. The caller owns the result; NULL means error is set. */
static CrvEncodingProfile *
profile_of_line (const CrvStructure *line, GError **error)
{
  CrvCaps *format = NULL, *restriction = NULL;
  if (!read_caps (line, "format", &format, error))
    return NULL;
  if (format == NULL) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "an encoding profile needs a format");
    return NULL;
  }
  const gchar *type = crv_structure_get_string (line, "type");
  CrvEncodingProfile *profile = new_profile (type, format);
  /* Released before the result is checked, so both outcomes leave no reference behind. */
  crv_caps_unref (format);
  if (profile == NULL) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "unknown encoding profile type \"%s\"",
        type ? type : "");
    return NULL;
  }
  if (!read_caps (line, "restriction", &restriction, error)) {
    g_object_unref (profile);
    return NULL;
  }
  if (restriction)
    crv_encoding_profile_set_restriction (profile, restriction);
  /* A field missing from the line passes NULL, matching set_optional_string, which leaves NULL
     values out when saving. */
  crv_encoding_profile_set_name (profile, crv_structure_get_string (line, "name"));
  crv_encoding_profile_set_description (profile, crv_structure_get_string (line, "description"));
  crv_encoding_profile_set_preset (profile, crv_structure_get_string (line, "preset"));
  /* Stays 0 when the line has no presence. */
  guint presence = 0;
  crv_structure_get_uint (line, "presence", &presence);
  crv_encoding_profile_set_presence (profile, presence);
  return profile;
}

/* Without a project the line is still read in full, so a bad profile fails the load either way. */
static gboolean
load_profile (FileLoad *load, const CrvStructure *line, GError **error)
{
  CrvEncodingProfile *profile = profile_of_line (line, error);
  if (profile == NULL)
    return FALSE;
  if (load->project)
    mox_project_add_encoding_profile (load->project, profile);
  /* Each profile line ends the streams of the one before. After a container and then a lone video
     profile, container is NULL and a following "encoding-stream" line is refused. */
  g_clear_object (&load->container);
  if (CRV_IS_ENCODING_CONTAINER_PROFILE (profile))
    load->container = g_object_ref (profile);
  g_object_unref (profile);
  return TRUE;
}

static gboolean
load_profile_stream (FileLoad *load, const CrvStructure *line, GError **error)
{
  /* The stream lines carry no name of their container; their position right after it is the only
     link. */
  if (load->container == NULL) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "an encoding stream needs a container before it");
    return FALSE;
  }
  CrvEncodingProfile *profile = profile_of_line (line, error);
  if (profile == NULL)
    return FALSE;
  /* Containers hold streams only, one level deep, which is also all that append_profiles writes. */
  if (CRV_IS_ENCODING_CONTAINER_PROFILE (profile)) {
    g_object_unref (profile);
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "an encoding stream cannot be a container");
    return FALSE;
  }
  /* Takes the profile; a stream the container holds already is refused. */
  return crv_encoding_container_profile_add_profile (CRV_ENCODING_CONTAINER_PROFILE (load->container), profile);
}

/* The project keeps what it embedded, so saving it again loses nothing. */
static gboolean
load_embedded_timeline (FileLoad *load, const CrvStructure *line, GError **error)
{
  const gchar *id = crv_structure_get_string (line, "id");
  const gchar *content = crv_structure_get_string (line, "content");
  if (id == NULL || content == NULL) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "an embedded timeline needs an id and content");
    return FALSE;
  }
  /* Registered before the request below, so that the nested timeline can be read from this text,
     and registered even without a project because the clips need it too. */
  _mox_uri_clip_asset_embed (id, content);
  /* No error is collected: a nested timeline that cannot be had is not added to the project, and
     the load goes on. */
  MOXAsset *nested = load->project ? mox_asset_request (MOX_TYPE_TIMELINE, id, NULL) : NULL;
  if (nested) {
    mox_project_add_asset (load->project, nested);
    g_object_unref (nested);
  }
  return TRUE;
}

/* Sends a line to its loader by name. FALSE can come back without error being set, when the object
   was made but could not be added. */
static gboolean
load_line (FileLoad *load, const CrvStructure *line, GError **error)
{
  const gchar *name = crv_structure_get_name (line);
  /* The version tests make a newer line in an older file an unknown one: a "timeline" line under
     "mox-project 2" is refused. */
  if (load->version >= NESTED_VERSION && strcmp (name, "timeline") == 0)
    return load_embedded_timeline (load, line, error);
  if (strcmp (name, "asset") == 0)
    return load_asset (line, load->failed, error);
  if (strcmp (name, "track") == 0)
    return load_track (load->timeline, line, error);
  if (strcmp (name, "layer") == 0) {
    guint priority = 0;
    crv_structure_get_uint (line, "priority", &priority);
    /* Asking for the layer is all that loading it takes, so the result is dropped. A line without
       a priority means layer 0. */
    mox_timeline_get_layer (load->timeline, priority);
    return TRUE;
  }
  if (strcmp (name, "clip") == 0)
    return load_clip (load->timeline, line, load->failed, error);
  if (load->version >= PROFILES_VERSION && strcmp (name, "encoding-profile") == 0)
    return load_profile (load, line, error);
  if (load->version >= PROFILES_VERSION && strcmp (name, "encoding-stream") == 0)
    return load_profile_stream (load, line, error);
  g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "unknown line \"%s\"", name);
  return FALSE;
}

/* Clips whose media cannot be used go to failed; without it they fail the load.
 * Assets that failed are skipped by the clips that use them. Errors name
 * the line of path. */
gboolean
_mox_project_file_load_text (MOXTimeline *timeline, MOXProject *project, const gchar *text, const gchar *path,
    GPtrArray *failed, GError **error)
{
  gchar **lines = g_strsplit (text, "\n", -1);
  /* Empty text splits into no lines at all, so lines[0] is NULL and the version 0. The loop below
     then never runs and does not look past the end. */
  FileLoad load = { timeline, project, failed, version_of (lines[0]), NULL };
  gboolean ok = TRUE;
  if (load.version == 0) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "%s: not a project file", path);
    ok = FALSE;
  }
  /* Stops at the first line that fails. What earlier lines added stays in the timeline and the
     project; nothing is rolled back. */
  for (guint i = 1; ok && lines[i]; i++) {
    /* Skips blank lines, among them the empty piece after the last newline, and lines that begin
       with '#'. Leading spaces before the '#' are not looked past. */
    if (lines[i][0] == '\0' || lines[i][0] == '#')
      continue;
    CrvStructure *line = crv_structure_new_from_string (lines[i]);
    /* A local error is used because the caller's may be NULL, and because the message still has to
       be wrapped with the place it belongs to. */
    GError *line_error = NULL;
    if (line == NULL)
      g_set_error (&line_error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "unreadable structure");
    else if (!load_line (&load, line, &line_error) && line_error == NULL)
      g_set_error (&line_error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "could not be added");
    if (line_error) {
      g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "%s:%u: %s", path, i + 1, line_error->message);
      g_error_free (line_error);
      ok = FALSE;
    }
    if (line)
      crv_structure_free (line);
  }
  g_clear_object (&load.container);
  g_strfreev (lines);
  return ok;
}

gboolean
_mox_project_file_load (MOXTimeline *timeline, MOXProject *project, const gchar *uri, GPtrArray *failed,
    GError **error)
{
  gchar *path = path_of (uri, error);
  gchar *text = NULL;
  /* Each step runs only if the one before succeeded, and the one that fails has set error. The
     text and the path may still be NULL below, which g_free accepts. */
  gboolean ok = path && g_file_get_contents (path, &text, NULL, error)
      && _mox_project_file_load_text (timeline, project, text, path, failed, error);
  g_free (text);
  g_free (path);
  return ok;
}
