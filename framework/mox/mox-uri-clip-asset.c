/* MOXUriClipAsset: the media of URI clips, known through the discoverer;
 * a URI naming a project file of ours is a nested timeline, read from the
 * text a loaded project embeds for it, else from the file. */
#include "mox-private.h"

/* Upper bound on how long one discovery may hold up the loading of an asset, given to the
   discoverer as it is made. */
#define DISCOVERY_TIMEOUT (10 * CRV_SECOND)

/* What load leaves behind depends on the media. A nested timeline has nested and nested_text set
   and neither info nor media; a test-media file has media, and info as far as discovery got;
   anything else has info alone. */
struct _MOXUriClipAsset {
  MOXAsset parent;
  /* Owned here. NULL for a nested timeline, and possibly for test media whose discovery failed. */
  CrvDiscovererInfo *info;
  /* In nanoseconds; 0 stands for media without a known length, which mox_uri_clip_asset_is_image
     takes as a still image. */
  CrvClockTime duration;
  gboolean nested;
  gchar *nested_text;  /* the nested project as read */
  CrvTestMedia *media; /* for its scripted events; NULL for other media */
};

enum { PROP_0, PROP_IS_NESTED_TIMELINE, PROP_DURATION };

G_DEFINE_TYPE (MOXUriClipAsset, mox_uri_clip_asset, MOX_TYPE_ASSET)

static GMutex embedded_lock;
static GHashTable *embedded; /* URI -> project text, with the lock */

/* Both strings are copied, so the caller keeps its own. A second text for the same URI replaces
   the first, and the table is made on first use. */
void
_mox_uri_clip_asset_embed (const gchar *uri, const gchar *content)
{
  g_mutex_lock (&embedded_lock);
  if (embedded == NULL)
    embedded = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_replace (embedded, g_strdup (uri), g_strdup (content));
  g_mutex_unlock (&embedded_lock);
}

/* Assets loaded earlier are unaffected, since each holds its own copy in nested_text. Setting the
   pointer back to NULL lets a later embed start a fresh table. */
void
_mox_uri_clip_asset_forget_embedded (void)
{
  g_mutex_lock (&embedded_lock);
  g_clear_pointer (&embedded, g_hash_table_unref);
  g_mutex_unlock (&embedded_lock);
}

static gchar *
embedded_text (const gchar *uri)
{
  g_mutex_lock (&embedded_lock);
  /* The copy has to be made under the lock, because another thread may replace the text or drop
     the whole table right after. A URI without an entry also gives NULL, as g_strdup passes NULL
     through. */
  gchar *text = embedded ? g_strdup (g_hash_table_lookup (embedded, uri)) : NULL;
  g_mutex_unlock (&embedded_lock);
  return text;
}

/* The nested timelines this thread is reading, innermost first: a project
 * that comes back to one of them contains itself. */
static GPrivate nesting = G_PRIVATE_INIT (NULL);

/* Reads the project into a throwaway timeline to check it and learn its duration; the asset keeps
   just the text. While A is read the list holds A, and while B inside it is read, B then A;
   meeting A again there fails instead of recursing without end. */
static gboolean
load_nested (MOXUriClipAsset *asset, const gchar *uri, const gchar *text, GError **error)
{
  GSList *outer = g_private_get (&nesting);
  if (g_slist_find_custom (outer, uri, (GCompareFunc) g_strcmp0)) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_INVALID, "The nested timeline %s contains itself", uri);
    return FALSE;
  }
  /* The node borrows uri, which must outlive the load. The list has to be in place before the text
     is loaded, since nested assets read on the way look at it. */
  GSList *inner = g_slist_prepend (outer, (gpointer) uri);
  g_private_set (&nesting, inner);
  MOXTimeline *timeline = g_object_ref_sink (mox_timeline_new ());
  gboolean loaded = _mox_project_file_load_text (timeline, NULL, text, uri, NULL, error);
  /* Restored on success and failure alike, and before the node is freed; otherwise a later load on
     this thread would walk freed memory or find a cycle that is not there. */
  g_private_set (&nesting, outer);
  g_slist_free_1 (inner);
  asset->duration = mox_timeline_get_duration (timeline);
  crv_object_unref (timeline);
  asset->nested = TRUE;
  asset->nested_text = g_strdup (text);
  return loaded;
}

static gboolean
load_nested_file (MOXUriClipAsset *asset, const gchar *uri, const gchar *path, GError **error)
{
  gchar *text = NULL;
  /* The && skips the parsing when the file cannot be read, so error is set by one step at most. */
  gboolean loaded = g_file_get_contents (path, &text, NULL, error) && load_nested (asset, uri, text, error);
  g_free (text);
  return loaded;
}

/* Discovery stops at the first scripted error of a test-media file, so
 * for those the file's own duration stands and what was found is kept. */
