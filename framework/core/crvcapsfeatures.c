/* Caps features: a set of "kind:Name" texts, or ANY. */
#include "crv-private.h"

#include <string.h>

/* Keeps a set of feature names in the order they were added, with a flag for ANY, which matches
   every name and stores none. Names enter through crv_caps_features_add, which refuses duplicates,
   and the comparison depends on that. Two shared instances, for ANY and for system memory, are
   created by _crv_caps_features_init, which has to run before they are used; freeing them does
   nothing. An empty set and one with just the system memory name count as the same thing. */
struct _CrvCapsFeatures {
  GType type;
  gboolean is_any;
  GPtrArray *features; /* gchar*, in the order added */
};

GType _crv_caps_features_type = 0;
CrvCapsFeatures *_crv_caps_features_any = NULL;
CrvCapsFeatures *_crv_caps_features_memory_system_memory = NULL;

/* With these functions a GValue that is set to a feature set holds a deep copy of its own. */
G_DEFINE_BOXED_TYPE (CrvCapsFeatures, crv_caps_features, crv_caps_features_copy, crv_caps_features_free)

CrvCapsFeatures *
crv_caps_features_new_empty (void)
{
  CrvCapsFeatures *features = g_new0 (CrvCapsFeatures, 1);
  features->type = crv_caps_features_get_type ();
  features->features = g_ptr_array_new_with_free_func (g_free);
  return features;
}

CrvCapsFeatures *
crv_caps_features_new_any (void)
{
  CrvCapsFeatures *features = crv_caps_features_new_empty ();
  features->is_any = TRUE;
  return features;
}

CrvCapsFeatures *
crv_caps_features_new_single (const gchar *feature)
{
  CrvCapsFeatures *features = crv_caps_features_new_empty ();
  crv_caps_features_add (features, feature);
  return features;
}

/* The arguments must end with NULL, which stops the loop; a NULL feature1 gives an empty set. */
CrvCapsFeatures *
crv_caps_features_new (const gchar *feature1, ...)
{
  CrvCapsFeatures *features = crv_caps_features_new_empty ();
  va_list varargs;
  va_start (varargs, feature1);
  for (const gchar *feature = feature1; feature; feature = va_arg (varargs, const gchar *))
    crv_caps_features_add (features, feature);
  va_end (varargs);
  return features;
}

CrvCapsFeatures *
crv_caps_features_copy (const CrvCapsFeatures *features)
{
  g_return_val_if_fail (features != NULL, NULL);
  CrvCapsFeatures *copy = crv_caps_features_new_empty ();
  copy->is_any = features->is_any;
  for (guint i = 0; i < features->features->len; i++)
    g_ptr_array_add (copy->features, g_strdup (g_ptr_array_index (features->features, i)));
  return copy;
}

void
crv_caps_features_free (CrvCapsFeatures *features)
{
  g_return_if_fail (features != NULL);
  if (features == _crv_caps_features_any || features == _crv_caps_features_memory_system_memory)
    return; /* the shared instances live as long as the library */
  g_ptr_array_unref (features->features);
  g_free (features);
}

gboolean
crv_caps_features_is_any (const CrvCapsFeatures *features)
{
  g_return_val_if_fail (features != NULL, FALSE);
  return features->is_any;
}

gboolean
crv_caps_features_contains (const CrvCapsFeatures *features, const gchar *feature)
{
  g_return_val_if_fail (features != NULL && feature != NULL, FALSE);
  if (features->is_any)
    return TRUE;
  for (guint i = 0; i < features->features->len; i++)
    if (strcmp (g_ptr_array_index (features->features, i), feature) == 0)
      return TRUE;
  return FALSE;
}

/* No feature at all counts as system memory. */
static gboolean
is_system_memory (const CrvCapsFeatures *features)
{
  return !features->is_any && (features->features->len == 0
      || (features->features->len == 1
          && strcmp (g_ptr_array_index (features->features, 0), CRV_CAPS_FEATURE_MEMORY_SYSTEM_MEMORY) == 0));
}

/* Equal sizes and a one-way search are enough because a set holds no name twice: a, b equals b, a.
   System memory is tested before the sizes, since it may have 0 names on one side and 1 on the
   other. */
gboolean
crv_caps_features_is_equal (const CrvCapsFeatures *features1, const CrvCapsFeatures *features2)
{
  g_return_val_if_fail (features1 != NULL && features2 != NULL, FALSE);
  if (features1->is_any || features2->is_any)
    return features1->is_any == features2->is_any;
  if (is_system_memory (features1) && is_system_memory (features2))
    return TRUE;
  if (features1->features->len != features2->features->len)
    return FALSE;
  for (guint i = 0; i < features1->features->len; i++)
    if (!crv_caps_features_contains (features2, g_ptr_array_index (features1->features, i)))
      return FALSE;
  return TRUE;
}

