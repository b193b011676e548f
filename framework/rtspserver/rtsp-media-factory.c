/* The base of media factories. */
#include "rtsp-private.h"

G_DEFINE_TYPE (CrvRTSPMediaFactory, crv_rtsp_media_factory, G_TYPE_OBJECT)

static CrvRTSPMedia *
default_create_media (CrvRTSPMediaFactory *factory, GError **error)
{
  /* Names the actual subclass, which shows which type lacks an implementation. */
  g_set_error (error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "%s makes no media", G_OBJECT_TYPE_NAME (factory));
  return NULL;
}

static void
crv_rtsp_media_factory_class_init (CrvRTSPMediaFactoryClass *klass)
{
  /* Gives subclasses that do not override it an error instead of a NULL function pointer. */
  klass->create_media = default_create_media;
}

static void
crv_rtsp_media_factory_init (CrvRTSPMediaFactory *factory)
{
}

/* Dispatches to the subclass; a NULL result comes with error set by the default. */
CrvRTSPMedia *
crv_rtsp_media_factory_create_media (CrvRTSPMediaFactory *factory, GError **error)
{
  g_return_val_if_fail (CRV_IS_RTSP_MEDIA_FACTORY (factory), NULL);
  return CRV_RTSP_MEDIA_FACTORY_GET_CLASS (factory)->create_media (factory, error);
}
