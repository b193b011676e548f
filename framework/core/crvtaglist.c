/* Tag lists are structures named "taglist": one field per tag, holding the
 * value, or a value list when the tag has several. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <gobject/gvaluecollector.h>
#include <string.h>

/* Callers hold a CrvTagList pointer; this is the layout behind it, reached by casting. */
typedef struct {
  /* Has to stay the first member, because the code casts the same pointer between CrvMiniObject,
     CrvTagList and this struct. */
  CrvMiniObject mini_object;
  /* Owned by the list: taken over in tag_list_new_take and released in tag_list_free. */
  CrvStructure *structure;
  /* Kept beside the structure, so it takes no part in to_string or is_equal. */
  CrvTagScope scope;
} CrvTagListImpl;

/* The cast also drops const, so functions taking a const list get a writable structure and must
   refrain from changing it themselves. */
#define TAG_STRUCTURE(list) (((CrvTagListImpl *) (list))->structure)

CRV_DEFINE_MINI_OBJECT_TYPE (CrvTagList, crv_tag_list)

typedef struct {
  GType type;
  gchar *nick;
  gchar *blurb;
} TagInfo;

/* Guards the table and its creation. A TagInfo is filled in before it is inserted and not written
   afterwards, so its fields are read without the lock. */
static GMutex tags_lock;
/* Created by the first registration. Entries are not removed or freed, which is what lets lookup
   hand out pointers that outlive the lock. */
static GHashTable *tags; /* name -> TagInfo* */

void
crv_tag_register (const gchar *name, GType type, const gchar *nick, const gchar *blurb)
{
  g_mutex_lock (&tags_lock);
  if (tags == NULL)
    tags = g_hash_table_new (g_str_hash, g_str_equal);
  /* The first registration of a name wins; a later one with another type or text is ignored, so
     types and strings already handed out stay valid. */
  if (!g_hash_table_contains (tags, name)) {
    TagInfo *info = g_new0 (TagInfo, 1);
    info->type = type;
    info->nick = g_strdup (nick);
    info->blurb = g_strdup (blurb);
    /* The table does not copy its keys, so the name is duplicated in case the caller's string goes
       away. */
    g_hash_table_insert (tags, g_strdup (name), info);
  }
  g_mutex_unlock (&tags_lock);
}

/* Fills the registry through crv_tag_register, so a second call adds nothing. Tags must be
   registered before add_valist can accept them, since it needs their type to read its arguments. */
void
_crv_tags_init (void)
{
  static const struct {
    const gchar *name;
    const gchar *nick;
    const gchar *blurb;
  } strings[] = {
    { CRV_TAG_TITLE, "title", "commonly used title" },
    { CRV_TAG_ARTIST, "artist", "person(s) responsible for the recording" },
    { CRV_TAG_ALBUM, "album", "album containing this data" },
    { CRV_TAG_GENRE, "genre", "genre this data belongs to" },
    { CRV_TAG_COMMENT, "comment", "free text commenting the data" },
    { CRV_TAG_LANGUAGE_CODE, "language code", "language code for this stream, conforming to ISO-639-1 or ISO-639-2" },
    { CRV_TAG_LANGUAGE_NAME, "language name", "freeform name of the language this stream is in" },
    { CRV_TAG_AUDIO_CODEC, "audio codec", "codec the audio data is stored in" },
    { CRV_TAG_VIDEO_CODEC, "video codec", "codec the video data is stored in" },
    { CRV_TAG_SUBTITLE_CODEC, "subtitle codec", "codec/format the subtitle data is stored in" },
    { CRV_TAG_CONTAINER_FORMAT, "container format", "container format the data is stored in" },
    { CRV_TAG_ENCODER, "encoder", "encoder used to encode this stream" },
  };
  for (guint i = 0; i < G_N_ELEMENTS (strings); i++)
    crv_tag_register (strings[i].name, G_TYPE_STRING, strings[i].nick, strings[i].blurb);
  crv_tag_register (CRV_TAG_DATE_TIME, CRV_TYPE_DATE_TIME, "datetime", "date and time the data was created");
  crv_tag_register (CRV_TAG_IMAGE, CRV_TYPE_SAMPLE, "image", "image related to this stream");
  crv_tag_register (CRV_TAG_PREVIEW_IMAGE, CRV_TYPE_SAMPLE, "preview image", "preview image related to this stream");
  crv_tag_register (CRV_TAG_DURATION, G_TYPE_UINT64, "duration", "length in Corvane time units (nanoseconds)");
  crv_tag_register (CRV_TAG_BITRATE, G_TYPE_UINT, "bitrate", "exact or average bitrate in bits/s");
  crv_tag_register (CRV_TAG_NOMINAL_BITRATE, G_TYPE_UINT, "nominal bitrate", "nominal bitrate in bits/s");
  crv_tag_register (CRV_TAG_TRACK_NUMBER, G_TYPE_UINT, "track number", "track number inside a collection");
}

