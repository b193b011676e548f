/* CrvStream: one elementary stream; the fields change only under the
 * object lock, as the stream is shared by collections and messages. */
#include <corvane/corvane.h>
#include <corvane/crvstream.h>

#include <string.h>

/* The id is written once in crv_stream_new and never again, so it is read without the lock. Type,
   flags, caps and tags may change at any time and go through the object lock. The stream owns its
   id and one reference each on the caps and tags, which are NULL until set. */
struct _CrvStream {
  CrvObject parent;
  gchar *stream_id;
  CrvStreamType type;
  CrvStreamFlags flags;
  CrvCaps *caps;
  CrvTagList *tags;
};

G_DEFINE_TYPE (CrvStream, crv_stream, CRV_TYPE_OBJECT)

GType
crv_stream_type_get_type (void)
{
  static gsize type = 0;
  /* Static because GObject keeps the pointer to this array instead of copying it; the all-zero row
     ends the list. */
  static const GFlagsValue values[] = {
    { CRV_STREAM_TYPE_UNKNOWN, "CRV_STREAM_TYPE_UNKNOWN", "unknown" },
    { CRV_STREAM_TYPE_AUDIO, "CRV_STREAM_TYPE_AUDIO", "audio" },
    { CRV_STREAM_TYPE_VIDEO, "CRV_STREAM_TYPE_VIDEO", "video" },
    { CRV_STREAM_TYPE_CONTAINER, "CRV_STREAM_TYPE_CONTAINER", "container" },
    { CRV_STREAM_TYPE_TEXT, "CRV_STREAM_TYPE_TEXT", "text" },
    { 0, NULL, NULL }
  };
  /* g_once_init_enter lets one thread register the type while others wait for the result, so the
     name is registered just once even if several threads arrive together. */
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("CrvStreamType", values));
  return type;
}

GType
crv_stream_flags_get_type (void)
{
  static gsize type = 0;
  static const GFlagsValue values[] = {
    { CRV_STREAM_FLAG_NONE, "CRV_STREAM_FLAG_NONE", "none" },
    { CRV_STREAM_FLAG_SPARSE, "CRV_STREAM_FLAG_SPARSE", "sparse" },
    { CRV_STREAM_FLAG_SELECT, "CRV_STREAM_FLAG_SELECT", "select" },
    { CRV_STREAM_FLAG_UNSELECT, "CRV_STREAM_FLAG_UNSELECT", "unselect" },
    { 0, NULL, NULL }
  };
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("CrvStreamFlags", values));
  return type;
}

/* Runs when the last reference is gone, so no lock is needed. The parent's finalize comes last,
   since the instance must not be touched after it. */
static void
crv_stream_finalize (GObject *object)
{
  CrvStream *stream = CRV_STREAM (object);
  g_free (stream->stream_id);
  g_clear_pointer (&stream->caps, crv_caps_unref);
  g_clear_pointer (&stream->tags, crv_tag_list_unref);
  G_OBJECT_CLASS (crv_stream_parent_class)->finalize (object);
}

static void
crv_stream_class_init (CrvStreamClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_stream_finalize;
}

static void
crv_stream_init (CrvStream *stream)
{
  /* GObject hands over zeroed memory, so the other fields already start as NULL or 0. */
  stream->type = CRV_STREAM_TYPE_UNKNOWN;
}

/* The id is copied and the caps gain a reference, so the caller keeps its own of both. Tags can
   only be added later, through crv_stream_set_tags. The caller owns the returned reference. */
CrvStream *
crv_stream_new (const gchar *stream_id, CrvCaps *caps, CrvStreamType type, CrvStreamFlags flags)
{
  /* Shared by collections and messages from the start: never floating. */
  CrvStream *stream = g_object_ref_sink (g_object_new (CRV_TYPE_STREAM, NULL));
  /* The fields are written without the lock because no other thread can know the stream yet. */
  stream->stream_id = g_strdup (stream_id);
  stream->type = type;
  stream->flags = flags;
  if (caps)
    stream->caps = crv_caps_ref (caps);
  return stream;
}

/* The string belongs to the stream and stays valid as long as the caller keeps the stream alive.
   It must not be freed, and it is NULL if the stream was made without an id. */
const gchar *
crv_stream_get_stream_id (CrvStream *stream)
{
  g_return_val_if_fail (CRV_IS_STREAM (stream), NULL);
  return stream->stream_id;
}

CrvStreamType
crv_stream_get_stream_type (CrvStream *stream)
{
  g_return_val_if_fail (CRV_IS_STREAM (stream), CRV_STREAM_TYPE_UNKNOWN);
  /* The value is copied out under the lock, so the caller gets a snapshot that a later
     crv_stream_set_stream_type does not alter. */
  CRV_OBJECT_LOCK (stream);
  CrvStreamType type = stream->type;
  CRV_OBJECT_UNLOCK (stream);
  return type;
}

