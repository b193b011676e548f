/* CrvStructure: fields kept in insertion order; text form and set
 * operations on the fields' values. */
#include "crv-private.h"

#include <gobject/gvaluecollector.h>
#include <string.h>

/* Fields lie by value in the array, so adding one may move them all and removing one shifts those
   behind it. A Field pointer, or a pointer to its value, is good only until the next such change. */
typedef struct {
  GQuark name;
  GValue value;
} Field;

/* The public part must stay first: callers hold a pointer to s, IMPL casts it back, and
   crv_structure_free frees the whole block through it. */
typedef struct {
  CrvStructure s;
  /* The reference count of the owning object, or NULL when the structure stands alone. It is only
     read here, to decide whether changes are allowed. */
  gint *parent_refcount;
  GArray *fields; /* Field */
} StructureImpl;

/* The cast drops const, so even functions taking a const structure get modifiable fields; they
   have to refrain from changing them themselves. */
#define IMPL(structure) ((StructureImpl *) (structure))
#define FIELDS(structure) (IMPL (structure)->fields)
#define FIELD(structure, i) (&g_array_index (FIELDS (structure), Field, (i)))

GType _crv_structure_type = 0;

/* As a boxed type, a structure inside a GValue is deep-copied whenever that value is copied. */
G_DEFINE_BOXED_TYPE (CrvStructure, crv_structure, crv_structure_copy, crv_structure_free)

static void
field_clear (gpointer data)
{
  Field *field = data;
  if (G_IS_VALUE (&field->value))
    g_value_unset (&field->value);
}

/* All other constructors end up here. Zeroed memory leaves parent_refcount NULL, so a new
   structure is writable. The quark is not checked; crv_structure_new_empty is the one that refuses
   a missing or empty name. */
CrvStructure *
crv_structure_new_id_empty (GQuark quark)
{
  StructureImpl *impl = g_new0 (StructureImpl, 1);
  impl->s.type = crv_structure_get_type ();
  impl->s.name = quark;
  impl->fields = g_array_new (FALSE, TRUE, sizeof (Field));
  g_array_set_clear_func (impl->fields, field_clear);
  return &impl->s;
}

CrvStructure *
crv_structure_new_empty (const gchar *name)
{
  g_return_val_if_fail (name != NULL && *name, NULL);
  return crv_structure_new_id_empty (g_quark_from_string (name));
}

/* Arguments come as name, type, value, repeated and closed by a NULL name. A NULL first name gives
   a structure without fields. */
CrvStructure *
crv_structure_new_valist (const gchar *name, const gchar *firstfield, va_list varargs)
{
  CrvStructure *structure = crv_structure_new_empty (name);
  if (structure && firstfield)
    crv_structure_set_valist (structure, firstfield, varargs);
  return structure;
}

CrvStructure *
crv_structure_new (const gchar *name, const gchar *firstfield, ...)
{
  va_list varargs;
  va_start (varargs, firstfield);
  CrvStructure *structure = crv_structure_new_valist (name, firstfield, varargs);
  va_end (varargs);
  return structure;
}

CrvStructure *
crv_structure_new_from_string (const gchar *string)
{
  return crv_structure_from_string (string, NULL);
}

/* Copies every value and keeps the field order. The copy has no owner, so it can be changed even
   where the original is read-only. */
CrvStructure *
crv_structure_copy (const CrvStructure *structure)
{
  g_return_val_if_fail (structure != NULL, NULL);
  CrvStructure *copy = crv_structure_new_id_empty (structure->name);
  for (guint i = 0; i < FIELDS (structure)->len; i++) {
    Field *field = FIELD (structure, i);
    crv_structure_id_set_value (copy, field->name, &field->value);
  }
  return copy;
}

void
crv_structure_free (CrvStructure *structure)
{
  g_return_if_fail (structure != NULL);
  /* An owned structure may not be freed from outside: the owner first detaches it with
     crv_structure_set_parent_refcount (structure, NULL). */
  g_return_if_fail (IMPL (structure)->parent_refcount == NULL);
  g_array_unref (FIELDS (structure));
  g_free (structure);
}

/* NULL detaches and always succeeds. A count is accepted only while there is no owner, so passing
   the same one twice fails the second time. The structure keeps the pointer, so the owner must
   detach it before the count's memory goes away. */
