/* The encoding profile that would write a discovered medium again. */
#include <corvane/pbutils/encoding-profile.h>

/* A stream profile with the stream's caps as its format, or NULL for a
 * stream that no audio or video profile can encode. */
static CrvEncodingProfile *
stream_profile_of (CrvDiscovererStreamInfo *stream)
{
  gboolean audio = CRV_IS_DISCOVERER_AUDIO_INFO (stream), video = CRV_IS_DISCOVERER_VIDEO_INFO (stream);
  /* A nested container stream also ends here, so the caller skips it instead of adding it as a
     child. */
  if (!audio && !video)
    return NULL;
  CrvCaps *caps = crv_discoverer_stream_info_get_caps (stream);
  if (caps == NULL)
    return NULL;
  /* Both constructors copy the caps, so the reference taken above is dropped here whichever branch
     ran. */
  CrvEncodingProfile *profile = audio ? CRV_ENCODING_PROFILE (crv_encoding_audio_profile_new (caps, NULL, NULL, 0))
                                      : CRV_ENCODING_PROFILE (crv_encoding_video_profile_new (caps, NULL, NULL, 0));
  crv_caps_unref (caps);
  return profile;
}

/* A container that has caps becomes a container profile with one child for each encodable stream,
   in list order. A top stream that is no container becomes a lone audio or video profile. The
   result belongs to the caller and is NULL when nothing can be encoded. */
CrvEncodingProfile *
crv_encoding_profile_from_discoverer (CrvDiscovererInfo *info)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER_INFO (info), NULL);
  CrvDiscovererStreamInfo *top = crv_discoverer_info_get_stream_info (info);
  if (top == NULL)
    return NULL;
  CrvEncodingProfile *result = NULL;
  /* NULL caps have two causes, a container without caps or a top stream that is no container; the
     else branch below tests the type again to tell them apart. */
  CrvCaps *caps = CRV_IS_DISCOVERER_CONTAINER_INFO (top) ? crv_discoverer_stream_info_get_caps (top) : NULL;
  if (caps) {
    CrvEncodingContainerProfile *container = crv_encoding_container_profile_new (NULL, NULL, caps, NULL);
    GList *streams = crv_discoverer_container_info_get_streams (CRV_DISCOVERER_CONTAINER_INFO (top));
    for (GList *l = streams; l; l = l->next) {
      /* The child's only reference passes to the container when it is added, so it is not released
         here. */
      CrvEncodingProfile *child = stream_profile_of (l->data);
      if (child)
        crv_encoding_container_profile_add_profile (container, child);
    }
    crv_discoverer_stream_info_list_free (streams);
    crv_caps_unref (caps);
    /* A container that gained no child is dropped: one holding only subtitle streams, for example,
       gives NULL. */
    if (crv_encoding_container_profile_get_profiles (container))
      result = CRV_ENCODING_PROFILE (container);
    else
      g_object_unref (container);
  } else if (!CRV_IS_DISCOVERER_CONTAINER_INFO (top)) {
    result = stream_profile_of (top);
  }
  crv_discoverer_stream_info_unref (top);
  return result;
}
