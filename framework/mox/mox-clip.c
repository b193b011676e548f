/* Clips: MOXClip lies in a layer and was made from an asset; MOXUriClip
 * plays a media file, MOXTestClip a generated picture and tone. */
#include "mox-private.h"

/* Implements the clip base class and its two kinds, and ties each clip to its asset and its layer.
   A media clip is made by requesting the cached asset for its URI, storing a reference to it and
   taking over the media's duration; its URI is later read back from that asset. A test clip needs
   no asset and keeps only a pattern name. The extractable accessors also serve objects that are
   not clips, by attaching the asset as object data. */
typedef struct {
  MOXLayer *layer; /* no reference: the layer holds the clip */
  MOXAsset *asset;
} MOXClipPrivate;

static void mox_clip_extractable_init (MOXExtractableInterface *iface);

G_DEFINE_ABSTRACT_TYPE_WITH_CODE (MOXClip, mox_clip, MOX_TYPE_TIMELINE_ELEMENT,
    G_ADD_PRIVATE (MOXClip)
    G_IMPLEMENT_INTERFACE (MOX_TYPE_EXTRACTABLE, mox_clip_extractable_init))

static void
mox_clip_extractable_init (MOXExtractableInterface *iface)
{
}

/* Dispose can run more than once; g_clear_object sets the field to NULL, so the asset is released
   a single time. */
static void
mox_clip_dispose (GObject *object)
{
  MOXClipPrivate *priv = mox_clip_get_instance_private (MOX_CLIP (object));
  g_clear_object (&priv->asset);
  G_OBJECT_CLASS (mox_clip_parent_class)->dispose (object);
}

static void
mox_clip_class_init (MOXClipClass *klass)
{
  G_OBJECT_CLASS (klass)->dispose = mox_clip_dispose;
}

static void
mox_clip_init (MOXClip *clip)
{
}

MOXLayer *
mox_clip_get_layer (MOXClip *clip)
{
  g_return_val_if_fail (MOX_IS_CLIP (clip), NULL);
  return ((MOXClipPrivate *) mox_clip_get_instance_private (clip))->layer;
}

/* Only stores the pointer: the clip neither joins nor leaves a layer by this call, and whoever
   changes the layer's clips must keep it in step, passing NULL when a clip leaves. */
void
_mox_clip_set_layer (MOXClip *clip, MOXLayer *layer)
{
  ((MOXClipPrivate *) mox_clip_get_instance_private (clip))->layer = layer;
}

/* The extractable's asset is kept by the clip (the interface has no state). */
MOXAsset *
mox_extractable_get_asset (MOXExtractable *self)
{
  g_return_val_if_fail (MOX_IS_EXTRACTABLE (self), NULL);
  if (MOX_IS_CLIP (self))
    return ((MOXClipPrivate *) mox_clip_get_instance_private (MOX_CLIP (self)))->asset;
  return g_object_get_data (G_OBJECT (self), "mox-asset");
}

/* The object holds its own reference, so the caller keeps the one it passed in. An earlier asset
   is released, and NULL just removes it. */
void
mox_extractable_set_asset (MOXExtractable *self, MOXAsset *asset)
{
  g_return_if_fail (MOX_IS_EXTRACTABLE (self));
  if (MOX_IS_CLIP (self)) {
    MOXClipPrivate *priv = mox_clip_get_instance_private (MOX_CLIP (self));
    g_set_object (&priv->asset, asset);
    return;
  }
  /* Used for extractables that are not clips, such as timelines. The reference is dropped when the
     data is replaced or the object is finalized. */
  g_object_set_data_full (G_OBJECT (self), "mox-asset", asset ? g_object_ref (asset) : NULL, g_object_unref);
}

/* ---- MOXUriClip ---- */

struct _MOXUriClip {
  MOXClip parent;
};

G_DEFINE_TYPE (MOXUriClip, mox_uri_clip, MOX_TYPE_CLIP)

static void
mox_uri_clip_class_init (MOXUriClipClass *klass)
{
}

static void
mox_uri_clip_init (MOXUriClip *clip)
{
}

/* The clip starts out as long as its whole media; a shorter duration has to be set afterwards. It
   is returned with its floating reference, for a layer to take. */
MOXUriClip *
_mox_uri_clip_new (MOXUriClipAsset *asset)
{
  MOXUriClip *clip = g_object_new (MOX_TYPE_URI_CLIP, NULL);
  mox_extractable_set_asset (MOX_EXTRACTABLE (clip), MOX_ASSET (asset));
  mox_timeline_element_set_duration (MOX_TIMELINE_ELEMENT (clip), mox_uri_clip_asset_get_duration (asset));
  return clip;
}