void
crv_stream_set_stream_type (CrvStream *stream, CrvStreamType type)
{
  g_return_if_fail (CRV_IS_STREAM (stream));
  CRV_OBJECT_LOCK (stream);
  stream->type = type;
  CRV_OBJECT_UNLOCK (stream);
}

CrvStreamFlags
crv_stream_get_stream_flags (CrvStream *stream)
{
  g_return_val_if_fail (CRV_IS_STREAM (stream), CRV_STREAM_FLAG_NONE);
  CRV_OBJECT_LOCK (stream);
  CrvStreamFlags flags = stream->flags;
  CRV_OBJECT_UNLOCK (stream);
  return flags;
}

void
crv_stream_set_stream_flags (CrvStream *stream, CrvStreamFlags flags)
{
  g_return_if_fail (CRV_IS_STREAM (stream));
  /* Replaces the whole set of flags. Adding one bit with a get followed by a set takes the lock
     twice, so a change by another thread in between would be lost. */
  CRV_OBJECT_LOCK (stream);
  stream->flags = flags;
  CRV_OBJECT_UNLOCK (stream);
}

/* The caps and tags are mini objects, handed out and replaced under the
 * stream's lock. */
static CrvMiniObject *
ref_field (CrvStream *stream, CrvMiniObject *const *field)
{
  CRV_OBJECT_LOCK (stream);
  /* The new reference must be taken before unlocking; otherwise replace_field in another thread
     could drop the last one between the read and the ref. The caller has to release what it gets. */
  CrvMiniObject *value = *field ? crv_mini_object_ref (*field) : NULL;
  CRV_OBJECT_UNLOCK (stream);
  return value;
}

static void
replace_field (CrvStream *stream, CrvMiniObject **field, CrvMiniObject *value)
{
  CRV_OBJECT_LOCK (stream);
  crv_mini_object_replace (field, value);
  CRV_OBJECT_UNLOCK (stream);
}

CrvCaps *
crv_stream_get_caps (CrvStream *stream)
{
  g_return_val_if_fail (CRV_IS_STREAM (stream), NULL);
  /* The cast relies on caps and tag lists beginning with their mini object, which lets both kinds
     share the two helpers. The result is NULL if no caps are set, and otherwise a reference for
     the caller to release. */
  return (CrvCaps *) ref_field (stream, (CrvMiniObject **) &stream->caps);
}

void
crv_stream_set_caps (CrvStream *stream, CrvCaps *caps)
{
  g_return_if_fail (CRV_IS_STREAM (stream));
  replace_field (stream, (CrvMiniObject **) &stream->caps, CRV_MINI_OBJECT_CAST (caps));
}

CrvTagList *
crv_stream_get_tags (CrvStream *stream)
{
  g_return_val_if_fail (CRV_IS_STREAM (stream), NULL);
  return (CrvTagList *) ref_field (stream, (CrvMiniObject **) &stream->tags);
}

void
crv_stream_set_tags (CrvStream *stream, CrvTagList *tags)
{
  g_return_if_fail (CRV_IS_STREAM (stream));
  replace_field (stream, (CrvMiniObject **) &stream->tags, CRV_MINI_OBJECT_CAST (tags));
}

/* Type is a set of bits, and the first match in the order audio, video, container, text wins:
   audio and video together give "audio". The strings are constants and must not be freed. */
const gchar *
crv_stream_type_get_name (CrvStreamType type)
{
  if (type & CRV_STREAM_TYPE_AUDIO)
    return "audio";
  if (type & CRV_STREAM_TYPE_VIDEO)
    return "video";
  if (type & CRV_STREAM_TYPE_CONTAINER)
    return "container";
  if (type & CRV_STREAM_TYPE_TEXT)
    return "text";
  return "unknown";
}

/* Judges by the first structure alone, even if the caps hold more. Images count as video, so
   "image/png" gives the video type, and the container type is never returned. NULL or empty caps
   are unknown. */
CrvStreamType
crv_stream_type_from_caps (const CrvCaps *caps)
{
  if (caps == NULL || crv_caps_get_size (caps) == 0)
    return CRV_STREAM_TYPE_UNKNOWN;
  const gchar *name = crv_structure_get_name (crv_caps_get_structure (caps, 0));
  if (g_str_has_prefix (name, "audio/"))
    return CRV_STREAM_TYPE_AUDIO;
  if (g_str_has_prefix (name, "video/") || g_str_has_prefix (name, "image/"))
    return CRV_STREAM_TYPE_VIDEO;
  if (g_str_has_prefix (name, "text/") || g_str_has_prefix (name, "subtitle/")
      || strcmp (name, "application/x-subtitle") == 0)
    return CRV_STREAM_TYPE_TEXT;
  return CRV_STREAM_TYPE_UNKNOWN;
}