gboolean
crv_structure_set_parent_refcount (CrvStructure *structure, gint *refcount)
{
  g_return_val_if_fail (structure != NULL, FALSE);
  if (refcount && IMPL (structure)->parent_refcount)
    return FALSE; /* already owned */
  IMPL (structure)->parent_refcount = refcount;
  return TRUE;
}

gboolean
crv_structure_is_writable (const CrvStructure *structure)
{
  gint *refcount = IMPL (structure)->parent_refcount;
  /* A count of exactly 1 means that nobody but the caller can see the owner. With two references a
     change would show up for the other holder, so it is refused. */
  return refcount == NULL || g_atomic_int_get (refcount) == 1;
}

/* Logs and leaves the calling function without a value, so it fits void functions only. */
#define RETURN_IF_NOT_WRITABLE(structure) \
  g_return_if_fail (crv_structure_is_writable (structure))

const gchar *
crv_structure_get_name (const CrvStructure *structure)
{
  g_return_val_if_fail (structure != NULL, NULL);
  return g_quark_to_string (structure->name);
}

GQuark
crv_structure_get_name_id (const CrvStructure *structure)
{
  g_return_val_if_fail (structure != NULL, 0);
  return structure->name;
}

gboolean
crv_structure_has_name (const CrvStructure *structure, const gchar *name)
{
  g_return_val_if_fail (structure != NULL && name != NULL, FALSE);
  /* Compares text instead of making a quark, because quarks are never freed and a name merely
     asked about should not be added to the table. */
  return strcmp (g_quark_to_string (structure->name), name) == 0;
}

void
crv_structure_set_name (CrvStructure *structure, const gchar *name)
{
  g_return_if_fail (structure != NULL && name != NULL && *name);
  RETURN_IF_NOT_WRITABLE (structure);
  structure->name = g_quark_from_string (name);
}

gint
crv_structure_n_fields (const CrvStructure *structure)
{
  g_return_val_if_fail (structure != NULL, 0);
  return (gint) FIELDS (structure)->len;
}

/* Index follows insertion order; the string is owned by the quark table and must not be freed. */
const gchar *
crv_structure_nth_field_name (const CrvStructure *structure, guint index)
{
  g_return_val_if_fail (structure != NULL, NULL);
  g_return_val_if_fail (index < FIELDS (structure)->len, NULL);
  return g_quark_to_string (FIELD (structure, index)->name);
}

/* Linear search. Names are unique, since store_field replaces instead of adding a second one, so
   the first match is the only one. */
static Field *
find_field (const CrvStructure *structure, GQuark name)
{
  for (guint i = 0; i < FIELDS (structure)->len; i++)
    if (FIELD (structure, i)->name == name)
      return FIELD (structure, i);
  return NULL;
}

static Field *
find_field_by_name (const CrvStructure *structure, const gchar *name)
{
  /* Every field name was interned when it was stored, so a string without a quark cannot be a
     field. g_quark_try_string returns 0 for it and adds nothing to the table. */
  GQuark quark = g_quark_try_string (name);
  return quark ? find_field (structure, quark) : NULL;
}

gboolean
crv_structure_has_field (const CrvStructure *structure, const gchar *fieldname)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL, FALSE);
  return find_field_by_name (structure, fieldname) != NULL;
}

gboolean
crv_structure_has_field_typed (const CrvStructure *structure, const gchar *fieldname, GType type)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL, FALSE);
  Field *field = find_field_by_name (structure, fieldname);
  /* Wants exactly this type; a derived type does not count. */
  return field && G_VALUE_TYPE (&field->value) == type;
}

GType
crv_structure_get_field_type (const CrvStructure *structure, const gchar *fieldname)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL, G_TYPE_INVALID);
  Field *field = find_field_by_name (structure, fieldname);
  return field ? G_VALUE_TYPE (&field->value) : G_TYPE_INVALID;
}

/* The value belongs to the structure and must not be unset. It is good until the field is replaced
   or any field is added or removed. */
const GValue *
crv_structure_get_value (const CrvStructure *structure, const gchar *fieldname)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL, NULL);
  Field *field = find_field_by_name (structure, fieldname);
  return field ? &field->value : NULL;
}

const GValue *
crv_structure_id_get_value (const CrvStructure *structure, GQuark name)
{
  g_return_val_if_fail (structure != NULL, NULL);
  Field *field = find_field (structure, name);
  return field ? &field->value : NULL;
}

