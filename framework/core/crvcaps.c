/* CrvCaps: structures with their features; set operations for linking and
 * the text form. */
#include "crv-private.h"

#include <string.h>

/* Holds an ordered list of structures, each paired with a feature set, plus a flag that stands for
   ANY, and offers set operations on them. Caps start in crv_caps_new_empty, and
   crv_caps_append_structure_full is where entries are added: it takes ownership and ties the
   structure to the refcount of its caps. Entries leave through the array's clear function, which
   frees them, or through take_out, which hands the structure on. Comparing, merging and
   intersecting rest on features_match and expresses. Calls that change caps need them writable,
   and those that return caps may hand back another object than the one passed in. */
typedef struct {
  CrvStructure *structure;
  CrvCapsFeatures *features; /* NULL: system memory */
} CapsEntry;

/* The CrvCaps has to stay the first member: callers hold a pointer to it, and ENTRIES and
   caps_free cast that pointer back to the whole allocation. */
typedef struct {
  CrvCaps caps;
  GArray *entries; /* CapsEntry */
} CapsImpl;

#define ENTRIES(caps) (((CapsImpl *) (caps))->entries)
/* Points into the array's own storage, so it holds only until the next append or removal on the
   same caps. */
#define ENTRY(caps, i) (&g_array_index (ENTRIES (caps), CapsEntry, (i)))
#define IS_ANY(caps) CRV_MINI_OBJECT_FLAG_IS_SET ((caps), CRV_CAPS_FLAG_ANY)

GType _crv_caps_type = 0;

CRV_DEFINE_MINI_OBJECT_TYPE (CrvCaps, crv_caps)

static void
entry_clear (gpointer data)
{
  CapsEntry *entry = data;
  /* Runs for an entry dropped by g_array_remove_index, by g_array_set_size or with the array
     itself. The structure lets go of the refcount first, as that counter belongs to the caps. */
  crv_structure_set_parent_refcount (entry->structure, NULL);
  crv_structure_free (entry->structure);
  if (entry->features)
    crv_caps_features_free (entry->features);
}

static CrvMiniObject *
caps_copy (const CrvMiniObject *object)
{
  return CRV_MINI_OBJECT_CAST (crv_caps_copy ((const CrvCaps *) object));
}

static void
caps_free (CrvMiniObject *object)
{
  /* Dropping the array runs entry_clear on what is left, so the structures are detached before the
     memory with their parent refcount is freed. */
  g_array_unref (ENTRIES (object));
  g_free (object);
}

CrvCaps *
crv_caps_new_empty (void)
{
  CapsImpl *impl = g_new0 (CapsImpl, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (impl), 0, crv_caps_get_type (), caps_copy, NULL, caps_free);
  impl->entries = g_array_new (FALSE, TRUE, sizeof (CapsEntry));
  g_array_set_clear_func (impl->entries, entry_clear);
  return &impl->caps;
}

/* ANY is a flag on caps without entries, so code that looks only at the entries would take it for
   EMPTY and has to test the flag first. */
CrvCaps *
crv_caps_new_any (void)
{
  CrvCaps *caps = crv_caps_new_empty ();
  CRV_MINI_OBJECT_FLAG_SET (caps, CRV_CAPS_FLAG_ANY);
  return caps;
}

CrvCaps *
crv_caps_new_empty_simple (const char *media_type)
{
  CrvCaps *caps = crv_caps_new_empty ();
  crv_caps_append_structure (caps, crv_structure_new_empty (media_type));
  return caps;
}

CrvCaps *
crv_caps_new_simple (const char *media_type, const char *fieldname, ...)
{
  CrvCaps *caps = crv_caps_new_empty ();
  va_list varargs;
  va_start (varargs, fieldname);
  crv_caps_append_structure (caps, crv_structure_new_valist (media_type, fieldname, varargs));
  va_end (varargs);
  return caps;
}

/* Takes ownership of the structures. The arguments must end with NULL, which stops the loop; a
   NULL struct1 gives empty caps. */