/* Gives NULL both for an unknown tag and when nothing has been registered yet. The entry is used
   after unlocking, which relies on the table keeping its entries for good. */
static TagInfo *
lookup (const gchar *tag)
{
  g_mutex_lock (&tags_lock);
  TagInfo *info = tags ? g_hash_table_lookup (tags, tag) : NULL;
  g_mutex_unlock (&tags_lock);
  return info;
}

gboolean
crv_tag_exists (const gchar *tag)
{
  return lookup (tag) != NULL;
}

GType
crv_tag_get_type (const gchar *tag)
{
  TagInfo *info = lookup (tag);
  return info ? info->type : G_TYPE_INVALID;
}

/* An unknown tag comes back as its own nick; the result is then the caller's pointer and lives
   only as long as that string. */
const gchar *
crv_tag_get_nick (const gchar *tag)
{
  TagInfo *info = lookup (tag);
  return info ? info->nick : tag;
}

const gchar *
crv_tag_get_description (const gchar *tag)
{
  TagInfo *info = lookup (tag);
  return info ? info->blurb : NULL;
}

/* ---- lists -------------------------------------------------------------- */

static void
tag_list_free (CrvMiniObject *mini_object)
{
  CrvTagListImpl *impl = (CrvTagListImpl *) mini_object;
  /* The structure holds a pointer to the refcount inside impl, so the link is cut before either of
     them is freed. */
  crv_structure_set_parent_refcount (impl->structure, NULL);
  crv_structure_free (impl->structure);
  g_free (impl);
}

static CrvTagList *tag_list_new_take (CrvStructure *structure);

static CrvMiniObject *
tag_list_copy (const CrvMiniObject *mini_object)
{
  const CrvTagListImpl *impl = (const CrvTagListImpl *) mini_object;
  /* The copy gets its own structure and refcount, so changes to one list do not reach the other.
     The constructor sets the stream scope, hence the real scope is assigned afterwards. */
  CrvTagList *copy = tag_list_new_take (crv_structure_copy (impl->structure));
  ((CrvTagListImpl *) copy)->scope = impl->scope;
  return CRV_MINI_OBJECT_CAST (copy);
}

/* Takes ownership of the structure; the caller must not free or reuse it. */
static CrvTagList *
tag_list_new_take (CrvStructure *structure)
{
  CrvTagListImpl *impl = g_new0 (CrvTagListImpl, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (impl), 0, CRV_TYPE_TAG_LIST, tag_list_copy, NULL, tag_list_free);
  impl->structure = structure;
  impl->scope = CRV_TAG_SCOPE_STREAM;
  /* Ties the structure to the list's own refcount field, so the address must stay valid until
     tag_list_free clears it. */
  crv_structure_set_parent_refcount (structure, &impl->mini_object.refcount);
  return (CrvTagList *) impl;
}

CrvTagList *
crv_tag_list_new_empty (void)
{
  return tag_list_new_take (crv_structure_new_empty ("taglist"));
}

/* Reads value, tag, value, tag and so on until a NULL tag, the first tag having been read by the
   caller. For example "title" tag, "A", bitrate tag, 128000u, NULL adds two tags. Each C argument
   must have the width of the tag's registered type: a duration needs a guint64, not a plain int. */
static void
add_valist (CrvTagList *list, CrvTagMergeMode mode, const gchar *tag, va_list args)
{
  while (tag != NULL) {
    GType type = crv_tag_get_type (tag);
    /* Without a type there is no telling how to step over the value, so the rest of the arguments
       is abandoned. Tags added before this point stay in the list. */
    g_return_if_fail (type != G_TYPE_INVALID);
    GValue value = G_VALUE_INIT;
    gchar *error = NULL;
    G_VALUE_COLLECT_INIT (&value, type, args, 0, &error);
    /* After a failed collect the position in the arguments can't be relied on, so reading stops
       here too. */
    if (error) {
      g_critical ("%s", error);
      g_free (error);
      return;
    }
    crv_tag_list_add_value (list, mode, tag, &value);
    g_value_unset (&value);
    /* Only now does args stand at the next tag, as the collect above has consumed the value. A
       call without the closing NULL would read past its arguments. */
    tag = va_arg (args, const gchar *);
  }
}

