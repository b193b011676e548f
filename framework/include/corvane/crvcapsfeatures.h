/* CrvCapsFeatures: the memory and meta features of one caps structure,
 * "memory:SystemMemory" when nothing else is said. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

extern GType _crv_caps_features_type;
GType crv_caps_features_get_type (void);
#define CRV_TYPE_CAPS_FEATURES (crv_caps_features_get_type ())

/* A string literal, so it can be joined to other literals at compile time. */
#define CRV_CAPS_FEATURE_MEMORY_SYSTEM_MEMORY "memory:SystemMemory"

/* Shared read-only instances; never freed by callers. */
extern CrvCapsFeatures *_crv_caps_features_any;
extern CrvCapsFeatures *_crv_caps_features_memory_system_memory;
/* These two read variables rather than constants, so they can't initialise static data in C. Pass
   a crv_caps_features_copy of them to functions that take ownership, such as
   crv_caps_set_features. */
#define CRV_CAPS_FEATURES_ANY (_crv_caps_features_any)
#define CRV_CAPS_FEATURES_SYSTEM_MEMORY (_crv_caps_features_memory_system_memory)

CrvCapsFeatures *crv_caps_features_new_empty (void);
CrvCapsFeatures *crv_caps_features_new_any (void);
CrvCapsFeatures *crv_caps_features_new_single (const gchar *feature);
/* The NULL is what ends the argument list; without it the call reads past its arguments. */
CrvCapsFeatures *crv_caps_features_new (const gchar *feature1, ...) G_GNUC_NULL_TERMINATED;
CrvCapsFeatures *crv_caps_features_copy (const CrvCapsFeatures *features);
void crv_caps_features_free (CrvCapsFeatures *features);

gboolean crv_caps_features_is_any (const CrvCapsFeatures *features);
gboolean crv_caps_features_is_equal (const CrvCapsFeatures *features1, const CrvCapsFeatures *features2);
guint crv_caps_features_get_size (const CrvCapsFeatures *features);
const gchar *crv_caps_features_get_nth (const CrvCapsFeatures *features, guint i);
gboolean crv_caps_features_contains (const CrvCapsFeatures *features, const gchar *feature);
void crv_caps_features_add (CrvCapsFeatures *features, const gchar *feature);
void crv_caps_features_remove (CrvCapsFeatures *features, const gchar *feature);

/* "memory:SystemMemory, meta:Foo" or "ANY". */
gchar *crv_caps_features_to_string (const CrvCapsFeatures *features);
CrvCapsFeatures *crv_caps_features_from_string (const gchar *features);

/* Scope end frees the object outright, with no reference count to protect other holders. Let a
   g_autoptr variable hold only features it owns alone, never the shared instances above. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvCapsFeatures, crv_caps_features_free)

G_END_DECLS