CrvCaps *
crv_caps_new_full (CrvStructure *struct1, ...)
{
  CrvCaps *caps = crv_caps_new_empty ();
  va_list varargs;
  va_start (varargs, struct1);
  for (CrvStructure *s = struct1; s; s = va_arg (varargs, CrvStructure *))
    crv_caps_append_structure (caps, s);
  va_end (varargs);
  return caps;
}

CrvCaps *
crv_caps_copy (const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), NULL);
  CrvCaps *copy = crv_caps_new_empty ();
  /* Carries the ANY flag over; without it a copy of ANY would come out as EMPTY. */
  CRV_MINI_OBJECT_FLAGS (copy) = CRV_MINI_OBJECT_FLAGS (caps);
  for (guint i = 0; i < ENTRIES (caps)->len; i++) {
    CapsEntry *entry = ENTRY (caps, i);
    /* Structure and features are copied because the originals stay with their caps, and a
       structure that already has a parent is refused. */
    crv_caps_append_structure_full (copy, crv_structure_copy (entry->structure),
        entry->features ? crv_caps_features_copy (entry->features) : NULL);
  }
  return copy;
}

/* Returns from the calling function without a value, so it fits void functions only. */
#define RETURN_IF_NOT_WRITABLE(caps) g_return_if_fail (crv_caps_is_writable (caps))

void
crv_caps_append_structure_full (CrvCaps *caps, CrvStructure *structure, CrvCapsFeatures *features)
{
  g_return_if_fail (CRV_IS_CAPS (caps));
  g_return_if_fail (structure != NULL);
  RETURN_IF_NOT_WRITABLE (caps);
  /* A structure can have one parent. The call fails when it already belongs to other caps, and
     then no entry is added. */
  if (!crv_structure_set_parent_refcount (structure, &CRV_MINI_OBJECT_CAST (caps)->refcount)) {
    g_critical ("structure is already owned by other caps");
    return;
  }
  /* The shared instances are not stored: system memory becomes NULL and ANY becomes a new set,
     which the entry can own, change and free by itself. */
  if (features == _crv_caps_features_memory_system_memory)
    features = NULL;
  else if (features == _crv_caps_features_any)
    features = crv_caps_features_new_any ();
  CapsEntry entry = { structure, features };
  g_array_append_val (ENTRIES (caps), entry);
}

void
crv_caps_append_structure (CrvCaps *caps, CrvStructure *structure)
{
  crv_caps_append_structure_full (caps, structure, NULL);
}

/* Removes an entry but keeps its structure alive for the caller, who then owns it. The features go
   to the caller if it passes a place for them, with NULL for system memory, and are freed
   otherwise. Index and writability are up to the caller. */
static CrvStructure *
take_out (CrvCaps *caps, guint index, CrvCapsFeatures **features)
{
  CapsEntry *entry = ENTRY (caps, index);
  CrvStructure *structure = entry->structure;
  crv_structure_set_parent_refcount (structure, NULL);
  if (features)
    *features = entry->features;
  else if (entry->features)
    crv_caps_features_free (entry->features);
  /* With entry_clear active the removal would free the structure about to be returned, so it is
     off for this one call and put back for later removals. */
  g_array_set_clear_func (ENTRIES (caps), NULL);
  g_array_remove_index (ENTRIES (caps), index);
  g_array_set_clear_func (ENTRIES (caps), entry_clear);
  return structure;
}

/* ANY on either side matches whatever the other has, NULL included. System memory can be NULL, an
   empty set or the one named feature, and these match each other but no other set. Past both tests
   neither pointer can be NULL, which crv_caps_features_is_equal requires. */
static gboolean
features_match (const CrvCapsFeatures *f1, const CrvCapsFeatures *f2)
{
  if ((f1 && crv_caps_features_is_any (f1)) || (f2 && crv_caps_features_is_any (f2)))
    return TRUE;
  if (_crv_caps_features_is_system_memory (f1) || _crv_caps_features_is_system_memory (f2))
    return _crv_caps_features_is_system_memory (f1) && _crv_caps_features_is_system_memory (f2);
  return crv_caps_features_is_equal (f1, f2);
}

/* One entry alone has to cover the structure; entries are not added up. If two entries allow 1 to
   5 and 6 to 10 for a field, a structure with 1 to 10 is not expressed. The ANY flag is not looked
   at here, so callers deal with it first. */