/* Values are appended, so naming a tag twice, say artist "A" and artist "B", gives one field with
   a list of both. A NULL first tag gives an empty list. */
CrvTagList *
crv_tag_list_new (const gchar *tag, ...)
{
  CrvTagList *list = crv_tag_list_new_empty ();
  va_list args;
  va_start (args, tag);
  add_valist (list, CRV_TAG_MERGE_APPEND, tag, args);
  va_end (args);
  return list;
}

void
crv_tag_list_add (CrvTagList *list, CrvTagMergeMode mode, const gchar *tag, ...)
{
  va_list args;
  va_start (args, tag);
  add_valist (list, mode, tag, args);
  va_end (args);
}

/* A text value for a tag of another type is converted: date-times from ISO
 * 8601, numbers through GLib's transforms. */
static gboolean
convert_to_tag_type (const gchar *tag, const GValue *from, GValue *to)
{
  GType type = crv_tag_get_type (tag);
  /* Copied unchanged are values of unregistered tags, values already of the right type, and whole
     lists, whose items are not converted. */
  if (type == G_TYPE_INVALID || G_VALUE_TYPE (from) == type || G_VALUE_TYPE (from) == CRV_TYPE_LIST) {
    g_value_init (to, G_VALUE_TYPE (from));
    g_value_copy (from, to);
    return TRUE;
  }
  g_value_init (to, type);
  /* The deserializer is used only where GLib has no transform from string to the tag's type. Other
     values, such as a gint 128000 for a guint tag, go through g_value_transform below. */
  if (G_VALUE_HOLDS_STRING (from) && g_value_get_string (from) && !g_value_type_transformable (G_TYPE_STRING, type)) {
    /* Date-times and samples read from their whole text forms. */
    const CrvValueTable *table = _crv_value_table_find (type);
    /* On failure the target is already initialised, so the caller has to unset it. */
    return table && table->deserialize && table->deserialize (to, g_value_get_string (from));
  }
  return g_value_transform (from, to);
}

/* Returns NULL if the text does not parse. A field that can't be converted is dropped while the
   others are kept. The name in the text is not carried over: the new list has its own "taglist"
   structure and the stream scope. */
CrvTagList *
crv_tag_list_new_from_string (const gchar *text)
{
  CrvStructure *structure = crv_structure_from_string (text, NULL);
  if (structure == NULL)
    return NULL;
  CrvTagList *list = crv_tag_list_new_empty ();
  gint n = crv_structure_n_fields (structure);
  for (gint i = 0; i < n; i++) {
    const gchar *tag = crv_structure_nth_field_name (structure, i);
    GValue value = G_VALUE_INIT;
    /* On success the value moves into the list and must not be unset here; on failure it still
       belongs to this loop. */
    if (convert_to_tag_type (tag, crv_structure_get_value (structure, tag), &value))
      crv_structure_take_value (TAG_STRUCTURE (list), tag, &value);
    else if (G_IS_VALUE (&value))
      g_value_unset (&value);
  }
  /* Freed only after the loop, because the tag names and source values were borrowed from it. */
  crv_structure_free (structure);
  return list;
}

gchar *
crv_tag_list_to_string (const CrvTagList *list)
{
  g_return_val_if_fail (list != NULL, NULL);
  return crv_structure_to_string (TAG_STRUCTURE (list));
}

gboolean
crv_tag_list_is_empty (const CrvTagList *list)
{
  return crv_structure_n_fields (TAG_STRUCTURE (list)) == 0;
}

/* Counts tags, not values: a list with three artists and a title has two. */
gint
crv_tag_list_n_tags (const CrvTagList *list)
{
  return crv_structure_n_fields (TAG_STRUCTURE (list));
}

const gchar *
crv_tag_list_nth_tag_name (const CrvTagList *list, guint index)
{
  return crv_structure_nth_field_name (TAG_STRUCTURE (list), index);
}

void
crv_tag_list_set_scope (CrvTagList *list, CrvTagScope scope)
{
  ((CrvTagListImpl *) list)->scope = scope;
}

CrvTagScope
crv_tag_list_get_scope (const CrvTagList *list)
{
  return ((const CrvTagListImpl *) list)->scope;
}

/* Adds the items of a list one by one, so merging never nests a list: ["A", "B"] and then ["C"]
   become ["A", "B", "C"]. */
