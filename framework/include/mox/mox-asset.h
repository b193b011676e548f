/* Assets: what clips and timelines are extracted from, requested once per
 * extractable type and id and kept in a cache until mox_deinit. */
#pragma once

#include <mox/mox-enums.h>
#include <corvane/pbutils/pbutils.h>

G_BEGIN_DECLS

#define MOX_ASSET_ERROR (mox_asset_error_quark ())
GQuark mox_asset_error_quark (void);
typedef enum {
  MOX_ASSET_ERROR_NOT_FOUND,   /* the file or id does not exist */
  MOX_ASSET_ERROR_WRONG_TYPE,  /* no clip can be made of it */
  MOX_ASSET_ERROR_INVALID      /* the text of a description or project is wrong */
} MOXAssetError;

/* Objects made from an asset: clips and timelines. */
#define MOX_TYPE_EXTRACTABLE (mox_extractable_get_type ())
G_DECLARE_INTERFACE (MOXExtractable, mox_extractable, MOX, EXTRACTABLE, GObject)
struct _MOXExtractableInterface {
  GTypeInterface parent_iface;
};
/* The asset it was made from (no reference), or NULL. */
MOXAsset *mox_extractable_get_asset (MOXExtractable *self);
void mox_extractable_set_asset (MOXExtractable *self, MOXAsset *asset);

#define MOX_TYPE_ASSET (mox_asset_get_type ())
G_DECLARE_DERIVABLE_TYPE (MOXAsset, mox_asset, MOX, ASSET, GObject)
struct _MOXAssetClass {
  GObjectClass parent_class;
  /* Loads what the id names; FALSE with the error. */
  gboolean (*load) (MOXAsset *asset, GError **error);
  /* A new floating object of the extractable type. */
  GObject *(*extract) (MOXAsset *asset, GError **error);
};

const gchar *mox_asset_get_id (MOXAsset *asset);
GType mox_asset_get_extractable_type (MOXAsset *asset);
/* A new reference to the cached asset, loaded on first request; NULL
 * with the error when it cannot be loaded. */
MOXAsset *mox_asset_request (GType extractable_type, const gchar *id, GError **error);
/* A new object made from the asset. */
GObject *mox_asset_extract (MOXAsset *asset, GError **error);

/* A clip's media: its duration and discovered streams. Property
 * "is-nested-timeline": the URI names a project file. */
#define MOX_TYPE_URI_CLIP_ASSET (mox_uri_clip_asset_get_type ())
G_DECLARE_FINAL_TYPE (MOXUriClipAsset, mox_uri_clip_asset, MOX, URI_CLIP_ASSET, MOXAsset)
CrvDiscovererInfo *mox_uri_clip_asset_get_info (MOXUriClipAsset *asset);
CrvClockTime mox_uri_clip_asset_get_duration (MOXUriClipAsset *asset);
gboolean mox_uri_clip_asset_is_image (MOXUriClipAsset *asset);
/* The scripted events of the clip's test media (CrvTestMediaEvent*), or NULL. */
GPtrArray *mox_uri_clip_asset_get_events (MOXUriClipAsset *asset);

G_END_DECLS