/* Stores value (taken over) under name, in place of an existing field. */
static void
store_field (CrvStructure *structure, GQuark name, GValue *value)
{
  Field *field = find_field (structure, name);
  if (field) {
    g_value_unset (&field->value);
    /* Moves the value by plain assignment and keeps the field at its place, so replacing never
       changes the order. The old content has to be unset first or it would leak. */
    field->value = *value;
  } else {
    Field added = { name, G_VALUE_INIT };
    added.value = *value;
    g_array_append_val (FIELDS (structure), added);
  }
  /* The content now belongs to the field. Clearing the caller's copy prevents a second release and
     leaves it ready for g_value_init. */
  memset (value, 0, sizeof (GValue));
}

void
crv_structure_id_set_value (CrvStructure *structure, GQuark name, const GValue *value)
{
  g_return_if_fail (structure != NULL && G_IS_VALUE (value));
  RETURN_IF_NOT_WRITABLE (structure);
  GValue copy = G_VALUE_INIT;
  g_value_init (&copy, G_VALUE_TYPE (value));
  /* The copy is complete before store_field unsets the old field, so a value borrowed from this
     same structure may be passed in. */
  g_value_copy (value, &copy);
  store_field (structure, name, &copy);
}

void
crv_structure_set_value (CrvStructure *structure, const gchar *fieldname, const GValue *value)
{
  g_return_if_fail (fieldname != NULL);
  crv_structure_id_set_value (structure, g_quark_from_string (fieldname), value);
}

/* Moves the value in without copying and leaves the caller's GValue empty. If a check fails, the
   value is untouched and still the caller's to unset. */
void
crv_structure_take_value (CrvStructure *structure, const gchar *fieldname, GValue *value)
{
  g_return_if_fail (structure != NULL && fieldname != NULL && G_IS_VALUE (value));
  RETURN_IF_NOT_WRITABLE (structure);
  store_field (structure, g_quark_from_string (fieldname), value);
}

void
crv_structure_set_valist (CrvStructure *structure, const gchar *fieldname, va_list varargs)
{
  g_return_if_fail (structure != NULL);
  RETURN_IF_NOT_WRITABLE (structure);
  while (fieldname) {
    GType type = va_arg (varargs, GType);
    GValue value = G_VALUE_INIT;
    gchar *error = NULL;
    /* Flags of 0 make the value hold its own copy or reference, so strings and objects passed in
       stay with the caller. */
    G_VALUE_COLLECT_INIT (&value, type, varargs, 0, &error);
    if (error) {
      g_critical ("could not set field '%s': %s", fieldname, error);
      g_free (error);
      /* After a failed collection the position of the next argument is unknown, so reading cannot
         go on. Fields set before this one stay set. */
      return;
    }
    store_field (structure, g_quark_from_string (fieldname), &value);
    fieldname = va_arg (varargs, const gchar *);
  }
}

void
crv_structure_set (CrvStructure *structure, const gchar *fieldname, ...)
{
  va_list varargs;
  va_start (varargs, fieldname);
  crv_structure_set_valist (structure, fieldname, varargs);
  va_end (varargs);
}

void
crv_structure_remove_field (CrvStructure *structure, const gchar *fieldname)
{
  g_return_if_fail (structure != NULL && fieldname != NULL);
  RETURN_IF_NOT_WRITABLE (structure);
  GQuark quark = g_quark_try_string (fieldname);
  /* A quark of 0 means that the name was never interned, so the loop does not start. Removing
     shifts the later fields down and keeps their order. */
  for (guint i = 0; quark && i < FIELDS (structure)->len; i++) {
    if (FIELD (structure, i)->name == quark) {
      g_array_remove_index (FIELDS (structure), i);
      return;
    }
  }
}

void
crv_structure_remove_fields (CrvStructure *structure, const gchar *fieldname, ...)
{
  va_list varargs;
  va_start (varargs, fieldname);
  /* Names only, without types, up to a closing NULL; names that are not present are skipped. */
  while (fieldname) {
    crv_structure_remove_field (structure, fieldname);
    fieldname = va_arg (varargs, const gchar *);
  }
  va_end (varargs);
}

void
crv_structure_remove_all_fields (CrvStructure *structure)
{
  g_return_if_fail (structure != NULL);
  RETURN_IF_NOT_WRITABLE (structure);
  /* Shrinking the array runs field_clear on every element, so the values are released while the
     array itself is kept for reuse. */
  g_array_set_size (FIELDS (structure), 0);
}

