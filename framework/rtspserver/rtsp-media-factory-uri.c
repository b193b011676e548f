/* A media factory that streams what a URI gives. */
#include "rtsp-private.h"

struct _CrvRTSPMediaFactoryURI {
  CrvRTSPMediaFactory parent;
  /* An own copy; NULL until one is set. */
  gchar *uri;
};

/* GObject reserves property id 0, so real ids begin at 1. */
enum { PROP_0, PROP_URI };

G_DEFINE_FINAL_TYPE (CrvRTSPMediaFactoryURI, crv_rtsp_media_factory_uri, CRV_TYPE_RTSP_MEDIA_FACTORY)

static CrvRTSPMedia *
create_media (CrvRTSPMediaFactory *factory, GError **error)
{
  CrvRTSPMediaFactoryURI *self = CRV_RTSP_MEDIA_FACTORY_URI (factory);

  /* A factory can be created without a URI, so this is checked only when media is asked for. */
  if (self->uri == NULL) {
    g_set_error (error, G_IO_ERROR, G_IO_ERROR_NOT_INITIALIZED, "The factory has no URI");
    return NULL;
  }
  /* Each call builds a new media with its own pipeline. */
  return crv_rtsp_media_new_for_uri (self->uri, error);
}

/* Goes through the public setter, so that the old string is freed and the new one copied in one
   place. */
static void
set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  if (id == PROP_URI)
    crv_rtsp_media_factory_uri_set_uri (CRV_RTSP_MEDIA_FACTORY_URI (object), g_value_get_string (value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

static void
get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  if (id == PROP_URI)
    g_value_set_string (value, CRV_RTSP_MEDIA_FACTORY_URI (object)->uri);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

/* Frees its own field before chaining up, because the parent's finalize ends the object. */
static void
finalize (GObject *object)
{
  g_free (CRV_RTSP_MEDIA_FACTORY_URI (object)->uri);
  G_OBJECT_CLASS (crv_rtsp_media_factory_uri_parent_class)->finalize (object);
}

static void
crv_rtsp_media_factory_uri_class_init (CrvRTSPMediaFactoryURIClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);

  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;
  /* Replaces the base class's default, which only reports an error. */
  CRV_RTSP_MEDIA_FACTORY_CLASS (klass)->create_media = create_media;
  g_object_class_install_property (object_class, PROP_URI,
      g_param_spec_string ("uri", "URI", "The URI of the media to stream", NULL,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}

static void
crv_rtsp_media_factory_uri_init (CrvRTSPMediaFactoryURI *factory)
{
}

CrvRTSPMediaFactoryURI *
crv_rtsp_media_factory_uri_new (void)
{
  return g_object_new (CRV_TYPE_RTSP_MEDIA_FACTORY_URI, NULL);
}

/* Copies the string. NULL clears it, after which create_media fails. Media already created is
   unaffected, as it holds its own copy. */
void
crv_rtsp_media_factory_uri_set_uri (CrvRTSPMediaFactoryURI *factory, const gchar *uri)
{
  g_return_if_fail (CRV_IS_RTSP_MEDIA_FACTORY_URI (factory));
  g_free (factory->uri);
  factory->uri = g_strdup (uri);
}
