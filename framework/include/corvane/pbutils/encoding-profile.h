/* Encoding profiles: what an encoder chain is to produce. A container
 * profile holds stream profiles; a stream profile has the coded format and
 * optional restriction caps on what enters its encoder. */
#pragma once

#include <corvane/corvane.h>
#include <corvane/pbutils/crvdiscoverer.h>

G_BEGIN_DECLS

#define CRV_TYPE_ENCODING_PROFILE (crv_encoding_profile_get_type ())
G_DECLARE_DERIVABLE_TYPE (CrvEncodingProfile, crv_encoding_profile, CRV, ENCODING_PROFILE, GObject)
struct _CrvEncodingProfileClass {
  GObjectClass parent_class;
};

#define CRV_TYPE_ENCODING_CONTAINER_PROFILE (crv_encoding_container_profile_get_type ())
G_DECLARE_FINAL_TYPE (CrvEncodingContainerProfile, crv_encoding_container_profile, CRV, ENCODING_CONTAINER_PROFILE, CrvEncodingProfile)
#define CRV_TYPE_ENCODING_VIDEO_PROFILE (crv_encoding_video_profile_get_type ())
G_DECLARE_FINAL_TYPE (CrvEncodingVideoProfile, crv_encoding_video_profile, CRV, ENCODING_VIDEO_PROFILE, CrvEncodingProfile)
#define CRV_TYPE_ENCODING_AUDIO_PROFILE (crv_encoding_audio_profile_get_type ())
G_DECLARE_FINAL_TYPE (CrvEncodingAudioProfile, crv_encoding_audio_profile, CRV, ENCODING_AUDIO_PROFILE, CrvEncodingProfile)

/* Constructors; format and restriction are copied (restriction may be NULL). */
CrvEncodingContainerProfile *crv_encoding_container_profile_new (const gchar *name, const gchar *description,
                                                                 CrvCaps *format, const gchar *preset);
CrvEncodingVideoProfile *crv_encoding_video_profile_new (CrvCaps *format, const gchar *preset,
                                                         CrvCaps *restriction, guint presence);
CrvEncodingAudioProfile *crv_encoding_audio_profile_new (CrvCaps *format, const gchar *preset,
                                                         CrvCaps *restriction, guint presence);

const gchar *crv_encoding_profile_get_name (CrvEncodingProfile *profile);
void crv_encoding_profile_set_name (CrvEncodingProfile *profile, const gchar *name);
const gchar *crv_encoding_profile_get_description (CrvEncodingProfile *profile);
void crv_encoding_profile_set_description (CrvEncodingProfile *profile, const gchar *description);
/* New references; the restriction is NULL when there is none. */
CrvCaps *crv_encoding_profile_get_format (CrvEncodingProfile *profile);
void crv_encoding_profile_set_format (CrvEncodingProfile *profile, CrvCaps *format);
CrvCaps *crv_encoding_profile_get_restriction (CrvEncodingProfile *profile);
/* Takes the caps (NULL clears); notifies "restriction-caps". */
void crv_encoding_profile_set_restriction (CrvEncodingProfile *profile, CrvCaps *restriction);
const gchar *crv_encoding_profile_get_preset (CrvEncodingProfile *profile);
void crv_encoding_profile_set_preset (CrvEncodingProfile *profile, const gchar *preset);
/* How many streams of the kind the profile takes; 0 means any number. */
guint crv_encoding_profile_get_presence (CrvEncodingProfile *profile);
void crv_encoding_profile_set_presence (CrvEncodingProfile *profile, guint presence);
/* "container", "video" or "audio". */
const gchar *crv_encoding_profile_get_type_nick (CrvEncodingProfile *profile);

/* Same type, texts, caps, presence and, for containers, children in order. */
gboolean crv_encoding_profile_is_equal (CrvEncodingProfile *a, CrvEncodingProfile *b);

/* The children, in order (owned by the container). */
const GList *crv_encoding_container_profile_get_profiles (CrvEncodingContainerProfile *container);
/* Takes the profile; FALSE (and the profile released) for a container or
 * a profile it already holds. */
gboolean crv_encoding_container_profile_add_profile (CrvEncodingContainerProfile *container,
                                                     CrvEncodingProfile *profile);

/* A profile from its text:
 *   [<container caps>:]<stream>[:<stream>...]
 *   <stream> = [<restriction caps>->]<format caps>[+<preset>][|<presence>]
 * split at ":" only outside brackets and quotes; a lone container media
 * type gives an empty container, a known file extension its default
 * profile. NULL when the text names no profile. */
CrvEncodingProfile *crv_encoding_profile_from_string (const gchar *text);
/* The profile that would write the discovered medium again: its container
 * with one stream profile per audio or video stream, or the single stream.
 * NULL when nothing in it can be encoded. */
CrvEncodingProfile *crv_encoding_profile_from_discoverer (CrvDiscovererInfo *info);

/* Whether the media type is one a container profile can name. */
gboolean crv_encoding_profile_is_container_media_type (const gchar *media_type);

G_END_DECLS