static gboolean
expresses (const CrvCaps *caps, const CrvStructure *structure, const CrvCapsFeatures *features)
{
  for (guint i = 0; i < ENTRIES (caps)->len; i++) {
    CapsEntry *entry = ENTRY (caps, i);
    if (features_match (entry->features, features) && crv_structure_is_subset (structure, entry->structure))
      return TRUE;
  }
  return FALSE;
}

/* Moves the entries of caps2 to the end of caps1, keeping their order, and uses up the reference
   to caps2 on each path. If either side is ANY, caps1 ends up as ANY and no entries are moved. */
static void
join (CrvCaps *caps1, CrvCaps *caps2, gboolean skip_expressed)
{
  if (IS_ANY (caps1)) {
    crv_caps_unref (caps2);
    return;
  }
  if (IS_ANY (caps2)) {
    g_array_set_size (ENTRIES (caps1), 0);
    CRV_MINI_OBJECT_FLAG_SET (caps1, CRV_CAPS_FLAG_ANY);
    crv_caps_unref (caps2);
    return;
  }
  /* The loop empties caps2, which other holders of the same caps must not notice. */
  caps2 = crv_caps_make_writable (caps2);
  while (ENTRIES (caps2)->len) {
    CrvCapsFeatures *features = NULL;
    CrvStructure *structure = take_out (caps2, 0, &features);
    /* Tests against caps1 as it grows, so repeats within caps2 are dropped too. For unrelated A
       and B, joining A with A, B, B gives A, B; without skip_expressed it gives A, A, B, B. */
    if (skip_expressed && expresses (caps1, structure, features)) {
      crv_structure_free (structure);
      if (features)
        crv_caps_features_free (features);
    } else {
      crv_caps_append_structure_full (caps1, structure, features);
    }
  }
  crv_caps_unref (caps2);
}

void
crv_caps_append (CrvCaps *caps1, CrvCaps *caps2)
{
  g_return_if_fail (CRV_IS_CAPS (caps1) && CRV_IS_CAPS (caps2));
  RETURN_IF_NOT_WRITABLE (caps1);
  join (caps1, caps2, FALSE);
}

/* Takes over both references. A writable copy may replace caps1, so only the returned pointer may
   be used afterwards, unlike crv_caps_append, which changes caps1 in place. */
CrvCaps *
crv_caps_merge (CrvCaps *caps1, CrvCaps *caps2)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps1) && CRV_IS_CAPS (caps2), NULL);
  caps1 = crv_caps_make_writable (caps1);
  join (caps1, caps2, TRUE);
  return caps1;
}

void
crv_caps_remove_structure (CrvCaps *caps, guint idx)
{
  g_return_if_fail (CRV_IS_CAPS (caps) && idx < ENTRIES (caps)->len);
  RETURN_IF_NOT_WRITABLE (caps);
  /* The clear function frees structure and features, so pointers to them obtained earlier become
     invalid, and later entries move down by one index. */
  g_array_remove_index (ENTRIES (caps), idx);
}

/* The caller has to free the returned structure. The entry's features are not handed out but freed
   by take_out. */
CrvStructure *
crv_caps_steal_structure (CrvCaps *caps, guint index)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps) && index < ENTRIES (caps)->len, NULL);
  g_return_val_if_fail (crv_caps_is_writable (caps), NULL);
  return take_out (caps, index, NULL);
}

guint
crv_caps_get_size (const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), 0);
  return ENTRIES (caps)->len;
}

CrvStructure *
crv_caps_get_structure (const CrvCaps *caps, guint index)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), NULL);
  g_return_val_if_fail (index < ENTRIES (caps)->len, NULL);
  return ENTRY (caps, index)->structure;
}

/* Features are created on demand so that callers may change them. */
CrvCapsFeatures *
crv_caps_get_features (const CrvCaps *caps, guint index)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), NULL);
  g_return_val_if_fail (index < ENTRIES (caps)->len, NULL);
  CapsEntry *entry = ENTRY (caps, index);
  if (entry->features == NULL)
    return _crv_caps_features_memory_system_memory;
  return entry->features;
}