static void
append_to_list (GValue *list, const GValue *value)
{
  if (G_VALUE_TYPE (value) == CRV_TYPE_LIST) {
    for (guint i = 0; i < crv_value_list_get_size (value); i++)
      crv_value_list_append_value (list, crv_value_list_get_value (value, i));
  } else {
    crv_value_list_append_value (list, value);
  }
}

/* Stores a value without checking the tag's registration or type, unlike add_valist. With "A"
   present and "B" given, append yields ["A", "B"], prepend ["B", "A"], either replace mode "B",
   and either keep mode "A". */
void
crv_tag_list_add_value (CrvTagList *list, CrvTagMergeMode mode, const gchar *tag, const GValue *value)
{
  g_return_if_fail (list != NULL && tag != NULL && value != NULL);
  CrvStructure *structure = TAG_STRUCTURE (list);
  const GValue *existing = crv_structure_get_value (structure, tag);
  /* A tag not yet present takes the value as it is in whatever mode, the keep modes included. */
  if (existing == NULL || mode == CRV_TAG_MERGE_REPLACE_ALL || mode == CRV_TAG_MERGE_REPLACE) {
    crv_structure_set_value (structure, tag, value);
    return;
  }
  if (mode == CRV_TAG_MERGE_KEEP || mode == CRV_TAG_MERGE_KEEP_ALL)
    return;
  /* Built apart from the structure, because existing points into it and has to stay intact until
     both sides are copied. */
  GValue merged = G_VALUE_INIT;
  g_value_init (&merged, CRV_TYPE_LIST);
  if (mode == CRV_TAG_MERGE_PREPEND) {
    append_to_list (&merged, value);
    append_to_list (&merged, existing);
  } else {
    append_to_list (&merged, existing);
    append_to_list (&merged, value);
  }
  /* Hands merged over to the structure, so it is not unset here. */
  crv_structure_take_value (structure, tag, &merged);
}

/* Applies the mode tag by tag, so tags found only in the target are left alone even when replacing
   all. */
void
crv_tag_list_insert (CrvTagList *into, const CrvTagList *from, CrvTagMergeMode mode)
{
  gint n = crv_tag_list_n_tags (from);
  for (gint i = 0; i < n; i++) {
    const gchar *tag = crv_tag_list_nth_tag_name (from, i);
    crv_tag_list_add_value (into, mode, tag, crv_structure_get_value (TAG_STRUCTURE (from), tag));
  }
}

void
crv_tag_list_remove_tag (CrvTagList *list, const gchar *tag)
{
  crv_structure_remove_field (TAG_STRUCTURE (list), tag);
}

void
crv_tag_list_foreach (const CrvTagList *list, CrvTagForeachFunc func, gpointer user_data)
{
  g_return_if_fail (list != NULL && func != NULL);
  /* The count is taken once and names are fetched by position, so the callback must not add or
     remove tags in this list. */
  gint n = crv_tag_list_n_tags (list);
  for (gint i = 0; i < n; i++)
    func (list, crv_tag_list_nth_tag_name (list, i), user_data);
}

guint
crv_tag_list_get_tag_size (const CrvTagList *list, const gchar *tag)
{
  const GValue *value = crv_structure_get_value (TAG_STRUCTURE (list), tag);
  if (value == NULL)
    return 0;
  return G_VALUE_TYPE (value) == CRV_TYPE_LIST ? crv_value_list_get_size (value) : 1;
}

/* Treats a single value as a list of one: index 0 gives it, a higher index gives NULL. The result
   is borrowed from the list, so it must not be freed or kept past a change to that tag. */
const GValue *
crv_tag_list_get_value_index (const CrvTagList *list, const gchar *tag, guint index)
{
  const GValue *value = crv_structure_get_value (TAG_STRUCTURE (list), tag);
  if (value == NULL)
    return NULL;
  if (G_VALUE_TYPE (value) == CRV_TYPE_LIST)
    return index < crv_value_list_get_size (value) ? crv_value_list_get_value (value, index) : NULL;
  return index == 0 ? value : NULL;
}

/* Copies the whole field, so a tag with several values yields a list rather than its first item.
   The destination must be zeroed and not yet initialised; it is left untouched when the tag is
   absent. */
gboolean
crv_tag_list_copy_value (GValue *dest, const CrvTagList *list, const gchar *tag)
{
  const GValue *value = crv_structure_get_value (TAG_STRUCTURE (list), tag);
  if (value == NULL)
    return FALSE;
  g_value_init (dest, G_VALUE_TYPE (value));
  g_value_copy (value, dest);
  return TRUE;
}

