/* Tags (metadata) and date-times. A tag list maps registered tag names to
 * one or more values of the tag's type. */
#pragma once

#include <corvane/crvtypes.h>
#include <corvane/crvminiobject.h>

/* Maps tag names to typed values and gives dates that may be incomplete a type of their own. A
   name gets its value type through crv_tag_register; lists then take values for it through the add
   functions or crv_tag_list_insert, each call passing a merge mode for values that are already
   there. Readers either know the tag and call a typed getter, or walk the names and fetch values
   by index. Tag lists are counted as mini objects, while date-times have a ref and unref pair of
   their own. */
G_BEGIN_DECLS

typedef struct _CrvTagList CrvTagList;
typedef struct _CrvDateTime CrvDateTime;
/* Declaring the name is enough for the sample getters to take a CrvSample **; code that looks
   inside a sample needs the full type from elsewhere. */
typedef struct _CrvSample CrvSample;

/* Expands to a function call, so it cannot serve as a case label or a static initializer. */
#define CRV_TYPE_TAG_LIST (crv_tag_list_get_type ())
#define CRV_TYPE_DATE_TIME (crv_date_time_get_type ())
#define CRV_VALUE_HOLDS_TAG_LIST(value) G_VALUE_HOLDS ((value), CRV_TYPE_TAG_LIST)
#define CRV_VALUE_HOLDS_DATE_TIME(value) G_VALUE_HOLDS ((value), CRV_TYPE_DATE_TIME)

/* Prefer these macros to the bare text: a misspelt macro stops the build, while a misspelt string
   still compiles. */
#define CRV_TAG_TITLE "title"
#define CRV_TAG_ARTIST "artist"
#define CRV_TAG_ALBUM "album"
#define CRV_TAG_GENRE "genre"
#define CRV_TAG_COMMENT "comment"
#define CRV_TAG_DATE_TIME "datetime"
#define CRV_TAG_LANGUAGE_CODE "language-code"
#define CRV_TAG_LANGUAGE_NAME "language-name"
#define CRV_TAG_IMAGE "image"
#define CRV_TAG_PREVIEW_IMAGE "preview-image"
#define CRV_TAG_DURATION "duration"
#define CRV_TAG_BITRATE "bitrate"
#define CRV_TAG_NOMINAL_BITRATE "nominal-bitrate"
#define CRV_TAG_AUDIO_CODEC "audio-codec"
#define CRV_TAG_VIDEO_CODEC "video-codec"
#define CRV_TAG_SUBTITLE_CODEC "subtitle-codec"
#define CRV_TAG_CONTAINER_FORMAT "container-format"
#define CRV_TAG_ENCODER "encoder"
#define CRV_TAG_TRACK_NUMBER "track-number"

/* Numbering runs from 0 for CRV_TAG_MERGE_UNDEFINED to 6 for CRV_TAG_MERGE_KEEP_ALL. A zeroed
   variable therefore holds the undefined mode, and a mode inserted in the middle would renumber
   the later ones for callers already compiled. */
typedef enum {
  CRV_TAG_MERGE_UNDEFINED,
  CRV_TAG_MERGE_REPLACE_ALL,
  CRV_TAG_MERGE_REPLACE,
  CRV_TAG_MERGE_APPEND,
  CRV_TAG_MERGE_PREPEND,
  CRV_TAG_MERGE_KEEP,
  CRV_TAG_MERGE_KEEP_ALL
} CrvTagMergeMode;

typedef enum {
  CRV_TAG_SCOPE_STREAM,
  CRV_TAG_SCOPE_GLOBAL
} CrvTagScope;

/* Returns nothing, so unlike a CrvStructureForeachFunc it cannot stop the walk. It is handed the
   name only and reads the values from the list, which is const here and not to be changed during
   the walk. */
typedef void (*CrvTagForeachFunc) (const CrvTagList *list, const gchar *tag, gpointer user_data);

GType crv_tag_list_get_type (void);
GType crv_date_time_get_type (void);

gboolean crv_tag_exists (const gchar *tag);
GType crv_tag_get_type (const gchar *tag);
const gchar *crv_tag_get_nick (const gchar *tag);
const gchar *crv_tag_get_description (const gchar *tag);
void crv_tag_register (const gchar *name, GType type, const gchar *nick, const gchar *blurb);

CrvTagList *crv_tag_list_new_empty (void);
/* The NULL must stand among the variable arguments, so a call with NULL alone draws a compiler
   warning; crv_tag_list_new_empty is the way to start without tags. */
CrvTagList *crv_tag_list_new (const gchar *tag, ...) G_GNUC_NULL_TERMINATED;
/* A "taglist, name=value, ..." text; NULL when it does not parse. */
CrvTagList *crv_tag_list_new_from_string (const gchar *text);
gchar *crv_tag_list_to_string (const CrvTagList *list);
static inline CrvTagList *crv_tag_list_ref (CrvTagList *list)
{ return (CrvTagList *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (list)); }
static inline void crv_tag_list_unref (CrvTagList *list)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (list)); }
/* Accepts a const list, so a holder with read access only can still get a list of its own to
   change, and must unref it afterwards. */
static inline CrvTagList *crv_tag_list_copy (const CrvTagList *list)
{ return (CrvTagList *) crv_mini_object_copy ((const CrvMiniObject *) list); }

