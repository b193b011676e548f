/* MOXProject: the asset timelines are extracted from. Loading happens at
 * once; its outcome is signalled from the main loop, after the caller got
 * the timeline. */
#include "mox-private.h"

#include <string.h>

/* Treats a project as an asset whose extraction yields a filled timeline, and keeps the assets and
   encoding profiles that go with it. Extraction and an explicit load share one path: the timeline
   is filled from the id at once, its clips' assets are recorded, and a LoadReport is queued as an
   idle source. The report holds references to project and timeline, so both live until the signals
   are out. Failures of single media are signalled first, then one closing signal, loaded or
   error-loading. Handlers must be connected before the main loop runs that source. */
struct _MOXProject {
  MOXAsset parent;
  GPtrArray *assets; /* MOXAsset*, in the order first used */
  GList *encoding_profiles; /* CrvEncodingProfile*, in the order added */
};

enum { SIGNAL_LOADED, SIGNAL_ERROR_LOADING, SIGNAL_ERROR_LOADING_ASSET, N_SIGNALS };
static guint signals[N_SIGNALS];

G_DEFINE_TYPE (MOXProject, mox_project, MOX_TYPE_ASSET)

/* What one load reports once the main loop runs. */
typedef struct {
  MOXProject *project;
  MOXTimeline *timeline;
  /* Frees its failures with itself; emit_report borrows their ids as hash keys. */
  GPtrArray *failed;  /* MOXAssetFailure* */
  GError *error;      /* the load failed */
} LoadReport;

static gboolean
emit_report (gpointer data)
{
  LoadReport *report = data;
  /* Once per media: its asset line and each clip using it fail alike. */
  GHashTable *told = g_hash_table_new (g_str_hash, g_str_equal);
  for (guint i = 0; i < report->failed->len; i++) {
    MOXAssetFailure *failure = g_ptr_array_index (report->failed, i);
    /* g_hash_table_add returns TRUE only for an id not yet in the table, so failures for a, b, a
       give two signals. The table copies no keys, which is fine because free_report runs after
       this function. */
    if (g_hash_table_add (told, failure->id))
      g_signal_emit (report->project, signals[SIGNAL_ERROR_LOADING_ASSET], 0, failure->error, failure->id,
          MOX_TYPE_URI_CLIP);
  }
  g_hash_table_unref (told);
  if (report->error)
    g_signal_emit (report->project, signals[SIGNAL_ERROR_LOADING], 0, report->timeline, report->error);
  else
    g_signal_emit (report->project, signals[SIGNAL_LOADED], 0, report->timeline);
  return G_SOURCE_REMOVE;
}

/* Destroy notify of the idle source, so the references are dropped even if the source goes away
   before it was dispatched. After a good load error is NULL, which g_clear_error accepts. */
static void
free_report (gpointer data)
{
  LoadReport *report = data;
  g_object_unref (report->project);
  crv_object_unref (report->timeline);
  g_ptr_array_unref (report->failed);
  g_clear_error (&report->error);
  g_free (report);
}

/* Goes layer by layer, which sets the order of the project's asset list. A media used by several
   clips is entered once, since mox_project_add_asset turns repeats away; clips without an asset
   are passed over. */
static void
note_assets (MOXProject *project, MOXTimeline *timeline)
{
  for (GList *l = timeline->layers; l; l = l->next) {
    GList *clips = mox_layer_get_clips (l->data);
    for (GList *c = clips; c; c = c->next) {
      MOXAsset *asset = mox_extractable_get_asset (c->data);
      if (asset)
        mox_project_add_asset (project, asset);
    }
    g_list_free_full (clips, g_object_unref);
  }
}

/* Loads what the id names into timeline; a fault of the description
 * itself is returned, a failed file load is reported as "error-loading". */
static gboolean
load_into (MOXProject *project, MOXTimeline *timeline, GError **error)
{
  const gchar *uri = mox_asset_get_id (MOX_ASSET (project));
  LoadReport *report = g_new0 (LoadReport, 1);
  report->failed = g_ptr_array_new_with_free_func ((GDestroyNotify) mox_asset_failure_free);
  if (uri == NULL) {
    /* Only a timeline without tracks gets the default pair; one that the caller has already set up
       keeps its own. */
    if (timeline->tracks == NULL) {
      mox_timeline_add_track (timeline, MOX_TRACK (mox_audio_track_new ()));
      mox_timeline_add_track (timeline, MOX_TRACK (mox_video_track_new ()));
    }
  } else if (g_str_has_prefix (uri, MOX_COMMAND_LINE_PREFIX)) {
    if (!mox_command_line_formatter_load (timeline, uri + strlen (MOX_COMMAND_LINE_PREFIX), report->failed, error)) {
      /* Nothing is queued yet, so the report is freed by hand. No signal follows; the caller
         learns of the fault from error alone. */
      g_ptr_array_unref (report->failed);
      g_free (report);
      return FALSE;
    }
  } else {
    /* The error goes into the report and not to the caller, so TRUE from this function does not
       prove that the file could be read. */
    _mox_project_file_load (timeline, project, uri, report->failed, &report->error);
  }
  note_assets (project, timeline);
  report->project = g_object_ref (project);
  report->timeline = crv_object_ref (timeline);
  g_idle_add_full (G_PRIORITY_DEFAULT_IDLE, emit_report, report, free_report);
  return TRUE;
}