/* Stops at the first callback that returns FALSE and reports this as FALSE; with no fields the
   result is TRUE. The callback must not add or remove fields, as that would move the value it was
   given. */
gboolean
crv_structure_foreach (const CrvStructure *structure, CrvStructureForeachFunc func, gpointer user_data)
{
  g_return_val_if_fail (structure != NULL && func != NULL, FALSE);
  for (guint i = 0; i < FIELDS (structure)->len; i++) {
    Field *field = FIELD (structure, i);
    if (!func (field->name, &field->value, user_data))
      return FALSE;
  }
  return TRUE;
}

gboolean
crv_structure_foreach_id_str (const CrvStructure *structure, CrvStructureForeachIdStrFunc func,
    gpointer user_data)
{
  g_return_val_if_fail (structure != NULL && func != NULL, FALSE);
  for (guint i = 0; i < FIELDS (structure)->len; i++) {
    Field *field = FIELD (structure, i);
    if (!func (g_quark_to_string (field->name), &field->value, user_data))
      return FALSE;
  }
  return TRUE;
}

void
crv_structure_filter_and_map_in_place (CrvStructure *structure, CrvStructureFilterMapFunc func,
    gpointer user_data)
{
  g_return_if_fail (structure != NULL && func != NULL);
  RETURN_IF_NOT_WRITABLE (structure);
  /* The index advances only when a field is kept. With a, b, c and b dropped at index 1, c moves
     down to 1 and is looked at next; stepping on would skip it. The callback may also change the
     value in place. */
  for (guint i = 0; i < FIELDS (structure)->len;) {
    Field *field = FIELD (structure, i);
    if (func (field->name, &field->value, user_data))
      i++;
    else
      g_array_remove_index (FIELDS (structure), i);
  }
}

/* Types must match exactly and nothing is converted: a gint field is not returned by the guint or
   gint64 getter. On FALSE the caller's variable keeps its old content, so it may be preset to a
   default. */
#define DEFINE_GETTER(func, ctype, gtype, getter) \
  gboolean func (const CrvStructure *structure, const gchar *fieldname, ctype *value) \
  { \
    g_return_val_if_fail (structure != NULL && fieldname != NULL && value != NULL, FALSE); \
    Field *field = find_field_by_name (structure, fieldname); \
    if (!field || G_VALUE_TYPE (&field->value) != (gtype)) \
      return FALSE; \
    *value = getter (&field->value); \
    return TRUE; \
  }

/* Clock times are stored as plain 64-bit unsigned numbers, so the last getter here also reads any
   other guint64 field. */
DEFINE_GETTER (crv_structure_get_boolean, gboolean, G_TYPE_BOOLEAN, g_value_get_boolean)
DEFINE_GETTER (crv_structure_get_int, gint, G_TYPE_INT, g_value_get_int)
DEFINE_GETTER (crv_structure_get_uint, guint, G_TYPE_UINT, g_value_get_uint)
DEFINE_GETTER (crv_structure_get_int64, gint64, G_TYPE_INT64, g_value_get_int64)
DEFINE_GETTER (crv_structure_get_uint64, guint64, G_TYPE_UINT64, g_value_get_uint64)
DEFINE_GETTER (crv_structure_get_double, gdouble, G_TYPE_DOUBLE, g_value_get_double)
DEFINE_GETTER (crv_structure_get_clock_time, CrvClockTime, G_TYPE_UINT64, g_value_get_uint64)

gboolean
crv_structure_get_fraction (const CrvStructure *structure, const gchar *fieldname, gint *numerator,
    gint *denominator)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL, FALSE);
  g_return_val_if_fail (numerator != NULL && denominator != NULL, FALSE);
  Field *field = find_field_by_name (structure, fieldname);
  /* Both parts are written together or not at all. */
  if (!field || !CRV_VALUE_HOLDS_FRACTION (&field->value))
    return FALSE;
  *numerator = crv_value_get_fraction_numerator (&field->value);
  *denominator = crv_value_get_fraction_denominator (&field->value);
  return TRUE;
}

gboolean
crv_structure_get_enum (const CrvStructure *structure, const gchar *fieldname, GType enumtype, gint *value)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL && value != NULL, FALSE);
  Field *field = find_field_by_name (structure, fieldname);
  /* Accepts enumtype itself and types derived from it, so G_TYPE_ENUM would match any enum field.
     The stored number comes back as a plain gint. */
  if (!field || !G_TYPE_CHECK_VALUE_TYPE (&field->value, enumtype))
    return FALSE;
  *value = g_value_get_enum (&field->value);
  return TRUE;
}