gboolean crv_tag_list_is_empty (const CrvTagList *list);
/* The count is signed while crv_tag_list_nth_tag_name takes a guint, so a loop over both needs a
   cast to avoid a mixed comparison. */
gint crv_tag_list_n_tags (const CrvTagList *list);
const gchar *crv_tag_list_nth_tag_name (const CrvTagList *list, guint index);
void crv_tag_list_set_scope (CrvTagList *list, CrvTagScope scope);
CrvTagScope crv_tag_list_get_scope (const CrvTagList *list);

/* The compiler cannot check the variable arguments against the tag's registered type; a value of
   the wrong width is misread. crv_tag_list_add_value avoids this because a GValue carries its
   type. */
void crv_tag_list_add (CrvTagList *list, CrvTagMergeMode mode, const gchar *tag, ...) G_GNUC_NULL_TERMINATED;
void crv_tag_list_add_value (CrvTagList *list, CrvTagMergeMode mode, const gchar *tag, const GValue *value);
void crv_tag_list_insert (CrvTagList *into, const CrvTagList *from, CrvTagMergeMode mode);
void crv_tag_list_remove_tag (CrvTagList *list, const gchar *tag);
void crv_tag_list_foreach (const CrvTagList *list, CrvTagForeachFunc func, gpointer user_data);
/* Bounds the index of the _index getters: a size of 2 means indexes 0 and 1. It also tells what
   crv_tag_list_copy_value yields, a plain value for 1 and a list for 2. */
guint crv_tag_list_get_tag_size (const CrvTagList *list, const gchar *tag);
const GValue *crv_tag_list_get_value_index (const CrvTagList *list, const gchar *tag, guint index);
/* All values of the tag: the one value, or a list of them for several. */
gboolean crv_tag_list_copy_value (GValue *dest, const CrvTagList *list, const gchar *tag);
gboolean crv_tag_list_get_string_index (const CrvTagList *list, const gchar *tag, guint index, gchar **value);
gboolean crv_tag_list_get_string (const CrvTagList *list, const gchar *tag, gchar **value);
/* The const in the out type marks a string the caller must neither change nor free. */
gboolean crv_tag_list_peek_string_index (const CrvTagList *list, const gchar *tag, guint index, const gchar **value);
gboolean crv_tag_list_get_uint_index (const CrvTagList *list, const gchar *tag, guint index, guint *value);
gboolean crv_tag_list_get_uint (const CrvTagList *list, const gchar *tag, guint *value);
gboolean crv_tag_list_get_uint64 (const CrvTagList *list, const gchar *tag, guint64 *value);
gboolean crv_tag_list_get_double (const CrvTagList *list, const gchar *tag, gdouble *value);
gboolean crv_tag_list_get_sample_index (const CrvTagList *list, const gchar *tag, guint index, CrvSample **sample);
gboolean crv_tag_list_get_sample (const CrvTagList *list, const gchar *tag, CrvSample **sample);
gboolean crv_tag_list_get_date_time_index (const CrvTagList *list, const gchar *tag, guint index, CrvDateTime **value);
gboolean crv_tag_list_get_date_time (const CrvTagList *list, const gchar *tag, CrvDateTime **value);
gboolean crv_tag_list_is_equal (const CrvTagList *list1, const CrvTagList *list2);

/* Date-times: a date with or without a time of day and zone. */
CrvDateTime *crv_date_time_new (gfloat tzoffset, gint year, gint month, gint day,
    gint hour, gint minute, gdouble seconds);
CrvDateTime *crv_date_time_new_ymd (gint year, gint month, gint day);
CrvDateTime *crv_date_time_new_y (gint year);
CrvDateTime *crv_date_time_new_from_iso8601_string (const gchar *string);
CrvDateTime *crv_date_time_ref (CrvDateTime *datetime);
void crv_date_time_unref (CrvDateTime *datetime);
/* Ask the matching has function before a getter: a date-time from crv_date_time_new_y was given no
   month, day or time. */
gboolean crv_date_time_has_year (const CrvDateTime *datetime);
gboolean crv_date_time_has_month (const CrvDateTime *datetime);
gboolean crv_date_time_has_day (const CrvDateTime *datetime);
gboolean crv_date_time_has_time (const CrvDateTime *datetime);
gboolean crv_date_time_has_second (const CrvDateTime *datetime);
gint crv_date_time_get_year (const CrvDateTime *datetime);
gint crv_date_time_get_month (const CrvDateTime *datetime);
gint crv_date_time_get_day (const CrvDateTime *datetime);
gint crv_date_time_get_hour (const CrvDateTime *datetime);
gint crv_date_time_get_minute (const CrvDateTime *datetime);
/* An integer cannot carry the fraction that crv_date_time_new accepts in its gdouble seconds; the
   part below a second has its own getter. */
gint crv_date_time_get_second (const CrvDateTime *datetime);
gint crv_date_time_get_microsecond (const CrvDateTime *datetime);
/* Hours east of UTC. */
gfloat crv_date_time_get_time_zone_offset (const CrvDateTime *datetime);
gchar *crv_date_time_to_iso8601_string (const CrvDateTime *datetime);

/* Lets g_autoptr drop the reference at the end of a scope, skipping NULL. To return such a
   variable, use g_steal_pointer, or the caller gets a reference already dropped. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvTagList, crv_tag_list_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvDateTime, crv_date_time_unref)

G_END_DECLS