/* Takes ownership of features. Shared instances are mapped as in crv_caps_append_structure_full,
   and NULL puts the entry back to system memory. */
void
crv_caps_set_features (CrvCaps *caps, guint index, CrvCapsFeatures *features)
{
  g_return_if_fail (CRV_IS_CAPS (caps) && index < ENTRIES (caps)->len);
  RETURN_IF_NOT_WRITABLE (caps);
  CapsEntry *entry = ENTRY (caps, index);
  if (entry->features)
    crv_caps_features_free (entry->features);
  if (features == _crv_caps_features_memory_system_memory)
    features = NULL;
  else if (features == _crv_caps_features_any)
    features = crv_caps_features_new_any ();
  entry->features = features;
}

CrvCaps *
crv_caps_copy_nth (const CrvCaps *caps, guint nth)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), NULL);
  CrvCaps *copy = crv_caps_new_empty ();
  /* An index past the end gives empty caps, not NULL. */
  if (nth < ENTRIES (caps)->len) {
    CapsEntry *entry = ENTRY (caps, nth);
    crv_caps_append_structure_full (copy, crv_structure_copy (entry->structure),
        entry->features ? crv_caps_features_copy (entry->features) : NULL);
  }
  return copy;
}

void
crv_caps_set_value (CrvCaps *caps, const char *field, const GValue *value)
{
  g_return_if_fail (CRV_IS_CAPS (caps) && field != NULL && G_IS_VALUE (value));
  RETURN_IF_NOT_WRITABLE (caps);
  for (guint i = 0; i < ENTRIES (caps)->len; i++)
    crv_structure_set_value (ENTRY (caps, i)->structure, field, value);
}

void
crv_caps_set_simple (CrvCaps *caps, const char *field, ...)
{
  g_return_if_fail (CRV_IS_CAPS (caps));
  RETURN_IF_NOT_WRITABLE (caps);
  /* A va_list can be walked only once, so the arguments are first gathered in a scratch structure
     and then applied to the caps field by field. Its name "fields" never reaches the caps. The
     values are read from it, so it is freed only after the loop. */
  CrvStructure *fields = crv_structure_new_empty ("fields");
  va_list varargs;
  va_start (varargs, field);
  crv_structure_set_valist (fields, field, varargs);
  va_end (varargs);
  for (gint f = 0; f < crv_structure_n_fields (fields); f++) {
    const gchar *name = crv_structure_nth_field_name (fields, f);
    crv_caps_set_value (caps, name, crv_structure_get_value (fields, name));
  }
  crv_structure_free (fields);
}

gboolean
crv_caps_is_any (const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), FALSE);
  return IS_ANY (caps);
}

gboolean
crv_caps_is_empty (const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), FALSE);
  return !IS_ANY (caps) && ENTRIES (caps)->len == 0;
}

gboolean
crv_caps_is_fixed (const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), FALSE);
  if (IS_ANY (caps) || ENTRIES (caps)->len != 1)
    return FALSE;
  CapsEntry *entry = ENTRY (caps, 0);
  /* ANY features leave the choice of memory open, so such caps are not fixed even if each field
     has a single value. */
  if (entry->features && crv_caps_features_is_any (entry->features))
    return FALSE;
  return crv_structure_is_fixed (entry->structure);
}

gboolean
crv_caps_is_subset (const CrvCaps *subset, const CrvCaps *superset)
{
  g_return_val_if_fail (CRV_IS_CAPS (subset) && CRV_IS_CAPS (superset), FALSE);
  /* The superset is tested first, so ANY counts as a subset of ANY. Empty caps have no entry that
     could fail and are a subset of any caps. */
  if (IS_ANY (superset))
    return TRUE;
  if (IS_ANY (subset))
    return FALSE;
  for (guint i = 0; i < ENTRIES (subset)->len; i++) {
    CapsEntry *entry = ENTRY (subset, i);
    if (!expresses (superset, entry->structure, entry->features))
      return FALSE;
  }
  return TRUE;
}

