/* Mount points: which factory serves which path. */
#include "rtsp-private.h"

#include <string.h>

/* Maps mount paths to media factories in a hash table that owns both. A lookup walks the whole
   table for the longest mount that covers a path, and hands back copies and a new reference, so
   its results outlast later changes to the table. */
struct _CrvRTSPMountPoints {
  GObject parent;
  GHashTable *factories; /* path -> CrvRTSPMediaFactory */
};

G_DEFINE_FINAL_TYPE (CrvRTSPMountPoints, crv_rtsp_mount_points, G_TYPE_OBJECT)

static void
crv_rtsp_mount_points_finalize (GObject *object)
{
  g_hash_table_unref (CRV_RTSP_MOUNT_POINTS (object)->factories);
  G_OBJECT_CLASS (crv_rtsp_mount_points_parent_class)->finalize (object);
}

static void
crv_rtsp_mount_points_class_init (CrvRTSPMountPointsClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_rtsp_mount_points_finalize;
}

static void
crv_rtsp_mount_points_init (CrvRTSPMountPoints *mounts)
{
  mounts->factories = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, g_object_unref);
}

CrvRTSPMountPoints *
crv_rtsp_mount_points_new (void)
{
  return g_object_new (CRV_TYPE_RTSP_MOUNT_POINTS, NULL);
}

/* Takes over the caller's reference to the factory. A factory already on that path is replaced and
   released. */
void
crv_rtsp_mount_points_add_factory (CrvRTSPMountPoints *mounts, const gchar *path, CrvRTSPMediaFactory *factory)
{
  g_return_if_fail (CRV_IS_RTSP_MOUNT_POINTS (mounts));
  g_return_if_fail (path != NULL && path[0] == '/');
  g_return_if_fail (CRV_IS_RTSP_MEDIA_FACTORY (factory));
  g_hash_table_replace (mounts->factories, g_strdup (path), factory);
}

CrvRTSPMediaFactory *
crv_rtsp_mount_points_match (CrvRTSPMountPoints *mounts, const gchar *path, gchar **mount, gchar **rest)
{
  GHashTableIter iter;
  gpointer key, value;
  const gchar *best = NULL;
  CrvRTSPMediaFactory *factory = NULL;

  g_hash_table_iter_init (&iter, mounts->factories);
  while (g_hash_table_iter_next (&iter, &key, &value)) {
    gsize n = strlen (key);

    /* A mount must end where a path segment ends: "/test" covers "/test/stream=1" but not
       "/testing". With "/a" and "/a/b" both mounted, "/a/b/c" goes to "/a/b". */
    if (strncmp (path, key, n) == 0 && (path[n] == '\0' || path[n] == '/') && (best == NULL || n > strlen (best))) {
      best = key;
      factory = value;
    }
  }
  if (factory == NULL)
    return NULL;
  *mount = g_strdup (best);
  *rest = g_strdup (path[strlen (best)] == '/' ? path + strlen (best) + 1 : "");
  return g_object_ref (factory);
}
