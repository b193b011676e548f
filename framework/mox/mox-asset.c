/* MOXAsset and MOXExtractable: assets are requested by the type of what
 * they make and an id, loaded once and cached until mox_deinit. */
#include "mox-private.h"

/* Maps a pair of extractable type and id to one shared asset object and makes new objects from it.
   A request picks the asset class for the wanted type, looks in a mutex-guarded hash table, and on
   a miss builds the asset, runs its class's load and stores it. Extraction then goes through the
   class's extract. Both class hooks may be unset, so they are tested before each call. */
G_DEFINE_QUARK (mox-asset-error-quark, mox_asset_error)

G_DEFINE_INTERFACE (MOXExtractable, mox_extractable, G_TYPE_OBJECT)

static void
mox_extractable_default_init (MOXExtractableInterface *iface)
{
}

/* Both fields are set through construct-only properties, so an asset's identity stays fixed while
   the cache refers to it by a key built from the same two values. */
typedef struct {
  gchar *id;
  GType extractable_type;
} MOXAssetPrivate;

enum { PROP_0, PROP_ID, PROP_EXTRACTABLE_TYPE, N_PROPS };
static GParamSpec *properties[N_PROPS];

G_DEFINE_TYPE_WITH_PRIVATE (MOXAsset, mox_asset, G_TYPE_OBJECT)

static void
mox_asset_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  MOXAssetPrivate *priv = mox_asset_get_instance_private (MOX_ASSET (object));
  switch (id) {
    /* Freeing first keeps the setter from leaking an earlier id; on the construction call the
       field is still NULL, which g_free accepts. */
    case PROP_ID: g_free (priv->id); priv->id = g_value_dup_string (value); break;
    case PROP_EXTRACTABLE_TYPE: priv->extractable_type = g_value_get_gtype (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
mox_asset_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  MOXAssetPrivate *priv = mox_asset_get_instance_private (MOX_ASSET (object));
  switch (id) {
    case PROP_ID: g_value_set_string (value, priv->id); break;
    case PROP_EXTRACTABLE_TYPE: g_value_set_gtype (value, priv->extractable_type); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
mox_asset_finalize (GObject *object)
{
  MOXAssetPrivate *priv = mox_asset_get_instance_private (MOX_ASSET (object));
  g_free (priv->id);
  G_OBJECT_CLASS (mox_asset_parent_class)->finalize (object);
}

static void
mox_asset_class_init (MOXAssetClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = mox_asset_set_property;
  object_class->get_property = mox_asset_get_property;
  object_class->finalize = mox_asset_finalize;
  properties[PROP_ID] = g_param_spec_string ("id", "Id", "What the asset names", NULL,
      G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  properties[PROP_EXTRACTABLE_TYPE] = g_param_spec_gtype ("extractable-type", "Extractable type",
      "The type of what it makes", G_TYPE_OBJECT,
      G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (object_class, N_PROPS, properties);
}

static void
mox_asset_init (MOXAsset *asset)
{
}

const gchar *
mox_asset_get_id (MOXAsset *asset)
{
  g_return_val_if_fail (MOX_IS_ASSET (asset), NULL);
  return ((MOXAssetPrivate *) mox_asset_get_instance_private (asset))->id;
}

GType
mox_asset_get_extractable_type (MOXAsset *asset)
{
  g_return_val_if_fail (MOX_IS_ASSET (asset), G_TYPE_INVALID);
  return ((MOXAssetPrivate *) mox_asset_get_instance_private (asset))->extractable_type;
}

/* ---- the cache ---- */

static GMutex cache_lock;
static GHashTable *cache; /* "type name:id" -> MOXAsset* */

/* Drops the table and the references it holds; assets that others still reference live on. The
   pointer becomes NULL, so the next successful request starts a new table. The references are
   released while the lock is held, so an asset's finalizer must not request assets. */
void
_mox_asset_cache_clear (void)
{
  g_mutex_lock (&cache_lock);
  g_clear_pointer (&cache, g_hash_table_unref);
  g_mutex_unlock (&cache_lock);
}

/* Types derived from these two are accepted as well. A type outside both branches, such as
   MOX_TYPE_TEST_CLIP, gives G_TYPE_INVALID, which the request turns into a WRONG_TYPE error. */
static GType
asset_type_for (GType extractable_type)
{
  if (g_type_is_a (extractable_type, MOX_TYPE_URI_CLIP))
    return MOX_TYPE_URI_CLIP_ASSET;
  if (g_type_is_a (extractable_type, MOX_TYPE_TIMELINE))
    return MOX_TYPE_PROJECT;
  return G_TYPE_INVALID;
}

MOXAsset *
mox_asset_request (GType extractable_type, const gchar *id, GError **error)
{
  g_return_val_if_fail (id != NULL, NULL);
  GType asset_type = asset_type_for (extractable_type);
  if (asset_type == G_TYPE_INVALID) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_WRONG_TYPE, "No asset can make a %s",
        g_type_name (extractable_type));
    return NULL;
  }
  gchar *key = g_strdup_printf ("%s:%s", g_type_name (extractable_type), id);
  g_mutex_lock (&cache_lock);
  MOXAsset *asset = cache ? g_hash_table_lookup (cache, key) : NULL;
  /* The caller's reference is taken before unlocking; otherwise a cache clear in another thread
     could free the asset in between. */
  if (asset)
    g_object_ref (asset);
  g_mutex_unlock (&cache_lock);
  if (asset) {
    g_free (key);
    return asset;
  }
  asset = g_object_new (asset_type, "id", id, "extractable-type", extractable_type, NULL);
  MOXAssetClass *klass = MOX_ASSET_GET_CLASS (asset);
  /* Loading runs without the lock, because GMutex is not recursive and a load that requests
     another asset would deadlock. An asset that fails to load is not stored, so a later request
     for it tries again. */
  if (klass->load && !klass->load (asset, error)) {
    g_object_unref (asset);
    g_free (key);
    return NULL;
  }
  g_mutex_lock (&cache_lock);
  if (cache == NULL)
    cache = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, g_object_unref);
  /* The table takes over the key and a reference of its own; the reference from g_object_new goes
     to the caller. */
  g_hash_table_replace (cache, key, g_object_ref (asset));
  g_mutex_unlock (&cache_lock);
  return asset;
}

GObject *
mox_asset_extract (MOXAsset *asset, GError **error)
{
  g_return_val_if_fail (MOX_IS_ASSET (asset), NULL);
  MOXAssetClass *klass = MOX_ASSET_GET_CLASS (asset);
  /* The base class sets no extract, so an asset class that does not fill it in ends here with an
     error instead of a call through NULL. */
  if (klass->extract == NULL) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_WRONG_TYPE, "Nothing can be extracted from %s",
        mox_asset_get_id (asset));
    return NULL;
  }
  return klass->extract (asset, error);
}