/* The caller owns the timeline (it is not floating). */
static GObject *
project_extract (MOXAsset *asset, GError **error)
{
  MOXTimeline *timeline = g_object_ref_sink (mox_timeline_new ());
  /* Set before loading, so that mox_timeline_get_project can already find the project while the
     timeline is being filled. */
  mox_extractable_set_asset (MOX_EXTRACTABLE (timeline), asset);
  if (!load_into (MOX_PROJECT (asset), timeline, error)) {
    crv_object_unref (timeline);
    return NULL;
  }
  return G_OBJECT (timeline);
}

static void
mox_project_finalize (GObject *object)
{
  MOXProject *project = MOX_PROJECT (object);
  g_ptr_array_unref (project->assets);
  g_list_free_full (project->encoding_profiles, g_object_unref);
  G_OBJECT_CLASS (mox_project_parent_class)->finalize (object);
}

static void
mox_project_class_init (MOXProjectClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = mox_project_finalize;
  MOX_ASSET_CLASS (klass)->extract = project_extract;
  signals[SIGNAL_LOADED] = g_signal_new ("loaded", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, MOX_TYPE_TIMELINE);
  signals[SIGNAL_ERROR_LOADING] = g_signal_new ("error-loading", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 2, MOX_TYPE_TIMELINE, G_TYPE_ERROR);
  signals[SIGNAL_ERROR_LOADING_ASSET] = g_signal_new ("error-loading-asset", G_TYPE_FROM_CLASS (klass),
      G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL, G_TYPE_NONE, 3, G_TYPE_ERROR, G_TYPE_STRING, G_TYPE_GTYPE);
}

static void
mox_project_init (MOXProject *project)
{
  project->assets = g_ptr_array_new_with_free_func (g_object_unref);
}

MOXProject *
mox_project_new (const gchar *uri)
{
  /* uri may be NULL: load_into then reads nothing and only sees to the default tracks. */
  return g_object_new (MOX_TYPE_PROJECT, "id", uri, "extractable-type", MOX_TYPE_TIMELINE, NULL);
}

gchar *
mox_project_get_uri (MOXProject *project)
{
  g_return_val_if_fail (MOX_IS_PROJECT (project), NULL);
  return g_strdup (mox_asset_get_id (MOX_ASSET (project)));
}

/* Fills a timeline the caller already has. Unlike project_extract, this function does not itself
   make the project the timeline's asset. */
gboolean
mox_project_load (MOXProject *project, MOXTimeline *timeline, GError **error)
{
  g_return_val_if_fail (MOX_IS_PROJECT (project) && MOX_IS_TIMELINE (timeline), FALSE);
  return load_into (project, timeline, error);
}

gboolean
mox_project_save (MOXProject *project, MOXTimeline *timeline, const gchar *uri, MOXAsset *formatter_asset,
    gboolean overwrite, GError **error)
{
  g_return_val_if_fail (MOX_IS_PROJECT (project) && MOX_IS_TIMELINE (timeline) && uri != NULL, FALSE);
  (void) formatter_asset; /* one format: ours */
  return _mox_project_file_save (timeline, project, uri, overwrite, error);
}

/* The filter also admits subtypes. The caller owns both the list and a reference to each asset in
   it. */
GList *
mox_project_list_assets (MOXProject *project, GType filter)
{
  g_return_val_if_fail (MOX_IS_PROJECT (project), NULL);
  GList *assets = NULL;
  for (guint i = 0; i < project->assets->len; i++) {
    MOXAsset *asset = g_ptr_array_index (project->assets, i);
    if (g_type_is_a (G_OBJECT_TYPE (asset), filter))
      assets = g_list_prepend (assets, g_object_ref (asset));
  }
  /* Prepending and reversing once keeps the order of first use without walking the list for each
     append. */
  return g_list_reverse (assets);
}

gboolean
mox_project_add_asset (MOXProject *project, MOXAsset *asset)
{
  g_return_val_if_fail (MOX_IS_PROJECT (project) && MOX_IS_ASSET (asset), FALSE);
  /* Assets are compared by pointer, not by id; FALSE means that this very object is already
     listed. */
  for (guint i = 0; i < project->assets->len; i++)
    if (g_ptr_array_index (project->assets, i) == asset)
      return FALSE;
  g_ptr_array_add (project->assets, g_object_ref (asset));
  return TRUE;
}

const GList *
mox_project_list_encoding_profiles (MOXProject *project)
{
  g_return_val_if_fail (MOX_IS_PROJECT (project), NULL);
  /* This is the project's own list, not a copy: callers must not free it, and adding a profile may
     change it under them. */
  return project->encoding_profiles;
}

gboolean
mox_project_add_encoding_profile (MOXProject *project, CrvEncodingProfile *profile)
{
  g_return_val_if_fail (MOX_IS_PROJECT (project) && CRV_IS_ENCODING_PROFILE (profile), FALSE);
  const gchar *name = crv_encoding_profile_get_name (profile);
  for (GList *l = project->encoding_profiles; l; l = l->next) {
    /* A profile of the same name is replaced in its place in the list. g_strcmp0 takes two NULL
       names as equal, so a second unnamed profile replaces the first. */
    if (g_strcmp0 (crv_encoding_profile_get_name (l->data), name) != 0)
      continue;
    /* Referenced before the old one is released, since both may be the same object. */
    g_object_ref (profile);
    g_object_unref (l->data);
    l->data = profile;
    return TRUE;
  }
  project->encoding_profiles = g_list_append (project->encoding_profiles, g_object_ref (profile));
  return TRUE;
}