gboolean
crv_caps_is_subset_structure (const CrvCaps *caps, const CrvStructure *structure)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps) && structure != NULL, FALSE);
  /* NULL asks for the structure in system memory, so entries with other features count only if
     theirs are ANY. */
  return IS_ANY (caps) || expresses (caps, structure, NULL);
}

gboolean
crv_caps_is_equal (const CrvCaps *caps1, const CrvCaps *caps2)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps1) && CRV_IS_CAPS (caps2), FALSE);
  if (caps1 == caps2)
    return TRUE;
  /* Order and repeats play no part: A, B equals B, A. The entry-by-entry test in
     crv_caps_is_strictly_equal tells these two apart. */
  return crv_caps_is_subset (caps1, caps2) && crv_caps_is_subset (caps2, caps1);
}

gboolean
crv_caps_is_equal_fixed (const CrvCaps *caps1, const CrvCaps *caps2)
{
  g_return_val_if_fail (crv_caps_is_fixed (caps1) && crv_caps_is_fixed (caps2), FALSE);
  /* Fixed caps have exactly one entry, so index 0 exists on both sides. Neither has ANY features,
     which makes features_match a plain comparison. */
  return features_match (ENTRY (caps1, 0)->features, ENTRY (caps2, 0)->features)
      && crv_structure_is_equal (ENTRY (caps1, 0)->structure, ENTRY (caps2, 0)->structure);
}

gboolean
crv_caps_is_strictly_equal (const CrvCaps *caps1, const CrvCaps *caps2)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps1) && CRV_IS_CAPS (caps2), FALSE);
  if (IS_ANY (caps1) != IS_ANY (caps2) || ENTRIES (caps1)->len != ENTRIES (caps2)->len)
    return FALSE;
  for (guint i = 0; i < ENTRIES (caps1)->len; i++) {
    CapsEntry *e1 = ENTRY (caps1, i), *e2 = ENTRY (caps2, i);
    if (!features_match (e1->features, e2->features) || !crv_structure_is_equal (e1->structure, e2->structure))
      return FALSE;
  }
  return TRUE;
}

gboolean
crv_caps_is_always_compatible (const CrvCaps *caps1, const CrvCaps *caps2)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps1) && CRV_IS_CAPS (caps2), FALSE);
  /* Empty caps would pass crv_caps_is_subset, so they are turned down before it. */
  if (crv_caps_is_empty (caps1) || crv_caps_is_empty (caps2))
    return FALSE;
  return crv_caps_is_subset (caps1, caps2);
}

gboolean
crv_caps_can_intersect (const CrvCaps *caps1, const CrvCaps *caps2)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps1) && CRV_IS_CAPS (caps2), FALSE);
  /* Has to come before the ANY test, or EMPTY against ANY would give TRUE. */
  if (crv_caps_is_empty (caps1) || crv_caps_is_empty (caps2))
    return FALSE;
  if (IS_ANY (caps1) || IS_ANY (caps2))
    return TRUE;
  for (guint i = 0; i < ENTRIES (caps1)->len; i++)
    for (guint j = 0; j < ENTRIES (caps2)->len; j++) {
      CapsEntry *e1 = ENTRY (caps1, i), *e2 = ENTRY (caps2, j);
      if (features_match (e1->features, e2->features) && crv_structure_can_intersect (e1->structure, e2->structure))
        return TRUE;
    }
  return FALSE;
}

