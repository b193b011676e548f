/* Encoding profile objects: fields, children and equality. */
#include <corvane/pbutils/encoding-profile.h>

#include <string.h>

/* Shared by the container, video and audio types. The profile owns the strings and holds its own
   reference to both caps. */
typedef struct {
  gchar *name;
  gchar *description;
  CrvCaps *format;
  /* NULL means no restriction was given; container profiles are created that way. */
  CrvCaps *restriction;
  gchar *preset;
  guint presence;
} CrvEncodingProfilePrivate;

G_DEFINE_TYPE_WITH_PRIVATE (CrvEncodingProfile, crv_encoding_profile, G_TYPE_OBJECT)

struct _CrvEncodingContainerProfile {
  CrvEncodingProfile parent;
  /* Children in the order they were added, one owned reference each; NULL while there are none. */
  GList *profiles;
};
G_DEFINE_TYPE (CrvEncodingContainerProfile, crv_encoding_container_profile, CRV_TYPE_ENCODING_PROFILE)

struct _CrvEncodingVideoProfile {
  CrvEncodingProfile parent;
};
G_DEFINE_TYPE (CrvEncodingVideoProfile, crv_encoding_video_profile, CRV_TYPE_ENCODING_PROFILE)

struct _CrvEncodingAudioProfile {
  CrvEncodingProfile parent;
};
G_DEFINE_TYPE (CrvEncodingAudioProfile, crv_encoding_audio_profile, CRV_TYPE_ENCODING_PROFILE)

enum { PROP_0, PROP_RESTRICTION_CAPS, N_PROPS };
/* Index 0 stays NULL, as GObject reserves property id 0. */
static GParamSpec *properties[N_PROPS];

#define PRIV(p) ((CrvEncodingProfilePrivate *) crv_encoding_profile_get_instance_private (p))

/* Runs after a container has released its children, since the container's finalize chains up to
   this one. The caps are checked because a profile made by g_object_new alone has none. */
static void
crv_encoding_profile_finalize (GObject *object)
{
  CrvEncodingProfilePrivate *priv = PRIV (CRV_ENCODING_PROFILE (object));
  g_free (priv->name);
  g_free (priv->description);
  g_free (priv->preset);
  if (priv->format)
    crv_caps_unref (priv->format);
  if (priv->restriction)
    crv_caps_unref (priv->restriction);
  /* Chaining up has to come last, because the GObject finalize ends the life of the instance and
     its private data. */
  G_OBJECT_CLASS (crv_encoding_profile_parent_class)->finalize (object);
}

static void
crv_encoding_profile_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvEncodingProfilePrivate *priv = PRIV (CRV_ENCODING_PROFILE (object));
  /* The value receives its own boxed copy, so the profile's reference is untouched. */
  if (id == PROP_RESTRICTION_CAPS)
    g_value_set_boxed (value, priv->restriction);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