/* The string is borrowed from the list; crv_tag_list_get_string_index returns a copy to free with
   g_free instead. On FALSE the output is not written. */
gboolean
crv_tag_list_peek_string_index (const CrvTagList *list, const gchar *tag, guint index, const gchar **value)
{
  const GValue *v = crv_tag_list_get_value_index (list, tag, index);
  if (v == NULL || !G_VALUE_HOLDS_STRING (v) || g_value_get_string (v) == NULL)
    return FALSE;
  *value = g_value_get_string (v);
  return TRUE;
}

gboolean
crv_tag_list_get_string_index (const CrvTagList *list, const gchar *tag, guint index, gchar **value)
{
  const gchar *text;
  if (!crv_tag_list_peek_string_index (list, tag, index, &text))
    return FALSE;
  *value = g_strdup (text);
  return TRUE;
}

gboolean
crv_tag_list_get_string (const CrvTagList *list, const gchar *tag, gchar **value)
{
  return crv_tag_list_get_string_index (list, tag, 0, value);
}

/* The stored type must match, as nothing is converted: a gint or guint64 value gives FALSE and
   leaves the output alone. */
gboolean
crv_tag_list_get_uint_index (const CrvTagList *list, const gchar *tag, guint index, guint *value)
{
  const GValue *v = crv_tag_list_get_value_index (list, tag, index);
  if (v == NULL || !G_VALUE_HOLDS_UINT (v))
    return FALSE;
  *value = g_value_get_uint (v);
  return TRUE;
}

gboolean
crv_tag_list_get_uint (const CrvTagList *list, const gchar *tag, guint *value)
{
  return crv_tag_list_get_uint_index (list, tag, 0, value);
}

/* Reads the first value only, and does not widen: a guint tag such as the bitrate gives FALSE
   here. */
gboolean
crv_tag_list_get_uint64 (const CrvTagList *list, const gchar *tag, guint64 *value)
{
  const GValue *v = crv_tag_list_get_value_index (list, tag, 0);
  if (v == NULL || !G_VALUE_HOLDS_UINT64 (v))
    return FALSE;
  *value = g_value_get_uint64 (v);
  return TRUE;
}

gboolean
crv_tag_list_get_double (const CrvTagList *list, const gchar *tag, gdouble *value)
{
  const GValue *v = crv_tag_list_get_value_index (list, tag, 0);
  if (v == NULL || !G_VALUE_HOLDS_DOUBLE (v))
    return FALSE;
  *value = g_value_get_double (v);
  return TRUE;
}

/* The caller receives its own reference and must drop it; the sample then outlives the list. A
   NULL sample counts as absent. */
gboolean
crv_tag_list_get_sample_index (const CrvTagList *list, const gchar *tag, guint index, CrvSample **sample)
{
  const GValue *v = crv_tag_list_get_value_index (list, tag, index);
  if (v == NULL || !G_VALUE_HOLDS (v, CRV_TYPE_SAMPLE) || g_value_get_boxed (v) == NULL)
    return FALSE;
  *sample = crv_sample_ref (g_value_get_boxed (v));
  return TRUE;
}

gboolean
crv_tag_list_get_sample (const CrvTagList *list, const gchar *tag, CrvSample **sample)
{
  return crv_tag_list_get_sample_index (list, tag, 0, sample);
}

/* Works as for samples: the caller owns a reference to the date-time on TRUE, and nothing is
   written on FALSE. */
gboolean
crv_tag_list_get_date_time_index (const CrvTagList *list, const gchar *tag, guint index, CrvDateTime **value)
{
  const GValue *v = crv_tag_list_get_value_index (list, tag, index);
  if (v == NULL || !G_VALUE_HOLDS (v, CRV_TYPE_DATE_TIME) || g_value_get_boxed (v) == NULL)
    return FALSE;
  *value = crv_date_time_ref (g_value_get_boxed (v));
  return TRUE;
}

gboolean
crv_tag_list_get_date_time (const CrvTagList *list, const gchar *tag, CrvDateTime **value)
{
  return crv_tag_list_get_date_time_index (list, tag, 0, value);
}

/* Compares the tags and values only; two lists that differ just in scope are equal. */
gboolean
crv_tag_list_is_equal (const CrvTagList *list1, const CrvTagList *list2)
{
  return crv_structure_is_equal (TAG_STRUCTURE (list1), TAG_STRUCTURE (list2));
}
