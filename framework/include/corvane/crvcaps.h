/* CrvCaps: media capabilities, a list of structures each with its features,
 * or ANY, or EMPTY. Text form: "video/x-raw, width=(int)320; audio/x-raw". */
#pragma once

#include <corvane/crvtypes.h>
#include <corvane/crvminiobject.h>
#include <corvane/crvstructure.h>
#include <corvane/crvcapsfeatures.h>

G_BEGIN_DECLS

extern GType _crv_caps_type;
GType crv_caps_get_type (void);
#define CRV_TYPE_CAPS (crv_caps_get_type ())
#define CRV_CAPS(obj) ((CrvCaps *) (obj))
#define CRV_IS_CAPS(obj) ((obj) != NULL && CRV_MINI_OBJECT_TYPE (obj) == CRV_TYPE_CAPS)

typedef enum {
  CRV_CAPS_FLAG_ANY = CRV_MINI_OBJECT_FLAG_LAST << 0
} CrvCapsFlags;

typedef enum {
  CRV_CAPS_INTERSECT_ZIG_ZAG = 0,
  CRV_CAPS_INTERSECT_FIRST = 1
} CrvCapsIntersectMode;

struct _CrvCaps {
  CrvMiniObject mini_object;
};

/* Caps known at compile time, made on first use. */
struct _CrvStaticCaps {
  CrvCaps *caps;
  const char *string;
  /*< private >*/
  gpointer _crv_reserved[4];
};

#define CRV_STATIC_CAPS(string) { NULL, string, { NULL } }
#define CRV_STATIC_CAPS_ANY CRV_STATIC_CAPS ("ANY")
#define CRV_STATIC_CAPS_NONE CRV_STATIC_CAPS ("EMPTY")

#define CRV_CAPS_ANY (crv_caps_new_any ())
#define CRV_CAPS_NONE (crv_caps_new_empty ())

CrvCaps *crv_caps_new_empty (void);
CrvCaps *crv_caps_new_any (void);
CrvCaps *crv_caps_new_empty_simple (const char *media_type);
/* One structure with (name, GType, value) fields ending with NULL. */
CrvCaps *crv_caps_new_simple (const char *media_type, const char *fieldname, ...) G_GNUC_NULL_TERMINATED;
/* Takes the structures, ending with NULL. */
CrvCaps *crv_caps_new_full (CrvStructure *struct1, ...) G_GNUC_NULL_TERMINATED;

static inline CrvCaps *crv_caps_ref (CrvCaps *caps) { return (CrvCaps *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (caps)); }
static inline void crv_caps_unref (CrvCaps *caps) { crv_mini_object_unref (CRV_MINI_OBJECT_CAST (caps)); }
static inline gboolean crv_caps_replace (CrvCaps **old_caps, CrvCaps *new_caps)
{ return crv_mini_object_replace ((CrvMiniObject **) old_caps, (CrvMiniObject *) new_caps); }
static inline gboolean crv_caps_take (CrvCaps **old_caps, CrvCaps *new_caps)
{ return crv_mini_object_take ((CrvMiniObject **) old_caps, (CrvMiniObject *) new_caps); }
/* A deep copy. */
CrvCaps *crv_caps_copy (const CrvCaps *caps);
#define crv_caps_is_writable(caps) crv_mini_object_is_writable (CRV_MINI_OBJECT_CAST (caps))
#define crv_caps_make_writable(caps) ((CrvCaps *) crv_mini_object_make_writable (CRV_MINI_OBJECT_CAST (caps)))

/* Takes structure (and features, NULL meaning system memory). */
void crv_caps_append_structure (CrvCaps *caps, CrvStructure *structure);
void crv_caps_append_structure_full (CrvCaps *caps, CrvStructure *structure, CrvCapsFeatures *features);
/* Takes caps2; unlike append, skips structures already expressed. */
void crv_caps_append (CrvCaps *caps1, CrvCaps *caps2);
CrvCaps *crv_caps_merge (CrvCaps *caps1, CrvCaps *caps2);
void crv_caps_remove_structure (CrvCaps *caps, guint idx);
/* Takes the structure out of the caps. */
CrvStructure *crv_caps_steal_structure (CrvCaps *caps, guint index);

guint crv_caps_get_size (const CrvCaps *caps);
/* The structure stays owned by the caps; writable when the caps are. */
CrvStructure *crv_caps_get_structure (const CrvCaps *caps, guint index);
CrvCapsFeatures *crv_caps_get_features (const CrvCaps *caps, guint index);
/* Takes features. */
void crv_caps_set_features (CrvCaps *caps, guint index, CrvCapsFeatures *features);
CrvCaps *crv_caps_copy_nth (const CrvCaps *caps, guint nth);
/* Sets a field in every structure; (name, GType, value) triples, NULL ended. */
void crv_caps_set_simple (CrvCaps *caps, const char *field, ...) G_GNUC_NULL_TERMINATED;
void crv_caps_set_value (CrvCaps *caps, const char *field, const GValue *value);

gboolean crv_caps_is_any (const CrvCaps *caps);
gboolean crv_caps_is_empty (const CrvCaps *caps);
/* One structure with fixed fields only. */
gboolean crv_caps_is_fixed (const CrvCaps *caps);
gboolean crv_caps_is_equal (const CrvCaps *caps1, const CrvCaps *caps2);
gboolean crv_caps_is_equal_fixed (const CrvCaps *caps1, const CrvCaps *caps2);
gboolean crv_caps_is_strictly_equal (const CrvCaps *caps1, const CrvCaps *caps2);
gboolean crv_caps_is_always_compatible (const CrvCaps *caps1, const CrvCaps *caps2);
gboolean crv_caps_is_subset (const CrvCaps *subset, const CrvCaps *superset);
gboolean crv_caps_is_subset_structure (const CrvCaps *caps, const CrvStructure *structure);
gboolean crv_caps_can_intersect (const CrvCaps *caps1, const CrvCaps *caps2);
CrvCaps *crv_caps_intersect (CrvCaps *caps1, CrvCaps *caps2);
/* Takes caps and gives what of them lies within filter (NULL: all). */
CrvCaps *crv_caps_within (CrvCaps *caps, CrvCaps *filter);
CrvCaps *crv_caps_intersect_full (CrvCaps *caps1, CrvCaps *caps2, CrvCapsIntersectMode mode);
/* Takes caps; drops structures that an earlier one already expresses. */
CrvCaps *crv_caps_simplify (CrvCaps *caps);
/* Takes caps; keeps the first structure with every field fixed. */
CrvCaps *crv_caps_fixate (CrvCaps *caps);

/* "ANY", "EMPTY", or the structures joined by "; ", each followed by its
 * features in parentheses unless they are system memory. */
gchar *crv_caps_to_string (const CrvCaps *caps);
/* NULL when the text is not caps. */
CrvCaps *crv_caps_from_string (const gchar *string);

/* Caps held by a GValue of CRV_TYPE_CAPS (owned by the value). */
const CrvCaps *crv_value_get_caps (const GValue *value);
void crv_value_set_caps (GValue *value, const CrvCaps *caps);
const CrvCapsFeatures *crv_value_get_caps_features (const GValue *value);
void crv_value_set_caps_features (GValue *value, const CrvCapsFeatures *features);

CrvCaps *crv_static_caps_get (CrvStaticCaps *static_caps);
void crv_static_caps_cleanup (CrvStaticCaps *static_caps);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvCaps, crv_caps_unref)

G_END_DECLS