gboolean
crv_structure_get_flags (const CrvStructure *structure, const gchar *fieldname, GType flagstype, guint *value)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL && value != NULL, FALSE);
  Field *field = find_field_by_name (structure, fieldname);
  if (!field || !G_TYPE_CHECK_VALUE_TYPE (&field->value, flagstype))
    return FALSE;
  *value = g_value_get_flags (&field->value);
  return TRUE;
}

/* Borrowed from the field and valid until it changes. NULL stands for a missing field, one of
   another type, or a stored NULL string alike. */
const gchar *
crv_structure_get_string (const CrvStructure *structure, const gchar *fieldname)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL, NULL);
  Field *field = find_field_by_name (structure, fieldname);
  if (!field || !G_VALUE_HOLDS_STRING (&field->value))
    return NULL;
  return g_value_get_string (&field->value);
}

/* ---- comparison and intersection ------------------------------------ */

gboolean
crv_structure_is_equal (const CrvStructure *structure1, const CrvStructure *structure2)
{
  g_return_val_if_fail (structure1 != NULL && structure2 != NULL, FALSE);
  if (structure1 == structure2)
    return TRUE;
  /* With equal counts and unique names, finding each field of the first in the second proves that
     both have the same set. Order does not matter. */
  if (structure1->name != structure2->name || FIELDS (structure1)->len != FIELDS (structure2)->len)
    return FALSE;
  for (guint i = 0; i < FIELDS (structure1)->len; i++) {
    Field *field = FIELD (structure1, i);
    Field *other = find_field (structure2, field->name);
    /* Values that cannot be ordered count as different, as only CRV_VALUE_EQUAL passes. */
    if (!other || crv_value_compare (&field->value, &other->value) != CRV_VALUE_EQUAL)
      return FALSE;
  }
  return TRUE;
}

gboolean
crv_structure_is_subset (const CrvStructure *subset, const CrvStructure *superset)
{
  g_return_val_if_fail (subset != NULL && superset != NULL, FALSE);
  if (subset->name != superset->name)
    return FALSE;
  /* Walks the superset's fields, because each of them is a restriction that the subset must meet.
     If the superset has just "width", a subset with "width" and "height" can pass; the other way
     round it fails, as "height" is missing. */
  for (guint i = 0; i < FIELDS (superset)->len; i++) {
    Field *field = FIELD (superset, i);
    Field *other = find_field (subset, field->name);
    if (!other || !crv_value_is_subset (&other->value, &field->value))
      return FALSE;
  }
  return TRUE;
}

/* Fields present in one structure only are kept as they are. */
CrvStructure *
crv_structure_intersect (const CrvStructure *struct1, const CrvStructure *struct2)
{
  g_return_val_if_fail (struct1 != NULL && struct2 != NULL, NULL);
  if (struct1->name != struct2->name)
    return NULL;
  CrvStructure *result = crv_structure_new_id_empty (struct1->name);
  for (guint i = 0; i < FIELDS (struct1)->len; i++) {
    Field *field = FIELD (struct1, i);
    Field *other = find_field (struct2, field->name);
    if (!other) {
      crv_structure_id_set_value (result, field->name, &field->value);
      continue;
    }
    GValue common = G_VALUE_INIT;
    if (!crv_value_intersect (&common, &field->value, &other->value)) {
      /* One field without common values makes the whole intersection empty; freeing the result
         also releases the fields gathered so far. */
      crv_structure_free (result);
      return NULL;
    }
    store_field (result, field->name, &common);
  }
  /* The second pass adds what only struct2 has, so the result lists struct1's fields in their
     order, followed by the extras of struct2. */
  for (guint i = 0; i < FIELDS (struct2)->len; i++) {
    Field *field = FIELD (struct2, i);
    if (!find_field (struct1, field->name))
      crv_structure_id_set_value (result, field->name, &field->value);
  }
  return result;
}

/* Answers the question of crv_structure_intersect without building a result. A field missing from
   struct2 cannot conflict, and neither can struct2's own extras, so one pass is enough. */