guint
crv_caps_features_get_size (const CrvCapsFeatures *features)
{
  g_return_val_if_fail (features != NULL, 0);
  return features->features->len;
}

const gchar *
crv_caps_features_get_nth (const CrvCapsFeatures *features, guint i)
{
  g_return_val_if_fail (features != NULL && i < features->features->len, NULL);
  return g_ptr_array_index (features->features, i);
}

void
crv_caps_features_add (CrvCapsFeatures *features, const gchar *feature)
{
  g_return_if_fail (features != NULL && feature != NULL && *feature);
  g_return_if_fail (features != _crv_caps_features_any && features != _crv_caps_features_memory_system_memory);
  /* ANY already includes the name and a repeat adds nothing, so both are passed over silently. */
  if (!features->is_any && !crv_caps_features_contains (features, feature))
    g_ptr_array_add (features->features, g_strdup (feature));
}

void
crv_caps_features_remove (CrvCapsFeatures *features, const gchar *feature)
{
  g_return_if_fail (features != NULL && feature != NULL);
  for (guint i = 0; i < features->features->len; i++) {
    if (strcmp (g_ptr_array_index (features->features, i), feature) == 0) {
      g_ptr_array_remove_index (features->features, i);
      return;
    }
  }
}

/* ANY has a text of its own, while an empty set gives an empty string;
   crv_caps_features_from_string reads both back. */
gchar *
crv_caps_features_to_string (const CrvCapsFeatures *features)
{
  g_return_val_if_fail (features != NULL, NULL);
  if (features->is_any)
    return g_strdup ("ANY");
  GString *out = g_string_new (NULL);
  for (guint i = 0; i < features->features->len; i++) {
    if (i)
      g_string_append (out, ", ");
    g_string_append (out, g_ptr_array_index (features->features, i));
  }
  return g_string_free (out, FALSE);
}

/* Returns NULL if any part is malformed, never a partial set. Blank text splits into no parts and
   gives an empty set, which means system memory. */
CrvCapsFeatures *
crv_caps_features_from_string (const gchar *text)
{
  g_return_val_if_fail (text != NULL, NULL);
  gchar *trimmed = g_strstrip (g_strdup (text));
  if (strcmp (trimmed, "ANY") == 0) {
    g_free (trimmed);
    return crv_caps_features_new_any ();
  }
  CrvCapsFeatures *features = crv_caps_features_new_empty ();
  gchar **parts = g_strsplit (trimmed, ",", -1);
  gboolean ok = TRUE;
  for (gchar **part = parts; *part && ok; part++) {
    /* g_strstrip works in place and returns the same pointer, so g_strfreev can still free the
       part. */
    gchar *feature = g_strstrip (*part);
    if (*feature == '\0') {
      /* "a," splits into "a" and "" and passes, because the empty part is last. "a,,b" fails, as
         "b" follows the empty part, and "," fails on its first part. */
      ok = part[1] == NULL && part != parts; /* only a trailing comma may leave nothing */
      continue;
    }
    /* The loop ends before the terminating zero, which strchr would otherwise find in its list and
       accept. */
    for (const gchar *c = feature; *c && ok; c++)
      ok = g_ascii_isalnum (*c) || strchr (":_-", *c);
    if (ok)
      crv_caps_features_add (features, feature);
  }
  g_strfreev (parts);
  g_free (trimmed);
  if (!ok) {
    crv_caps_features_free (features);
    return NULL;
  }
  return features;
}

/* Accepts NULL, which caps entries use for system memory, whereas is_system_memory reads the set
   directly. */
gboolean
_crv_caps_features_is_system_memory (const CrvCapsFeatures *features)
{
  return features == NULL || is_system_memory (features);
}

void
_crv_caps_features_init (void)
{
  _crv_caps_features_type = crv_caps_features_get_type ();
  /* A repeated call keeps the existing instances, since pointers to them are compared elsewhere.
     While the second one is being built its global is still NULL, so the check in
     crv_caps_features_add lets the name in; afterwards it refuses additions. */
  if (!_crv_caps_features_any) {
    _crv_caps_features_any = crv_caps_features_new_any ();
    _crv_caps_features_memory_system_memory = crv_caps_features_new_single (CRV_CAPS_FEATURE_MEMORY_SYSTEM_MEMORY);
  }
}