/* The result follows the order of caps1's structures. */
CrvCaps *
crv_caps_intersect_full (CrvCaps *caps1, CrvCaps *caps2, CrvCapsIntersectMode mode)
{
  (void) mode;
  g_return_val_if_fail (CRV_IS_CAPS (caps1) && CRV_IS_CAPS (caps2), NULL);
  if (crv_caps_is_empty (caps1) || crv_caps_is_empty (caps2))
    return crv_caps_new_empty ();
  /* When one side is ANY, the other is returned as a new reference and not as a copy, so the
     result may be shared and has to be made writable before a change. */
  if (IS_ANY (caps1))
    return crv_caps_ref (caps2);
  if (IS_ANY (caps2))
    return crv_caps_ref (caps1);

  CrvCaps *result = crv_caps_new_empty ();
  for (guint i = 0; i < ENTRIES (caps1)->len; i++) {
    /* With A, B in caps1 and B, A in caps2, where A and B have nothing in common, A is matched
       first and the result is A, B. */
    for (guint j = 0; j < ENTRIES (caps2)->len; j++) {
      CapsEntry *e1 = ENTRY (caps1, i), *e2 = ENTRY (caps2, j);
      if (!features_match (e1->features, e2->features))
        continue;
      CrvStructure *common = crv_structure_intersect (e1->structure, e2->structure);
      if (!common)
        continue;
      const CrvCapsFeatures *features = e1->features && !crv_caps_features_is_any (e1->features)
          ? e1->features : e2->features;
      /* Several pairs can give the same overlap, or one that lies within an earlier result; only
         what adds something is kept. */
      if (expresses (result, common, features)) {
        crv_structure_free (common);
        continue;
      }
      crv_caps_append_structure_full (result, common, features ? crv_caps_features_copy (features) : NULL);
    }
  }
  return result;
}

CrvCaps *
crv_caps_intersect (CrvCaps *caps1, CrvCaps *caps2)
{
  return crv_caps_intersect_full (caps1, caps2, CRV_CAPS_INTERSECT_ZIG_ZAG);
}

/* Takes the reference to caps but leaves filter with the caller. The filter goes in first, so its
   order decides the order of the result; a NULL filter sets no limit. */
CrvCaps *
crv_caps_within (CrvCaps *caps, CrvCaps *filter)
{
  if (filter == NULL)
    return caps;
  CrvCaps *narrowed = crv_caps_intersect (filter, caps);
  /* If filter is ANY, narrowed is caps itself with a reference of its own, so it outlives this
     unref. */
  crv_caps_unref (caps);
  return narrowed;
}

/* Takes the reference to caps and drops entries already covered by an earlier one. An entry
   covered only by a later one stays, so the order of the remaining entries does not change. */
CrvCaps *
crv_caps_simplify (CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), NULL);
  caps = crv_caps_make_writable (caps);
  for (guint i = 1; i < ENTRIES (caps)->len;) {
    CapsEntry *entry = ENTRY (caps, i);
    gboolean redundant = FALSE;
    for (guint j = 0; j < i && !redundant; j++) {
      CapsEntry *earlier = ENTRY (caps, j);
      redundant = features_match (earlier->features, entry->features)
          && crv_structure_is_subset (entry->structure, earlier->structure);
    }
    /* After a removal the next entry moves into slot i, so i advances only when the entry is kept;
       otherwise that next entry would be skipped. */
    if (redundant)
      g_array_remove_index (ENTRIES (caps), i);
    else
      i++;
  }
  return caps;
}

CrvCaps *
crv_caps_fixate (CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_CAPS (caps), NULL);
  if (crv_caps_is_fixed (caps))
    return caps;
  caps = crv_caps_make_writable (caps);
  /* There is no structure to fixate here, so ANY and empty caps come back unfixed and callers have
     to expect that. */
  if (IS_ANY (caps) || ENTRIES (caps)->len == 0)
    return caps;
  /* The first structure wins, so the order of the entries acts as a preference. The clear function
     frees the others. */
  if (ENTRIES (caps)->len > 1)
    g_array_set_size (ENTRIES (caps), 1);
  crv_structure_fixate (ENTRY (caps, 0)->structure);
  return caps;
}

gchar *
crv_caps_to_string (const CrvCaps *caps)
{
  if (caps == NULL)
    return g_strdup ("NULL");
  g_return_val_if_fail (CRV_IS_CAPS (caps), NULL);
  if (IS_ANY (caps))
    return g_strdup ("ANY");
  if (ENTRIES (caps)->len == 0)
    return g_strdup ("EMPTY");
  GString *out = g_string_new (NULL);
  for (guint i = 0; i < ENTRIES (caps)->len; i++) {
    CapsEntry *entry = ENTRY (caps, i);
    if (i)
      g_string_append (out, "; ");
    g_string_append (out, crv_structure_get_name (entry->structure));
    /* System memory is the default and is left out. Of two entries, the second with a feature x:Y,
       only the second gets "(x:Y)" after its name. */
    if (!_crv_caps_features_is_system_memory (entry->features)) {
      gchar *features = crv_caps_features_to_string (entry->features);
      g_string_append_printf (out, "(%s)", features);
      g_free (features);
    }
    _crv_structure_append_fields (out, entry->structure);
  }
  return g_string_free (out, FALSE);
}