gboolean
crv_structure_can_intersect (const CrvStructure *struct1, const CrvStructure *struct2)
{
  g_return_val_if_fail (struct1 != NULL && struct2 != NULL, FALSE);
  if (struct1->name != struct2->name)
    return FALSE;
  for (guint i = 0; i < FIELDS (struct1)->len; i++) {
    Field *field = FIELD (struct1, i);
    Field *other = find_field (struct2, field->name);
    if (other && !crv_value_can_intersect (&field->value, &other->value))
      return FALSE;
  }
  return TRUE;
}

/* TRUE for a structure without fields, as nothing is left open. */
gboolean
crv_structure_is_fixed (const CrvStructure *structure)
{
  g_return_val_if_fail (structure != NULL, FALSE);
  for (guint i = 0; i < FIELDS (structure)->len; i++)
    if (!crv_value_is_fixed (&FIELD (structure, i)->value))
      return FALSE;
  return TRUE;
}

/* TRUE means that the field was replaced by a fixed value; FALSE means that it is missing or that
   crv_value_fixate gave no new value, and then it is unchanged. */
gboolean
crv_structure_fixate_field (CrvStructure *structure, const char *field_name)
{
  g_return_val_if_fail (structure != NULL && field_name != NULL, FALSE);
  Field *field = find_field_by_name (structure, field_name);
  if (!field)
    return FALSE;
  GValue fixed = G_VALUE_INIT;
  if (!crv_value_fixate (&fixed, &field->value))
    return FALSE;
  /* The fixed value is derived from the old one, so the old one can be unset only now. The
     position in the array stays the same. */
  g_value_unset (&field->value);
  field->value = fixed;
  return TRUE;
}

gboolean
crv_structure_fixate (CrvStructure *structure)
{
  g_return_val_if_fail (structure != NULL, FALSE);
  gboolean changed = FALSE;
  /* The |= evaluates every call, so all fields are handled even after one has changed; a
     short-circuiting || would stop early. */
  for (guint i = 0; i < FIELDS (structure)->len; i++)
    changed |= crv_structure_fixate_field (structure, g_quark_to_string (FIELD (structure, i)->name));
  return changed;
}

/* Replaces a range or list of integers by the single member closest to target. A field that is
   already an integer is left alone and gives FALSE, whatever its distance from the target. */
gboolean
crv_structure_fixate_field_nearest_int (CrvStructure *structure, const char *field_name, int target)
{
  g_return_val_if_fail (structure != NULL && field_name != NULL, FALSE);
  Field *field = find_field_by_name (structure, field_name);
  if (!field)
    return FALSE;
  GValue *value = &field->value;
  if (G_VALUE_HOLDS_INT (value))
    return FALSE;
  gint best;
  if (CRV_VALUE_HOLDS_INT_RANGE (value)) {
    gint min = crv_value_get_int_range_min (value), max = crv_value_get_int_range_max (value);
    gint step = crv_value_get_int_range_step (value);
    gint clamped = CLAMP (target, min, max);
    /* Rounds to the nearest step counted from min, halves going up. For 0..100 in steps of 10 and
       target 47: (47 - 0 + 5) / 10 = 5, times 10 gives 50. */
    best = min + (clamped - min + step / 2) / step * step;
    /* Rounding up can pass a max that is not on a step. For 0..14 in steps of 5 and target 14: (14
       + 2) / 5 = 3 gives 15, so one step back leaves 10. */
    if (best > max)
      best -= step;
  } else if (CRV_VALUE_HOLDS_LIST (value)) {
    gboolean found = FALSE;
    best = 0;
    for (guint i = 0; i < crv_value_list_get_size (value); i++) {
      const GValue *item = crv_value_list_get_value (value, i);
      if (!G_VALUE_HOLDS_INT (item))
        continue;
      gint candidate = g_value_get_int (item);
      /* The distance is taken in 64 bits, as the difference of two gints may not fit in one. The
         strict comparison keeps the earlier item on a tie: 20, 30 with target 25 gives 20. */
      if (!found || ABS ((gint64) candidate - target) < ABS ((gint64) best - target)) {
        best = candidate;
        found = TRUE;
      }
    }
    if (!found)
      return FALSE;
  } else {
    return FALSE;
  }
  /* The field changes its type from range or list to integer, and g_value_init accepts only an
     unset value. The result must have been worked out before this, since value still held the
     choices. */
  g_value_unset (value);
  g_value_init (value, G_TYPE_INT);
  g_value_set_int (value, best);
  return TRUE;
}

/* ---- text form ------------------------------------------------------ */