const gchar *
mox_uri_clip_get_uri (MOXUriClip *clip)
{
  g_return_val_if_fail (MOX_IS_URI_CLIP (clip), NULL);
  MOXAsset *asset = mox_extractable_get_asset (MOX_EXTRACTABLE (clip));
  return asset ? mox_asset_get_id (asset) : NULL;
}

/* ---- MOXTestClip ---- */

struct _MOXTestClip {
  MOXClip parent;
  gchar *vpattern;
};

/* GObject reserves property id 0, so the first real property gets 1. */
enum { TEST_PROP_0, TEST_PROP_VPATTERN };

G_DEFINE_TYPE (MOXTestClip, mox_test_clip, MOX_TYPE_CLIP)

static void
mox_test_clip_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  MOXTestClip *clip = MOX_TEST_CLIP (object);
  if (id != TEST_PROP_VPATTERN) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
    return;
  }
  g_free (clip->vpattern);
  clip->vpattern = g_value_dup_string (value);
}

static void
mox_test_clip_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  if (id != TEST_PROP_VPATTERN) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
    return;
  }
  g_value_set_string (value, MOX_TEST_CLIP (object)->vpattern);
}

static void
mox_test_clip_finalize (GObject *object)
{
  g_free (MOX_TEST_CLIP (object)->vpattern);
  G_OBJECT_CLASS (mox_test_clip_parent_class)->finalize (object);
}

static void
mox_test_clip_class_init (MOXTestClipClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = mox_test_clip_set_property;
  object_class->get_property = mox_test_clip_get_property;
  object_class->finalize = mox_test_clip_finalize;
  /* As a construct property it is set during every g_object_new, so a clip created without a
     pattern still gets "smpte". */
  g_object_class_install_property (object_class, TEST_PROP_VPATTERN,
      g_param_spec_string ("vpattern", "Pattern", "The picture it shows", "smpte",
          G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS));
}

static void
mox_test_clip_init (MOXTestClip *clip)
{
}

MOXTestClip *
mox_test_clip_new (const gchar *pattern)
{
  /* The property default covers only an omitted value; an explicit NULL would be stored as NULL,
     hence the fallback here. */
  MOXTestClip *clip = g_object_new (MOX_TYPE_TEST_CLIP, "vpattern", pattern ? pattern : "smpte", NULL);
  /* Generated content has no natural length, so the clip gets one second until another duration is
     set. */
  mox_timeline_element_set_duration (MOX_TIMELINE_ELEMENT (clip), CRV_SECOND);
  return clip;
}

const gchar *
mox_test_clip_get_vpattern (MOXTestClip *clip)
{
  g_return_val_if_fail (MOX_IS_TEST_CLIP (clip), NULL);
  return clip->vpattern;
}

/* "uri" (a URI or a file name) or "test" (a pattern). */
MOXClip *
_mox_clip_new_for (const gchar *kind, const gchar *target, GPtrArray *failed, GError **error)
{
  /* Only "test" is compared; every other kind is treated as a URI or file name. */
  if (g_strcmp0 (kind, "test") == 0)
    return MOX_CLIP (mox_test_clip_new (target));
  /* A valid URI is used as it is, and other text is converted as a file name. If that fails there
     is no id to record, so the error goes to the caller even when a failed list was given. */
  gchar *uri = crv_uri_is_valid (target) ? g_strdup (target) : crv_filename_to_uri (target, NULL);
  if (uri == NULL) {
    g_set_error (error, MOX_ASSET_ERROR, MOX_ASSET_ERROR_NOT_FOUND, "Not a file name or URI: %s", target);
    return NULL;
  }
  GError *asset_error = NULL;
  MOXAsset *asset = mox_asset_request (MOX_TYPE_URI_CLIP, uri, &asset_error);
  if (asset == NULL) {
    /* Without a list the load error is the caller's. With one, NULL is returned and error stays
       unset, which is how read_clip tells noted media from a real failure. */
    if (failed == NULL) {
      g_propagate_error (error, asset_error);
      g_free (uri);
      return NULL;
    }
    MOXAssetFailure *failure = g_new0 (MOXAssetFailure, 1);
    /* The record takes over both the URI and the error, so neither is freed here;
       mox_asset_failure_free releases them. */
    failure->id = uri;
    failure->error = asset_error;
    g_ptr_array_add (failed, failure);
    return NULL;
  }
  g_free (uri);
  MOXClip *clip = MOX_CLIP (_mox_uri_clip_new (MOX_URI_CLIP_ASSET (asset)));
  /* The clip has its own reference by now, so the one from the request can go. */
  g_object_unref (asset);
  return clip;
}