static void
crv_encoding_profile_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  /* The setter takes over what it is given, so it must get a duplicate; the caps inside the value
     still belong to the value. A NULL value clears the restriction. */
  if (id == PROP_RESTRICTION_CAPS)
    crv_encoding_profile_set_restriction (CRV_ENCODING_PROFILE (object), g_value_dup_boxed (value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

static void
crv_encoding_profile_class_init (CrvEncodingProfileClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->finalize = crv_encoding_profile_finalize;
  object_class->get_property = crv_encoding_profile_get_property;
  object_class->set_property = crv_encoding_profile_set_property;
  /* With explicit notify, g_object_set sends no signal by itself. The one from
     crv_encoding_profile_set_restriction is then the only one, whether the change came through the
     property or through a direct call. */
  properties[PROP_RESTRICTION_CAPS] = g_param_spec_boxed ("restriction-caps", "Restriction caps",
      "What may enter the encoder of this profile", CRV_TYPE_CAPS,
      G_PARAM_READWRITE | G_PARAM_EXPLICIT_NOTIFY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (object_class, N_PROPS, properties);
}

static void
crv_encoding_profile_init (CrvEncodingProfile *profile)
{
  (void) profile;
}

static void
crv_encoding_container_profile_finalize (GObject *object)
{
  /* Children go first, while the container is still whole; the base finalize then frees the common
     fields. */
  g_list_free_full (CRV_ENCODING_CONTAINER_PROFILE (object)->profiles, g_object_unref);
  G_OBJECT_CLASS (crv_encoding_container_profile_parent_class)->finalize (object);
}

static void
crv_encoding_container_profile_class_init (CrvEncodingContainerProfileClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_encoding_container_profile_finalize;
}

static void
crv_encoding_container_profile_init (CrvEncodingContainerProfile *profile)
{
  (void) profile;
}

static void
crv_encoding_video_profile_class_init (CrvEncodingVideoProfileClass *klass)
{
  (void) klass;
}

static void
crv_encoding_video_profile_init (CrvEncodingVideoProfile *profile)
{
  (void) profile;
}

static void
crv_encoding_audio_profile_class_init (CrvEncodingAudioProfileClass *klass)
{
  (void) klass;
}

static void
crv_encoding_audio_profile_init (CrvEncodingAudioProfile *profile)
{
  (void) profile;
}

/* Common path of the three constructors. Strings and caps are copied, so the caller keeps its own
   and may release them at once. The gpointer return lets each constructor return its own type
   without a cast, which means the type passed in must match that return type. */
static gpointer
profile_new (GType type, const gchar *name, const gchar *description, CrvCaps *format, const gchar *preset,
             CrvCaps *restriction, guint presence)
{
  CrvEncodingProfile *profile = g_object_new (type, NULL);
  CrvEncodingProfilePrivate *priv = PRIV (profile);
  /* The fields are written directly and not through the setters, so no notification is sent during
     construction. */
  priv->name = g_strdup (name);
  priv->description = g_strdup (description);
  priv->format = format ? crv_caps_copy (format) : NULL;
  priv->restriction = restriction ? crv_caps_copy (restriction) : NULL;
  priv->preset = g_strdup (preset);
  priv->presence = presence;
  return profile;
}

/* Name and description can be given only here; the stream constructors leave them NULL for the
   setters. Restriction and presence start as NULL and 0. */
CrvEncodingContainerProfile *
crv_encoding_container_profile_new (const gchar *name, const gchar *description, CrvCaps *format,
                                    const gchar *preset)
{
  g_return_val_if_fail (format != NULL, NULL);
  return profile_new (CRV_TYPE_ENCODING_CONTAINER_PROFILE, name, description, format, preset, NULL, 0);
}

CrvEncodingVideoProfile *
crv_encoding_video_profile_new (CrvCaps *format, const gchar *preset, CrvCaps *restriction, guint presence)
{
  g_return_val_if_fail (format != NULL, NULL);
  return profile_new (CRV_TYPE_ENCODING_VIDEO_PROFILE, NULL, NULL, format, preset, restriction, presence);
}

CrvEncodingAudioProfile *
crv_encoding_audio_profile_new (CrvCaps *format, const gchar *preset, CrvCaps *restriction, guint presence)
{
  g_return_val_if_fail (format != NULL, NULL);
  return profile_new (CRV_TYPE_ENCODING_AUDIO_PROFILE, NULL, NULL, format, preset, restriction, presence);
}

/* The string stays the profile's: do not free it, and copy it if it must outlive the next set_name
   call or the profile. The description and preset getters follow the same rule. */
const gchar *
crv_encoding_profile_get_name (CrvEncodingProfile *profile)
{
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (profile), NULL);
  return PRIV (profile)->name;
}

void
crv_encoding_profile_set_name (CrvEncodingProfile *profile, const gchar *name)
{
  g_return_if_fail (CRV_IS_ENCODING_PROFILE (profile));
  g_free (PRIV (profile)->name);
  PRIV (profile)->name = g_strdup (name);
}

const gchar *
crv_encoding_profile_get_description (CrvEncodingProfile *profile)
{
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (profile), NULL);
  return PRIV (profile)->description;
}

void
crv_encoding_profile_set_description (CrvEncodingProfile *profile, const gchar *description)
{
  g_return_if_fail (CRV_IS_ENCODING_PROFILE (profile));
  g_free (PRIV (profile)->description);
  PRIV (profile)->description = g_strdup (description);
}

/* Unlike the string getters, this returns a new reference that the caller must release. */
CrvCaps *
crv_encoding_profile_get_format (CrvEncodingProfile *profile)
{
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (profile), NULL);
  return crv_caps_ref (PRIV (profile)->format);
}

void
crv_encoding_profile_set_format (CrvEncodingProfile *profile, CrvCaps *format)
{
  g_return_if_fail (CRV_IS_ENCODING_PROFILE (profile));
  g_return_if_fail (format != NULL);
  /* A copy is stored, so the caller still owns the caps it passed. */
  crv_caps_take (&PRIV (profile)->format, crv_caps_copy (format));
}

/* Returns a reference for the caller to release, or NULL when there is no restriction. */
CrvCaps *
crv_encoding_profile_get_restriction (CrvEncodingProfile *profile)
{
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (profile), NULL);
  CrvCaps *restriction = PRIV (profile)->restriction;
  return restriction ? crv_caps_ref (restriction) : NULL;
}

/* Takes over the caller's reference, where set_format copies. A caller that still needs the caps
   must pass an extra reference. NULL removes the restriction. */
void
crv_encoding_profile_set_restriction (CrvEncodingProfile *profile, CrvCaps *restriction)
{
  g_return_if_fail (CRV_IS_ENCODING_PROFILE (profile));
  CrvEncodingProfilePrivate *priv = PRIV (profile);
  if (priv->restriction)
    crv_caps_unref (priv->restriction);
  priv->restriction = restriction;
  /* Sent after the new caps are in place, so a handler that reads the property sees them. It is
     sent even if the new caps equal the old ones. */
  g_object_notify_by_pspec (G_OBJECT (profile), properties[PROP_RESTRICTION_CAPS]);
}