void
_crv_structure_append_fields (GString *out, const CrvStructure *structure)
{
  for (guint i = 0; i < FIELDS (structure)->len; i++) {
    Field *field = FIELD (structure, i);
    g_string_append_printf (out, ", %s=", g_quark_to_string (field->name));
    _crv_text_append_typed_value (out, &field->value);
  }
}

gchar *
crv_structure_to_string (const CrvStructure *structure)
{
  g_return_val_if_fail (structure != NULL, NULL);
  GString *out = g_string_new (g_quark_to_string (structure->name));
  _crv_structure_append_fields (out, structure);
  return g_string_free (out, FALSE);
}

/* Expects *pos at the "(" and reads up to the first ")". *pos moves past the ")" only on success. */
static CrvCapsFeatures *
parse_features (const gchar **pos)
{
  const gchar *p = *pos + 1;
  const gchar *close = strchr (p, ')');
  if (!close)
    return NULL;
  gchar *inner = g_strndup (p, close - p);
  CrvCapsFeatures *features = crv_caps_features_from_string (inner);
  g_free (inner);
  if (features)
    *pos = close + 1;
  return features;
}

/* Reads one structure and moves *pos behind it only on success; after a failure *pos is where it
   was. A caller that passes features must set *features to NULL beforehand, because the cleanup
   frees whatever it finds there. */
CrvStructure *
_crv_structure_parse (const gchar **pos, CrvCapsFeatures **features)
{
  const gchar *p = *pos;
  _crv_text_skip_space (&p);
  gchar *name = _crv_text_parse_name (&p);
  if (!name)
    return NULL;
  CrvStructure *structure = crv_structure_new_empty (name);
  g_free (name);

  if (*p == '(') {
    /* A NULL features pointer means that the caller has no place for them, so text with "(" after
       the name is then an error. */
    if (!features || !(*features = parse_features (&p)))
      goto fail;
  }

  for (;;) {
    _crv_text_skip_space (&p);
    if (*p == '\0')
      break;
    /* The ";" is consumed, so *pos already stands at the next structure when a list is read. */
    if (*p == ';') {
      p++;
      break;
    }
    if (*p != ',')
      goto fail;
    p++;
    _crv_text_skip_space (&p);
    /* Returns to the top of the loop, which handles the end or the ";" in one place. */
    if (*p == '\0' || *p == ';')
      continue; /* a trailing comma */
    gchar *field = _crv_text_parse_field_name (&p);
    if (!field)
      goto fail;
    _crv_text_skip_space (&p);
    GValue value = G_VALUE_INIT;
    gboolean ok = *p == '=';
    if (ok) {
      p++;
      ok = _crv_text_parse_value (&p, &value, G_TYPE_INVALID);
    }
    if (!ok) {
      g_free (field);
      goto fail;
    }
    /* A field given twice keeps its first position but takes the last value, as store_field
       replaces. */
    store_field (structure, g_quark_from_string (field), &value);
    g_free (field);
  }
  *pos = p;
  return structure;

/* Hands back no half-read features, so the caller has nothing to release; the structure takes its
   fields with it. */
fail:
  if (features && *features) {
    crv_caps_features_free (*features);
    *features = NULL;
  }
  crv_structure_free (structure);
  return NULL;
}

/* Text after a closing ";" is not an error: for "a;b" the structure is a, and *end points at "b".
   A caller that passes NULL for end cannot notice such a rest. On failure *end is not written. */
CrvStructure *
crv_structure_from_string (const gchar *string, gchar **end)
{
  g_return_val_if_fail (string != NULL, NULL);
  const gchar *p = string;
  CrvStructure *structure = _crv_structure_parse (&p, NULL);
  if (structure && end)
    *end = (gchar *) p;
  return structure;
}

/* The structure stays owned by the value; copy it to keep it longer or to change it. */
const CrvStructure *
crv_value_get_structure (const GValue *value)
{
  g_return_val_if_fail (G_VALUE_HOLDS (value, CRV_TYPE_STRUCTURE), NULL);
  return g_value_get_boxed (value);
}

/* The value stores a deep copy, so the caller keeps its structure. NULL empties the value. */
void
crv_value_set_structure (GValue *value, const CrvStructure *structure)
{
  g_return_if_fail (G_VALUE_HOLDS (value, CRV_TYPE_STRUCTURE));
  g_value_set_boxed (value, structure);
}