static gboolean
discover (MOXUriClipAsset *asset, const gchar *uri, GError **error)
{
  CrvDiscoverer *discoverer = crv_discoverer_new (DISCOVERY_TIMEOUT, error);
  if (discoverer == NULL)
    return FALSE;
  /* Kept apart from the caller's error: a failure is wrapped in a MOX_ASSET_ERROR, and one
     forgiven for test media must not leave error set beside a TRUE result. */
  GError *discovery_error = NULL;
  CrvDiscovererInfo *info = crv_discoverer_discover_uri (discoverer, uri, &discovery_error);
  g_object_unref (discoverer);
  gboolean found = info && crv_discoverer_info_get_result (info) == CRV_DISCOVERER_OK;
  if (!found && asset->media == NULL) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_WRONG_TYPE, "Could not discover %s: %s", uri,
        discovery_error ? discovery_error->message : "no usable streams");
    g_clear_error (&discovery_error);
    g_clear_object (&info);
    return FALSE;
  }
  g_clear_error (&discovery_error);
  asset->info = info;
  /* When found is FALSE here, media cannot be NULL, because the branch above has returned in that
     case. */
  asset->duration = found ? crv_discoverer_info_get_duration (info) : asset->media->duration;
  if (!CRV_CLOCK_TIME_IS_VALID (asset->duration))
    asset->duration = 0;
  return TRUE;
}

/* Tries the sources in order: embedded text, then a project file, then discovery. Embedded text
   wins before the path is looked at, so the file it stands for need not exist. */
static gboolean
uri_clip_asset_load (MOXAsset *base, GError **error)
{
  MOXUriClipAsset *asset = MOX_URI_CLIP_ASSET (base);
  const gchar *uri = mox_asset_get_id (base);
  gchar *text = embedded_text (uri);
  if (text) {
    gboolean loaded = load_nested (asset, uri, text, error);
    g_free (text);
    return loaded;
  }
  /* NULL for a URI that is no local file; such a URI skips the file checks and goes straight to
     discovery. */
  gchar *path = g_filename_from_uri (uri, NULL, NULL);
  if (path && !g_file_test (path, G_FILE_TEST_IS_REGULAR)) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_NOT_FOUND, "No such file: %s", path);
    g_free (path);
    return FALSE;
  }
  gboolean loaded;
  if (path && _mox_project_file_has_header (path)) {
    loaded = load_nested_file (asset, uri, path, error);
  } else {
    /* Must come before discover, which decides by media whether a failed discovery is an error.
       The load's own error is ignored, as NULL simply means ordinary media. */
    if (path)
      asset->media = crv_test_media_load (path, NULL);
    loaded = discover (asset, uri, error);
  }
  g_free (path);
  return loaded;
}

static GObject *
uri_clip_asset_extract (MOXAsset *base, GError **error)
{
  return G_OBJECT (_mox_uri_clip_new (MOX_URI_CLIP_ASSET (base)));
}

static void
mox_uri_clip_asset_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  MOXUriClipAsset *asset = MOX_URI_CLIP_ASSET (object);
  switch (id) {
    case PROP_IS_NESTED_TIMELINE: g_value_set_boolean (value, asset->nested); break;
    case PROP_DURATION: g_value_set_uint64 (value, asset->duration); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
mox_uri_clip_asset_finalize (GObject *object)
{
  MOXUriClipAsset *asset = MOX_URI_CLIP_ASSET (object);
  g_clear_object (&asset->info);
  g_clear_pointer (&asset->media, crv_test_media_free);
  g_free (asset->nested_text);
  G_OBJECT_CLASS (mox_uri_clip_asset_parent_class)->finalize (object);
}

static void
mox_uri_clip_asset_class_init (MOXUriClipAssetClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->get_property = mox_uri_clip_asset_get_property;
  object_class->finalize = mox_uri_clip_asset_finalize;
  MOX_ASSET_CLASS (klass)->load = uri_clip_asset_load;
  MOX_ASSET_CLASS (klass)->extract = uri_clip_asset_extract;
  g_object_class_install_property (object_class, PROP_IS_NESTED_TIMELINE,
      g_param_spec_boolean ("is-nested-timeline", "Is nested timeline", "The URI names a project file",
          FALSE, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_DURATION,
      g_param_spec_uint64 ("duration", "Duration", "How long the media lasts", 0, G_MAXUINT64, 0,
          G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
}

static void
mox_uri_clip_asset_init (MOXUriClipAsset *asset)
{
}

/* The asset keeps ownership, so a caller that outlives it needs a reference of its own. Nested
   timelines give NULL. */
CrvDiscovererInfo *
mox_uri_clip_asset_get_info (MOXUriClipAsset *asset)
{
  g_return_val_if_fail (MOX_IS_URI_CLIP_ASSET (asset), NULL);
  return asset->info;
}

CrvClockTime
mox_uri_clip_asset_get_duration (MOXUriClipAsset *asset)
{
  g_return_val_if_fail (MOX_IS_URI_CLIP_ASSET (asset), 0);
  return asset->duration;
}

gboolean
mox_uri_clip_asset_is_image (MOXUriClipAsset *asset)
{
  g_return_val_if_fail (MOX_IS_URI_CLIP_ASSET (asset), FALSE);
  return asset->duration == 0;
}

const CrvTestMedia *
_mox_uri_clip_asset_get_media (MOXUriClipAsset *asset)
{
  return asset->media;
}

/* The array belongs to the asset's media and must not be freed; NULL when the media is not a
   test-media file. */
GPtrArray *
mox_uri_clip_asset_get_events (MOXUriClipAsset *asset)
{
  g_return_val_if_fail (MOX_IS_URI_CLIP_ASSET (asset), NULL);
  return asset->media ? asset->media->events : NULL;
}

const gchar *
_mox_uri_clip_asset_get_nested_text (MOXUriClipAsset *asset)
{
  return asset->nested_text;
}