const gchar *
crv_encoding_profile_get_preset (CrvEncodingProfile *profile)
{
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (profile), NULL);
  return PRIV (profile)->preset;
}

void
crv_encoding_profile_set_preset (CrvEncodingProfile *profile, const gchar *preset)
{
  g_return_if_fail (CRV_IS_ENCODING_PROFILE (profile));
  g_free (PRIV (profile)->preset);
  PRIV (profile)->preset = g_strdup (preset);
}

guint
crv_encoding_profile_get_presence (CrvEncodingProfile *profile)
{
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (profile), 0);
  return PRIV (profile)->presence;
}

void
crv_encoding_profile_set_presence (CrvEncodingProfile *profile, guint presence)
{
  g_return_if_fail (CRV_IS_ENCODING_PROFILE (profile));
  PRIV (profile)->presence = presence;
}

/* The strings are static and must not be freed. Whatever is neither a container nor a video
   profile reports "audio". */
const gchar *
crv_encoding_profile_get_type_nick (CrvEncodingProfile *profile)
{
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (profile), NULL);
  if (CRV_IS_ENCODING_CONTAINER_PROFILE (profile))
    return "container";
  return CRV_IS_ENCODING_VIDEO_PROFILE (profile) ? "video" : "audio";
}

/* Two missing caps are equal, while a missing one differs from any that is present. The NULL test
   keeps NULL away from crv_caps_is_equal. */
static gboolean
caps_equal (const CrvCaps *a, const CrvCaps *b)
{
  if (a == NULL || b == NULL)
    return a == b;
  return crv_caps_is_equal (a, b);
}

/* Deep comparison by value: exact type, common fields, then children. g_strcmp0 accepts NULL and
   treats two NULL strings as equal, but a NULL name differs from an empty one. */
gboolean
crv_encoding_profile_is_equal (CrvEncodingProfile *a, CrvEncodingProfile *b)
{
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (a) && CRV_IS_ENCODING_PROFILE (b), FALSE);
  CrvEncodingProfilePrivate *pa = PRIV (a), *pb = PRIV (b);
  if (G_OBJECT_TYPE (a) != G_OBJECT_TYPE (b) || g_strcmp0 (pa->name, pb->name) != 0
      || g_strcmp0 (pa->description, pb->description) != 0 || g_strcmp0 (pa->preset, pb->preset) != 0
      || pa->presence != pb->presence || !caps_equal (pa->format, pb->format)
      || !caps_equal (pa->restriction, pb->restriction))
    return FALSE;
  if (!CRV_IS_ENCODING_CONTAINER_PROFILE (a))
    return TRUE;
  const GList *la = CRV_ENCODING_CONTAINER_PROFILE (a)->profiles;
  const GList *lb = CRV_ENCODING_CONTAINER_PROFILE (b)->profiles;
  /* Children are compared in pairs by position, so the same streams added in another order make
     unequal containers. The recursion goes one level deep, as containers are refused as children. */
  for (; la && lb; la = la->next, lb = lb->next)
    if (!crv_encoding_profile_is_equal (la->data, lb->data))
      return FALSE;
  /* Both lists must end together: with 2 children against 3, the first two pairs may match, but
     one list still has an entry and the result is FALSE. */
  return la == NULL && lb == NULL;
}

/* The list and its profiles stay with the container, so neither may be freed or changed. NULL is
   also the normal answer for a container without children. */
const GList *
crv_encoding_container_profile_get_profiles (CrvEncodingContainerProfile *container)
{
  g_return_val_if_fail (CRV_IS_ENCODING_CONTAINER_PROFILE (container), NULL);
  return container->profiles;
}

/* Once the type checks pass, the profile's reference is consumed whether it is added or refused,
   so the caller must not release it on FALSE. */
gboolean
crv_encoding_container_profile_add_profile (CrvEncodingContainerProfile *container, CrvEncodingProfile *profile)
{
  g_return_val_if_fail (CRV_IS_ENCODING_CONTAINER_PROFILE (container), FALSE);
  g_return_val_if_fail (CRV_IS_ENCODING_PROFILE (profile), FALSE);
  /* Containers cannot be nested, which also rules out cycles. The loop then refuses an object that
     is already a child; it compares pointers, so a separate profile with equal contents is
     accepted. */
  gboolean refused = CRV_IS_ENCODING_CONTAINER_PROFILE (profile);
  for (const GList *l = container->profiles; l && !refused; l = l->next)
    refused = l->data == (gpointer) profile;
  if (refused) {
    g_object_unref (profile);
    return FALSE;
  }
  /* Appending keeps the order of insertion, on which crv_encoding_profile_is_equal depends. */
  container->profiles = g_list_append (container->profiles, profile);
  return TRUE;
}