CrvCaps *
crv_caps_from_string (const gchar *string)
{
  g_return_val_if_fail (string != NULL, NULL);
  const gchar *p = string;
  _crv_text_skip_space (&p);
  /* The keywords count only if they are the whole text, so they are compared with a trimmed copy
     while p stays in place for the parser. Blank text reads as empty caps. */
  gchar *rest = g_strstrip (g_strdup (p));
  gboolean any = strcmp (rest, "ANY") == 0;
  gboolean none = strcmp (rest, "EMPTY") == 0 || strcmp (rest, "NONE") == 0 || *rest == '\0';
  g_free (rest);
  if (any)
    return crv_caps_new_any ();
  if (none)
    return crv_caps_new_empty ();

  CrvCaps *caps = crv_caps_new_empty ();
  /* Each round relies on the parser moving p past what it has read. One unreadable structure
     discards those already read, so the caller gets complete caps or NULL. */
  while (*p) {
    CrvCapsFeatures *features = NULL;
    CrvStructure *structure = _crv_structure_parse (&p, &features);
    if (!structure) {
      crv_caps_unref (caps);
      return NULL;
    }
    crv_caps_append_structure_full (caps, structure, features);
    _crv_text_skip_space (&p);
  }
  return caps;
}

/* Guards the cached caps of all CrvStaticCaps. A GMutex in static storage needs no g_mutex_init. */
static GMutex static_caps_lock;

CrvCaps *
crv_static_caps_get (CrvStaticCaps *static_caps)
{
  g_return_val_if_fail (static_caps != NULL, NULL);
  g_mutex_lock (&static_caps_lock);
  if (static_caps->caps == NULL) {
    /* The text is parsed on first use and the result kept. A failure leaves NULL, so the next call
       tries and reports again. */
    static_caps->caps = crv_caps_from_string (static_caps->string);
    if (static_caps->caps == NULL)
      g_critical ("could not read static caps \"%s\"", static_caps->string);
  }
  /* The caller's reference is taken under the lock, so a cleanup in another thread cannot free the
     caps in between. */
  CrvCaps *caps = static_caps->caps ? crv_caps_ref (static_caps->caps) : NULL;
  g_mutex_unlock (&static_caps_lock);
  return caps;
}

void
crv_static_caps_cleanup (CrvStaticCaps *static_caps)
{
  g_mutex_lock (&static_caps_lock);
  if (static_caps->caps)
    crv_caps_unref (static_caps->caps);
  /* Lets a later crv_static_caps_get parse the text afresh and makes a repeated cleanup do
     nothing. */
  static_caps->caps = NULL;
  g_mutex_unlock (&static_caps_lock);
}

/* The caps still belong to the value; a caller that needs them for longer takes a reference of its
   own. */
const CrvCaps *
crv_value_get_caps (const GValue *value)
{
  g_return_val_if_fail (G_VALUE_HOLDS (value, CRV_TYPE_CAPS), NULL);
  return g_value_get_boxed (value);
}

void
crv_value_set_caps (GValue *value, const CrvCaps *caps)
{
  g_return_if_fail (G_VALUE_HOLDS (value, CRV_TYPE_CAPS));
  g_value_set_boxed (value, caps);
}

const CrvCapsFeatures *
crv_value_get_caps_features (const GValue *value)
{
  g_return_val_if_fail (G_VALUE_HOLDS (value, CRV_TYPE_CAPS_FEATURES), NULL);
  return g_value_get_boxed (value);
}

void
crv_value_set_caps_features (GValue *value, const CrvCapsFeatures *features)
{
  g_return_if_fail (G_VALUE_HOLDS (value, CRV_TYPE_CAPS_FEATURES));
  g_value_set_boxed (value, features);
}
