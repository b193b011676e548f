/* The value types of structures and caps and their comparison, intersection
 * and fixation. The text forms live in crvvaluetext.c. */
#include "corvane/crvvalue.h"
#include "corvane/crvcaps.h"
#include "corvane/crvstructure.h"
#include "crv-private.h"

#include <gobject/gvaluecollector.h>
#include <string.h>

/* Registers fundamental GValue types for fractions, ranges, lists, arrays and bitmasks, and
   provides their accessors, comparison, intersection and fixation. Fractions and bitmasks sit
   directly in the GValue, while ranges and lists point to an allocated record managed through a
   RecordKind. These type variables are 0 until ensure_value_types has run, which each get_type
   function triggers. Comparison underlies the rest: intersection uses it to match plain values and
   drop duplicates, and the subset test compares an intersection with its input. Lists and arrays
   recurse into the same public functions for their members. */
GType _crv_fraction_type = 0;
GType _crv_int_range_type = 0;
GType _crv_int64_range_type = 0;
GType _crv_double_range_type = 0;
GType _crv_fraction_range_type = 0;
GType _crv_value_list_type = 0;
GType _crv_value_array_type = 0;
GType _crv_value_unique_list_type = 0;
GType _crv_bitmask_type = 0;

/* Both ends belong to the range, and steps count from min, not from 0: min 1, max 10, step 3
   stands for 1, 4, 7 and 10. step must stay positive because membership and intersection divide by
   it. */
typedef struct {
  gint64 min, max, step;
} IntRangeData;

typedef struct {
  gdouble min, max;
} DoubleRangeData;

/* The ends are full GValues, so the getters can hand out pointers to them. Both must be
   initialised as fractions before anything is copied in, which the create and copy helpers see to. */
typedef struct {
  GValue min, max;
} FractionRangeData;

/* ---- type registration ---------------------------------------------- */

static GType
register_fundamental (const gchar *name, const GTypeValueTable *table)
{
  static const GTypeFundamentalInfo finfo = { G_TYPE_FLAG_DERIVABLE };
  GTypeInfo info = { 0 };
  info.value_table = table;
  /* g_type_fundamental_next picks the number at run time, so these type ids are not compile-time
     constants. */
  return g_type_register_fundamental (g_type_fundamental_next (), name, &info, &finfo, 0);
}

/* Values whose data is one allocated record (ranges and lists): copy and
 * free go through the kind's helpers. */
typedef struct {
  /* Makes the default record that g_value_init leaves in a new value. */
  gpointer (*create) (void);
  gpointer (*copy) (gconstpointer data);
  void (*destroy) (gpointer data);
} RecordKind;

/* A zeroed record would have step 0 and make the modulo in in_int_range divide by zero, hence the
   step of 1. */
static gpointer int_range_create (void) { IntRangeData *d = g_new0 (IntRangeData, 1); d->step = 1; return d; }
static gpointer int_range_copy (gconstpointer data) { return g_memdup2 (data, sizeof (IntRangeData)); }
static gpointer double_range_create (void) { return g_new0 (DoubleRangeData, 1); }
static gpointer double_range_copy (gconstpointer data) { return g_memdup2 (data, sizeof (DoubleRangeData)); }

static gpointer
fraction_range_create (void)
{
  FractionRangeData *d = g_new0 (FractionRangeData, 1);
  g_value_init (&d->min, crv_fraction_get_type ());
  g_value_init (&d->max, crv_fraction_get_type ());
  return d;
}

static gpointer
fraction_range_copy (gconstpointer data)
{
  const FractionRangeData *src = data;
  FractionRangeData *d = g_new0 (FractionRangeData, 1);
  g_value_init (&d->min, G_VALUE_TYPE (&src->min));
  g_value_copy (&src->min, &d->min);
  g_value_init (&d->max, G_VALUE_TYPE (&src->max));
  g_value_copy (&src->max, &d->max);
  return d;
}

static void
fraction_range_destroy (gpointer data)
{
  FractionRangeData *d = data;
  g_value_unset (&d->min);
  g_value_unset (&d->max);
  g_free (d);
}

static gpointer
list_create (void)
{
  /* The TRUE asks for cleared elements. list_copy depends on it, because g_value_init accepts only
     a zeroed GValue. */
  GArray *array = g_array_new (FALSE, TRUE, sizeof (GValue));
  /* The array owns its members: removing one or freeing the array unsets it, so members must not
     be unset separately while they are inside. */
  g_array_set_clear_func (array, (GDestroyNotify) g_value_unset);
  return array;
}

static gpointer
list_copy (gconstpointer data)
{
  const GArray *src = data;
  GArray *array = list_create ();
  /* Sizing first gives zeroed slots that are then filled in place. A member that is itself a list
     is copied deeply, since g_value_copy comes back here through the type's copy function. */
  g_array_set_size (array, src->len);
  for (guint i = 0; i < src->len; i++) {
    const GValue *from = &g_array_index (src, GValue, i);
    GValue *to = &g_array_index (array, GValue, i);
    g_value_init (to, G_VALUE_TYPE (from));
    g_value_copy (from, to);
  }
  return array;
}

static void list_destroy (gpointer data) { g_array_unref (data); }

static const RecordKind int_range_kind = { int_range_create, int_range_copy, g_free };
static const RecordKind double_range_kind = { double_range_create, double_range_copy, g_free };
static const RecordKind fraction_range_kind = { fraction_range_create, fraction_range_copy, fraction_range_destroy };
static const RecordKind list_kind = { list_create, list_copy, list_destroy };

static const RecordKind *
record_kind_of (GType type)
{
  /* The types are registered as derivable, so a derived type is reduced to its fundamental to find
     the same helpers. */
  type = G_TYPE_FUNDAMENTAL (type);
  if (type == _crv_int_range_type || type == _crv_int64_range_type)
    return &int_range_kind;
  if (type == _crv_double_range_type)
    return &double_range_kind;
  if (type == _crv_fraction_range_type)
    return &fraction_range_kind;
  /* Only types using record_value_table get here, so what remains is the list, the array and the
     unique list. */
  return &list_kind;
}

static void
record_value_init (GValue *value)
{
  value->data[0].v_pointer = record_kind_of (G_VALUE_TYPE (value))->create ();
}

static void
record_value_free (GValue *value)
{
  if (value->data[0].v_pointer)
    record_kind_of (G_VALUE_TYPE (value))->destroy (value->data[0].v_pointer);
}

static void
record_value_copy (const GValue *src, GValue *dest)
{
  /* Overwrites the pointer without freeing it, because g_value_copy clears the destination before
     it calls this function. */
  dest->data[0].v_pointer = record_kind_of (G_VALUE_TYPE (src))->copy (src->data[0].v_pointer);
}

static gpointer
record_value_peek (const GValue *value)
{
  return value->data[0].v_pointer;
}

/* Collecting takes a pointer to a record of the same kind and copies it. */
static gchar *
record_value_collect (GValue *value, guint n_collect_values, GTypeCValue *collect_values,
    guint collect_flags)
{
  (void) n_collect_values;
  (void) collect_flags;
  const RecordKind *kind = record_kind_of (G_VALUE_TYPE (value));
  if (collect_values[0].v_pointer) {
    kind->destroy (value->data[0].v_pointer);
    value->data[0].v_pointer = kind->copy (collect_values[0].v_pointer);
  }
  return NULL;
}

static gchar *
record_value_lcopy (const GValue *value, guint n_collect_values, GTypeCValue *collect_values,
    guint collect_flags)
{
  (void) n_collect_values;
  (void) collect_flags;
  gpointer *target = collect_values[0].v_pointer;
  if (target == NULL)
    return g_strdup_printf ("value location for '%s' passed as NULL", G_VALUE_TYPE_NAME (value));
  *target = value->data[0].v_pointer;
  return NULL;
}

static const GTypeValueTable record_value_table = {
  record_value_init, record_value_free, record_value_copy, record_value_peek,
  "p", record_value_collect, "p", record_value_lcopy
};

static void
fraction_value_init (GValue *value)
{
  /* The default is 0/1 and not 0/0, so a new fraction already has a positive denominator, which
     compare_fractions depends on. */
  value->data[0].v_int = 0;
  value->data[1].v_int = 1;
}

static void
fraction_value_copy (const GValue *src, GValue *dest)
{
  dest->data[0].v_int = src->data[0].v_int;
  dest->data[1].v_int = src->data[1].v_int;
}

static gchar *
fraction_value_collect (GValue *value, guint n_collect_values, GTypeCValue *collect_values,
    guint collect_flags)
{
  (void) n_collect_values;
  (void) collect_flags;
  /* A returned string is how a collect function reports failure to GObject, which takes ownership
     of it. Here it stops a zero denominator before the setter. */
  if (collect_values[1].v_int == 0)
    return g_strdup_printf ("passed '0' as denominator for '%s'", G_VALUE_TYPE_NAME (value));
  /* Going through the setter reduces the fraction, so collecting 2 and 4 stores 1/2. */
  crv_value_set_fraction (value, collect_values[0].v_int, collect_values[1].v_int);
  return NULL;
}

static gchar *
fraction_value_lcopy (const GValue *value, guint n_collect_values, GTypeCValue *collect_values,
    guint collect_flags)
{
  (void) n_collect_values;
  (void) collect_flags;
  gint *numerator = collect_values[0].v_pointer;
  gint *denominator = collect_values[1].v_pointer;
  if (!numerator || !denominator)
    return g_strdup_printf ("fraction location for '%s' passed as NULL", G_VALUE_TYPE_NAME (value));
  *numerator = value->data[0].v_int;
  *denominator = value->data[1].v_int;
  return NULL;
}

/* The NULL entries are free and peek: a fraction owns no memory and has no single pointer to show.
   "ii" makes a varargs caller pass two ints, and "pp" makes a reader pass two int locations. */
static const GTypeValueTable fraction_value_table = {
  fraction_value_init, NULL, fraction_value_copy, NULL,
  "ii", fraction_value_collect, "pp", fraction_value_lcopy
};

static void bitmask_value_init (GValue *value) { value->data[0].v_uint64 = 0; }
static void bitmask_value_copy (const GValue *src, GValue *dest) { dest->data[0].v_uint64 = src->data[0].v_uint64; }

static gchar *
bitmask_value_collect (GValue *value, guint n_collect_values, GTypeCValue *collect_values,
    guint collect_flags)
{
  (void) n_collect_values;
  (void) collect_flags;
  /* The "q" format collects a signed 64-bit integer. Converting it to unsigned keeps the bit
     pattern, so a mask with the top bit set survives. */
  value->data[0].v_uint64 = collect_values[0].v_int64;
  return NULL;
}

static gchar *
bitmask_value_lcopy (const GValue *value, guint n_collect_values, GTypeCValue *collect_values,
    guint collect_flags)
{
  (void) n_collect_values;
  (void) collect_flags;
  guint64 *target = collect_values[0].v_pointer;
  if (!target)
    return g_strdup_printf ("value location for '%s' passed as NULL", G_VALUE_TYPE_NAME (value));
  *target = value->data[0].v_uint64;
  return NULL;
}

static const GTypeValueTable bitmask_value_table = {
  bitmask_value_init, NULL, bitmask_value_copy, NULL,
  "q", bitmask_value_collect, "p", bitmask_value_lcopy
};

static void
value_to_string_transform (const GValue *src, GValue *dest)
{
  /* The new string is stored without a copy, so dest owns it and frees it when it is unset. */
  dest->data[0].v_pointer = crv_value_serialize (src);
}

static void
register_value_types (void)
{
  _crv_fraction_type = register_fundamental ("CrvFraction", &fraction_value_table);
  _crv_int_range_type = register_fundamental ("CrvIntRange", &record_value_table);
  _crv_int64_range_type = register_fundamental ("CrvInt64Range", &record_value_table);
  _crv_double_range_type = register_fundamental ("CrvDoubleRange", &record_value_table);
  _crv_fraction_range_type = register_fundamental ("CrvFractionRange", &record_value_table);
  _crv_value_list_type = register_fundamental ("CrvValueList", &record_value_table);
  _crv_value_array_type = register_fundamental ("CrvValueArray", &record_value_table);
  _crv_value_unique_list_type = register_fundamental ("CrvUniqueList", &record_value_table);
  _crv_bitmask_type = register_fundamental ("CrvBitmask", &bitmask_value_table);

  /* Every type registered above is listed, so that g_value_transform can turn its values into
     text. A new type needs an entry here too. */
  const GType all[] = { _crv_fraction_type, _crv_int_range_type, _crv_int64_range_type,
    _crv_double_range_type, _crv_fraction_range_type, _crv_value_list_type,
    _crv_value_array_type, _crv_value_unique_list_type, _crv_bitmask_type };
  for (guint i = 0; i < G_N_ELEMENTS (all); i++)
    g_value_register_transform_func (all[i], G_TYPE_STRING, value_to_string_transform);
}

static void
ensure_value_types (void)
{
  static gsize done = 0;
  /* The flag is set only after all types and transforms are registered, so a thread that gets past
     this check finds every type variable filled in. */
  if (g_once_init_enter (&done)) {
    register_value_types ();
    g_once_init_leave (&done, 1);
  }
}

/* Any getter registers the whole set, so it does not matter which type is asked for first. The
   variable is read after that call, when it is no longer 0. */
#define DEFINE_GET_TYPE(func, var) \
  GType func (void) { ensure_value_types (); return var; }

DEFINE_GET_TYPE (crv_fraction_get_type, _crv_fraction_type)
DEFINE_GET_TYPE (crv_int_range_get_type, _crv_int_range_type)
DEFINE_GET_TYPE (crv_int64_range_get_type, _crv_int64_range_type)
DEFINE_GET_TYPE (crv_double_range_get_type, _crv_double_range_type)
DEFINE_GET_TYPE (crv_fraction_range_get_type, _crv_fraction_range_type)
DEFINE_GET_TYPE (crv_value_list_get_type, _crv_value_list_type)
DEFINE_GET_TYPE (crv_value_array_get_type, _crv_value_array_type)
DEFINE_GET_TYPE (crv_unique_list_get_type, _crv_value_unique_list_type)
DEFINE_GET_TYPE (crv_bitmask_get_type, _crv_bitmask_type)

/* ---- accessors ------------------------------------------------------ */

void
crv_value_set_fraction (GValue *value, gint numerator, gint denominator)
{
  g_return_if_fail (CRV_VALUE_HOLDS_FRACTION (value));
  g_return_if_fail (denominator != 0);
  /* 64 bits are needed because negating G_MININT does not fit a gint. */
  gint64 n = numerator, d = denominator;
  /* The sign moves to the numerator, so a stored denominator is positive. Cross-multiplying in
     compare_fractions would reverse the order otherwise. */
  if (d < 0) {
    n = -n;
    d = -d;
  }
  /* Euclid's algorithm leaves the greatest common divisor in a. For 6/-4 the sign step gives -6/4,
     the remainders run 6, 4, 2, 0, and a = 2 reduces the fraction to -3/2. */
  gint64 a = n < 0 ? -n : n, b = d;
  while (b) {
    gint64 t = a % b;
    a = b;
    b = t;
  }
  if (a > 1) {
    n /= a;
    d /= a;
  }
  if (n == 0)
    d = 1;
  /* Only an extreme input reaches the limits: G_MININT/-1 becomes 2147483648/1, one more than a
     gint holds, and is stored as G_MAXINT/1. */
  value->data[0].v_int = (gint) CLAMP (n, G_MININT, G_MAXINT);
  value->data[1].v_int = (gint) CLAMP (d, 1, G_MAXINT);
}

gint
crv_value_get_fraction_numerator (const GValue *value)
{
  g_return_val_if_fail (CRV_VALUE_HOLDS_FRACTION (value), 0);
  return value->data[0].v_int;
}

gint
crv_value_get_fraction_denominator (const GValue *value)
{
  /* The fallback for a value of the wrong type is 1, so a caller that divides by the result does
     not divide by zero. */
  g_return_val_if_fail (CRV_VALUE_HOLDS_FRACTION (value), 1);
  return value->data[1].v_int;
}

static IntRangeData *
int_range_data (const GValue *value)
{
  return value->data[0].v_pointer;
}

/* Int and int64 ranges share their storage; they differ in the type they
 * check and hand out. */
#define DEFINE_INT_RANGE(kind, ctype, HOLDS) \
  void crv_value_set_##kind##_range_step (GValue *value, ctype start, ctype end, ctype step) \
  { \
    g_return_if_fail (HOLDS (value)); \
    g_return_if_fail (start < end && step > 0); \
    IntRangeData *d = int_range_data (value); \
    d->min = start; \
    d->max = end; \
    d->step = step; \
  } \
  void crv_value_set_##kind##_range (GValue *value, ctype start, ctype end) \
  { \
    crv_value_set_##kind##_range_step (value, start, end, 1); \
  } \
  ctype crv_value_get_##kind##_range_min (const GValue *value) \
  { \
    g_return_val_if_fail (HOLDS (value), 0); \
    return (ctype) int_range_data (value)->min; \
  } \
  ctype crv_value_get_##kind##_range_max (const GValue *value) \
  { \
    g_return_val_if_fail (HOLDS (value), 0); \
    return (ctype) int_range_data (value)->max; \
  } \
  ctype crv_value_get_##kind##_range_step (const GValue *value) \
  { \
    g_return_val_if_fail (HOLDS (value), 0); \
    return (ctype) int_range_data (value)->step; \
  }

/* One line per width generates the setters and getters. The setters refuse start == end, so a
   single number has to be stored as a plain integer, as store_int_range does. The plain range
   setter uses step 1. */
DEFINE_INT_RANGE (int, gint, CRV_VALUE_HOLDS_INT_RANGE)
DEFINE_INT_RANGE (int64, gint64, CRV_VALUE_HOLDS_INT64_RANGE)

void
crv_value_set_double_range (GValue *value, gdouble start, gdouble end)
{
  g_return_if_fail (CRV_VALUE_HOLDS_DOUBLE_RANGE (value));
  g_return_if_fail (start < end);
  DoubleRangeData *d = value->data[0].v_pointer;
  d->min = start;
  d->max = end;
}

gdouble
crv_value_get_double_range_min (const GValue *value)
{
  g_return_val_if_fail (CRV_VALUE_HOLDS_DOUBLE_RANGE (value), 0);
  return ((DoubleRangeData *) value->data[0].v_pointer)->min;
}

gdouble
crv_value_get_double_range_max (const GValue *value)
{
  g_return_val_if_fail (CRV_VALUE_HOLDS_DOUBLE_RANGE (value), 0);
  return ((DoubleRangeData *) value->data[0].v_pointer)->max;
}

void
crv_value_set_fraction_range (GValue *value, const GValue *start, const GValue *end)
{
  g_return_if_fail (CRV_VALUE_HOLDS_FRACTION_RANGE (value));
  g_return_if_fail (CRV_VALUE_HOLDS_FRACTION (start) && CRV_VALUE_HOLDS_FRACTION (end));
  /* Requires start to be strictly below end, so two equal fractions are refused and the old range
     stays. */
  g_return_if_fail (crv_value_compare (start, end) == CRV_VALUE_LESS_THAN);
  FractionRangeData *d = value->data[0].v_pointer;
  g_value_copy (start, &d->min);
  g_value_copy (end, &d->max);
}

void
crv_value_set_fraction_range_full (GValue *value, gint numerator_start, gint denominator_start,
    gint numerator_end, gint denominator_end)
{
  /* These locals need no g_value_unset, because the fraction type has no free function and owns no
     memory. */
  GValue start = G_VALUE_INIT, end = G_VALUE_INIT;
  g_value_init (&start, CRV_TYPE_FRACTION);
  g_value_init (&end, CRV_TYPE_FRACTION);
  crv_value_set_fraction (&start, numerator_start, denominator_start);
  crv_value_set_fraction (&end, numerator_end, denominator_end);
  crv_value_set_fraction_range (value, &start, &end);
}

const GValue *
crv_value_get_fraction_range_min (const GValue *value)
{
  g_return_val_if_fail (CRV_VALUE_HOLDS_FRACTION_RANGE (value), NULL);
  /* Points into the record of value, so it must not be unset and is valid only as long as that
     record. */
  return &((FractionRangeData *) value->data[0].v_pointer)->min;
}

const GValue *
crv_value_get_fraction_range_max (const GValue *value)
{
  g_return_val_if_fail (CRV_VALUE_HOLDS_FRACTION_RANGE (value), NULL);
  return &((FractionRangeData *) value->data[0].v_pointer)->max;
}

static gboolean
is_list_kind (const GValue *value)
{
  GType type = G_VALUE_TYPE (value);
  return type == CRV_TYPE_LIST || type == CRV_TYPE_ARRAY || type == CRV_TYPE_UNIQUE_LIST;
}

static GArray *
list_data (const GValue *value)
{
  return value->data[0].v_pointer;
}

static void
list_insert (GValue *value, const GValue *item, gboolean prepend)
{
  /* The item is copied before the array grows. That keeps the call correct even if item is a
     member of this same array, whose memory may move. The array takes over the copy's contents, so
     copy is not unset here. */
  GValue copy = G_VALUE_INIT;
  g_value_init (&copy, G_VALUE_TYPE (item));
  g_value_copy (item, &copy);
  if (prepend)
    g_array_prepend_vals (list_data (value), &copy, 1);
  else
    g_array_append_vals (list_data (value), &copy, 1);
}

static void
list_take (GValue *value, GValue *item)
{
  g_array_append_vals (list_data (value), item, 1);
  /* The bytes have moved into the array, which now owns what they point to. Zeroing the source
     prevents a second free and leaves it ready for a new g_value_init. */
  memset (item, 0, sizeof (GValue));
}

static guint
list_size (const GValue *value)
{
  return list_data (value)->len;
}

static const GValue *
list_item (const GValue *value, guint index)
{
  GArray *array = list_data (value);
  g_return_val_if_fail (index < array->len, NULL);
  return &g_array_index (array, GValue, index);
}

/* The list kinds share their storage and differ only in the type they
 * check (and, for the unique list, in how it appends). */
#define DEFINE_LIST_READERS(kind, HOLDS) \
  guint crv_value_##kind##_get_size (const GValue *value) \
  { \
    g_return_val_if_fail (HOLDS (value), 0); \
    return list_size (value); \
  } \
  const GValue *crv_value_##kind##_get_value (const GValue *value, guint index) \
  { \
    g_return_val_if_fail (HOLDS (value), NULL); \
    return list_item (value, index); \
  }

#define DEFINE_LIST_WRITERS(kind, HOLDS) \
  void crv_value_##kind##_append_value (GValue *value, const GValue *append_value) \
  { \
    g_return_if_fail (HOLDS (value) && G_IS_VALUE (append_value)); \
    list_insert (value, append_value, FALSE); \
  } \
  void crv_value_##kind##_append_and_take_value (GValue *value, GValue *append_value) \
  { \
    g_return_if_fail (HOLDS (value) && G_IS_VALUE (append_value)); \
    list_take (value, append_value); \
  } \
  void crv_value_##kind##_prepend_value (GValue *value, const GValue *prepend_value) \
  { \
    g_return_if_fail (HOLDS (value) && G_IS_VALUE (prepend_value)); \
    list_insert (value, prepend_value, TRUE); \
  }

/* The unique list gets the readers but not the general writers, which would let duplicates in. */
DEFINE_LIST_WRITERS (list, CRV_VALUE_HOLDS_LIST)
DEFINE_LIST_READERS (list, CRV_VALUE_HOLDS_LIST)
DEFINE_LIST_WRITERS (array, CRV_VALUE_HOLDS_ARRAY)
DEFINE_LIST_READERS (array, CRV_VALUE_HOLDS_ARRAY)
DEFINE_LIST_READERS (unique_list, CRV_VALUE_HOLDS_UNIQUE_LIST)

void
crv_value_unique_list_append_value (GValue *value, const GValue *append_value)
{
  g_return_if_fail (CRV_VALUE_HOLDS_UNIQUE_LIST (value) && G_IS_VALUE (append_value));
  /* An equal member makes the call a silent no-op: appending 2 to {1, 2} leaves the list as it is.
     A member of another type compares as unordered and does not count as equal. */
  for (guint i = 0; i < list_size (value); i++)
    if (crv_value_compare (list_item (value, i), append_value) == CRV_VALUE_EQUAL)
      return;
  list_insert (value, append_value, FALSE);
}

void
crv_value_set_bitmask (GValue *value, guint64 bitmask)
{
  g_return_if_fail (CRV_VALUE_HOLDS_BITMASK (value));
  value->data[0].v_uint64 = bitmask;
}

guint64
crv_value_get_bitmask (const GValue *value)
{
  g_return_val_if_fail (CRV_VALUE_HOLDS_BITMASK (value), 0);
  return value->data[0].v_uint64;
}

/* ---- comparison ----------------------------------------------------- */

#define ORDER(a, b) ((a) < (b) ? CRV_VALUE_LESS_THAN : (a) > (b) ? CRV_VALUE_GREATER_THAN : CRV_VALUE_EQUAL)

static gint
compare_fractions (const GValue *a, const GValue *b)
{
  /* Compares by cross-multiplying, which avoids rounding: for 1/2 and 2/3 it weighs 1*3 = 3
     against 2*2 = 4, so the first is less. The products of two gints fit in 64 bits. */
  gint64 left = (gint64) a->data[0].v_int * b->data[1].v_int;
  gint64 right = (gint64) b->data[0].v_int * a->data[1].v_int;
  return ORDER (left, right);
}

static gboolean
unordered_contains (const GValue *list, const GValue *item)
{
  for (guint i = 0; i < list_size (list); i++)
    if (crv_value_compare (list_item (list, i), item) == CRV_VALUE_EQUAL)
      return TRUE;
  return FALSE;
}

static gint
compare_lists (const GValue *a, const GValue *b, gboolean ordered)
{
  /* Lists have no order among themselves, so any difference gives CRV_VALUE_UNORDERED, never less
     or greater. */
  if (list_size (a) != list_size (b))
    return CRV_VALUE_UNORDERED;
  for (guint i = 0; i < list_size (a); i++) {
    if (ordered) {
      if (crv_value_compare (list_item (a, i), list_item (b, i)) != CRV_VALUE_EQUAL)
        return CRV_VALUE_UNORDERED;
    } else if (!unordered_contains (b, list_item (a, i)) || !unordered_contains (a, list_item (b, i))) {
      return CRV_VALUE_UNORDERED;
    }
  }
  return CRV_VALUE_EQUAL;
}

gint
crv_value_compare (const GValue *value1, const GValue *value2)
{
  g_return_val_if_fail (G_IS_VALUE (value1) && G_IS_VALUE (value2), CRV_VALUE_UNORDERED);

  GType type = G_VALUE_TYPE (value1);
  /* Types must match exactly and nothing is converted: an int 5 and an int64 5 are unordered. */
  if (type != G_VALUE_TYPE (value2))
    return CRV_VALUE_UNORDERED;

  GType fundamental = G_TYPE_FUNDAMENTAL (type);
  const GValue *a = value1, *b = value2;
  switch (fundamental) {
    case G_TYPE_INT: return ORDER (a->data[0].v_int, b->data[0].v_int);
    case G_TYPE_UINT: return ORDER (a->data[0].v_uint, b->data[0].v_uint);
    case G_TYPE_LONG: return ORDER (a->data[0].v_long, b->data[0].v_long);
    case G_TYPE_ULONG: return ORDER (a->data[0].v_ulong, b->data[0].v_ulong);
    case G_TYPE_INT64: return ORDER (a->data[0].v_int64, b->data[0].v_int64);
    case G_TYPE_UINT64: return ORDER (a->data[0].v_uint64, b->data[0].v_uint64);
    case G_TYPE_CHAR: return ORDER (g_value_get_schar (a), g_value_get_schar (b));
    case G_TYPE_UCHAR: return ORDER (g_value_get_uchar (a), g_value_get_uchar (b));
    case G_TYPE_DOUBLE: return ORDER (a->data[0].v_double, b->data[0].v_double);
    case G_TYPE_FLOAT: return ORDER (a->data[0].v_float, b->data[0].v_float);
    case G_TYPE_ENUM: return ORDER (g_value_get_enum (a), g_value_get_enum (b));
    case G_TYPE_BOOLEAN:
      /* The negations reduce any non-zero value to one truth value. Booleans, like flags and
         bitmasks, are equal or unordered but have no rank. */
      return !g_value_get_boolean (a) == !g_value_get_boolean (b) ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
    case G_TYPE_FLAGS:
      return g_value_get_flags (a) == g_value_get_flags (b) ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
    case G_TYPE_STRING: {
      const gchar *s1 = g_value_get_string (a), *s2 = g_value_get_string (b);
      /* Two NULL strings are equal, and NULL against text is unordered. Testing this first also
         keeps NULL away from strcmp. */
      if (!s1 || !s2)
        return s1 == s2 ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
      gint order = strcmp (s1, s2);
      /* strcmp promises only the sign of its result, so ORDER maps it to the three compare
         constants. */
      return ORDER (order, 0);
    }
    default:
      break;
  }

  /* The ids of these types are assigned at run time and cannot be case labels, hence the chain of
     ifs. */
  if (fundamental == _crv_fraction_type)
    return compare_fractions (a, b);
  if (fundamental == _crv_bitmask_type)
    return a->data[0].v_uint64 == b->data[0].v_uint64 ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
  /* The record is three gint64 fields without padding, so comparing the bytes compares exactly
     min, max and step. */
  if (fundamental == _crv_int_range_type || fundamental == _crv_int64_range_type)
    return memcmp (int_range_data (a), int_range_data (b), sizeof (IntRangeData)) == 0
        ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
  if (fundamental == _crv_double_range_type) {
    const DoubleRangeData *d1 = a->data[0].v_pointer, *d2 = b->data[0].v_pointer;
    /* Uses == and not memcmp, because 0.0 and -0.0 are equal numbers with different bytes. */
    return d1->min == d2->min && d1->max == d2->max ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
  }
  if (fundamental == _crv_fraction_range_type) {
    const FractionRangeData *d1 = a->data[0].v_pointer, *d2 = b->data[0].v_pointer;
    return compare_fractions (&d1->min, &d2->min) == CRV_VALUE_EQUAL
        && compare_fractions (&d1->max, &d2->max) == CRV_VALUE_EQUAL ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
  }
  if (fundamental == _crv_value_array_type)
    return compare_lists (a, b, TRUE);
  if (fundamental == _crv_value_list_type || fundamental == _crv_value_unique_list_type)
    return compare_lists (a, b, FALSE);
  /* Caps, structures and caps features are compared by content. They have to be handled before the
     boxed fallback at the end, which looks only at the pointers. */
  if (type == CRV_TYPE_CAPS) {
    const CrvCaps *c1 = g_value_get_boxed (a), *c2 = g_value_get_boxed (b);
    if (!c1 || !c2)
      return c1 == c2 ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
    return crv_caps_is_equal (c1, c2) ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
  }
  if (type == CRV_TYPE_STRUCTURE) {
    const CrvStructure *s1 = g_value_get_boxed (a), *s2 = g_value_get_boxed (b);
    if (!s1 || !s2)
      return s1 == s2 ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
    return crv_structure_is_equal (s1, s2) ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
  }
  if (type == CRV_TYPE_CAPS_FEATURES) {
    const CrvCapsFeatures *f1 = g_value_get_boxed (a), *f2 = g_value_get_boxed (b);
    if (!f1 || !f2)
      return f1 == f2 ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
    return crv_caps_features_is_equal (f1, f2) ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
  }
  /* Types not handled above can bring their own compare function through the value table. Without
     one, boxed, object and pointer values are equal only when they hold the same pointer, and
     other types are unordered. */
  const CrvValueTable *table = _crv_value_table_find (type);
  if (table && table->compare)
    return table->compare (a, b);
  if (fundamental == G_TYPE_BOXED || fundamental == G_TYPE_OBJECT || fundamental == G_TYPE_POINTER)
    return a->data[0].v_pointer == b->data[0].v_pointer ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
  return CRV_VALUE_UNORDERED;
}

gboolean
crv_value_can_compare (const GValue *value1, const GValue *value2)
{
  /* TRUE promises only matching types. crv_value_compare can still answer CRV_VALUE_UNORDERED, as
     for two different flags values. */
  return G_VALUE_TYPE (value1) == G_VALUE_TYPE (value2);
}

gboolean
crv_value_is_fixed (const GValue *value)
{
  g_return_val_if_fail (G_IS_VALUE (value), FALSE);
  GType type = G_VALUE_TYPE (value);
  if (type == CRV_TYPE_INT_RANGE || type == CRV_TYPE_INT64_RANGE || type == CRV_TYPE_DOUBLE_RANGE
      || type == CRV_TYPE_FRACTION_RANGE)
    return FALSE;
  /* A list is a choice between its members, so it is fixed only with exactly one member that is
     itself fixed. An empty list offers nothing to choose and is not fixed. */
  if (type == CRV_TYPE_LIST || type == CRV_TYPE_UNIQUE_LIST)
    return list_size (value) == 1 && crv_value_is_fixed (list_item (value, 0));
  /* An array is one value made of all its members, so each of them must be fixed. An empty array
     therefore counts as fixed. */
  if (type == CRV_TYPE_ARRAY) {
    for (guint i = 0; i < list_size (value); i++)
      if (!crv_value_is_fixed (list_item (value, i)))
        return FALSE;
  }
  return TRUE;
}

/* ---- intersection --------------------------------------------------- */

static void
set_copy (GValue *dest, const GValue *src)
{
  /* Intersection passes a NULL dest when only the yes or no matters, so this then does nothing. A
     real dest must be zeroed, as g_value_init requires. */
  if (dest) {
    g_value_init (dest, G_VALUE_TYPE (src));
    g_value_copy (src, dest);
  }
}

static gboolean
in_int_range (gint64 v, const IntRangeData *r)
{
  return v >= r->min && v <= r->max && (v - r->min) % r->step == 0;
}

/* Stores an integer range (or a single value when it shrank to one). */
static gboolean
store_int_range (GValue *dest, gboolean is64, gint64 min, gint64 max, gint64 step)
{
  if (min > max)
    return FALSE;
  if (!dest)
    return TRUE;
  /* A range needs min below max, so a single remaining number becomes a plain int or int64. This
     also makes the result fixed in the sense of crv_value_is_fixed. */
  if (min == max) {
    if (is64) {
      g_value_init (dest, G_TYPE_INT64);
      g_value_set_int64 (dest, min);
    } else {
      g_value_init (dest, G_TYPE_INT);
      g_value_set_int (dest, (gint) min);
    }
    return TRUE;
  }
  g_value_init (dest, is64 ? CRV_TYPE_INT64_RANGE : CRV_TYPE_INT_RANGE);
  IntRangeData *d = int_range_data (dest);
  d->min = min;
  d->max = max;
  d->step = step;
  return TRUE;
}

/* The common values of two stepped ranges form a stepped range again: its
 * start solves x = min1 (mod step1), x = min2 (mod step2), found with the
 * extended Euclidean algorithm. */
static gboolean
intersect_int_ranges (GValue *dest, gboolean is64, const IntRangeData *r1, const IntRangeData *r2)
{
  /* The steps can be close to 2^63, so their products need 128 bits. As an example, follow 1..21
     step 4 and 3..33 step 6, which hold 1, 5, 9, 13, 17, 21 and 3, 9, 15, 21, 27, 33. */
  __int128 s1 = r1->step, s2 = r2->step;
  __int128 old_r = s1, r = s2, old_x = 1, x = 0;
  while (r != 0) {
    __int128 q = old_r / r, t = old_r - q * r;
    old_r = r;
    r = t;
    t = old_x - q * x;
    old_x = x;
    x = t;
  }
  /* For steps 4 and 6 the loop ends with g = 2 and old_x = -1: 4 * -1 = -4, which is 2 modulo 6. */
  __int128 g = old_r; /* s1 * old_x = g (mod s2) */
  __int128 diff = (__int128) r2->min - r1->min;
  /* Both sequences can meet only if their starts differ by a multiple of g. Here diff = 2 passes.
     Even and odd numbers (step 2 from 0 and from 1) have diff 1 and g 2, so they share nothing. */
  if (diff % g != 0)
    return FALSE;
  /* The least common multiple of the steps is the distance between common values, here 4 / 2 * 6 =
     12. Dividing first keeps the intermediate small. */
  __int128 period = s1 / g * s2;
  __int128 m = s2 / g;
  /* Each factor is reduced modulo m before multiplying, to keep the product within 128 bits. In
     the example m = 3 and k = -1, so start = 1 + 4 * -1 = -3, which fits both sequences but lies
     outside the ranges. */
  __int128 k = ((diff / g) % m * (old_x % m)) % m;
  __int128 start = r1->min + s1 * k;
  __int128 lo = MAX (r1->min, r2->min), hi = MIN (r1->max, r2->max);
  /* move start to the first value at or above lo */
  __int128 offset = (lo - start) % period;
  /* The % operator keeps the sign of its left side, so a negative remainder is shifted into
     0..period-1. In the example lo = 3 and offset = 6, which makes first = 3 + 12 - 6 = 9. */
  if (offset < 0)
    offset += period;
  __int128 first = lo + (offset ? period - offset : 0);
  if (first > hi)
    return FALSE;
  /* Rounds the end down to a common value: with hi = 21, last = 9 + 12 / 12 * 12 = 21, so the
     example ends as 9..21 step 12. */
  __int128 last = first + (hi - first) / period * period;
  if (period > G_MAXINT64)
    last = first;
  return store_int_range (dest, is64, (gint64) first, (gint64) last, (gint64) MIN (period, (__int128) G_MAXINT64));
}

static gboolean
intersect_scalar_with_range (GValue *dest, const GValue *scalar, const GValue *range)
{
  GType st = G_VALUE_TYPE (scalar), rt = G_VALUE_TYPE (range);
  gboolean inside = FALSE;
  /* The scalar must have the range's own base type: an int never matches an int64 range. Any other
     pairing leaves inside FALSE, so callers may pass arguments that are no scalar and range at
     all. */
  if (st == G_TYPE_INT && rt == CRV_TYPE_INT_RANGE)
    inside = in_int_range (g_value_get_int (scalar), int_range_data (range));
  else if (st == G_TYPE_INT64 && rt == CRV_TYPE_INT64_RANGE)
    inside = in_int_range (g_value_get_int64 (scalar), int_range_data (range));
  else if (st == G_TYPE_DOUBLE && rt == CRV_TYPE_DOUBLE_RANGE) {
    const DoubleRangeData *d = range->data[0].v_pointer;
    gdouble v = g_value_get_double (scalar);
    inside = v >= d->min && v <= d->max;
  } else if (st == CRV_TYPE_FRACTION && rt == CRV_TYPE_FRACTION_RANGE) {
    const FractionRangeData *d = range->data[0].v_pointer;
    inside = compare_fractions (scalar, &d->min) != CRV_VALUE_LESS_THAN
        && compare_fractions (scalar, &d->max) != CRV_VALUE_GREATER_THAN;
  }
  if (inside)
    set_copy (dest, scalar);
  return inside;
}

static gboolean
intersect_ranges (GValue *dest, const GValue *a, const GValue *b)
{
  GType type = G_VALUE_TYPE (a);
  if (type == CRV_TYPE_INT_RANGE || type == CRV_TYPE_INT64_RANGE)
    return intersect_int_ranges (dest, type == CRV_TYPE_INT64_RANGE, int_range_data (a), int_range_data (b));
  if (type == CRV_TYPE_DOUBLE_RANGE) {
    const DoubleRangeData *d1 = a->data[0].v_pointer, *d2 = b->data[0].v_pointer;
    gdouble lo = MAX (d1->min, d2->min), hi = MIN (d1->max, d2->max);
    if (lo > hi)
      return FALSE;
    if (dest) {
      /* Ranges that only touch, such as 0..5 and 5..9, share one number and give a plain double.
         The range setter would refuse equal ends. */
      if (lo == hi) {
        g_value_init (dest, G_TYPE_DOUBLE);
        g_value_set_double (dest, lo);
      } else {
        g_value_init (dest, CRV_TYPE_DOUBLE_RANGE);
        crv_value_set_double_range (dest, lo, hi);
      }
    }
    return TRUE;
  }
  if (type == CRV_TYPE_FRACTION_RANGE) {
    const FractionRangeData *d1 = a->data[0].v_pointer, *d2 = b->data[0].v_pointer;
    /* Takes the larger minimum and the smaller maximum. lo and hi point into the inputs, so they
       are copied into dest and never unset here. */
    const GValue *lo = compare_fractions (&d1->min, &d2->min) == CRV_VALUE_GREATER_THAN ? &d1->min : &d2->min;
    const GValue *hi = compare_fractions (&d1->max, &d2->max) == CRV_VALUE_LESS_THAN ? &d1->max : &d2->max;
    gint order = compare_fractions (lo, hi);
    if (order == CRV_VALUE_GREATER_THAN)
      return FALSE;
    if (dest) {
      if (order == CRV_VALUE_EQUAL) {
        set_copy (dest, lo);
      } else {
        g_value_init (dest, CRV_TYPE_FRACTION_RANGE);
        crv_value_set_fraction_range (dest, lo, hi);
      }
    }
    return TRUE;
  }
  return FALSE;
}

static gboolean
intersect_list (GValue *dest, const GValue *list, const GValue *other)
{
  GValue result = G_VALUE_INIT;
  guint found = 0;
  for (guint i = 0; i < list_size (list); i++) {
    GValue item = G_VALUE_INIT;
    /* Each member is intersected by itself, so members may be ranges or lists. {1, 2, 3} with the
       range 2..9 fails for 1 and keeps 2 and 3. */
    if (!crv_value_intersect (dest ? &item : NULL, list_item (list, i), other))
      continue;
    /* Without a dest the first match already answers the question. */
    if (!dest)
      return TRUE;
    if (found == 0) {
      result = item;
    } else {
      /* The second match turns the single result into a list. Its bytes are moved aside and result
         is zeroed, not unset, because first now owns the contents and g_value_init needs a zeroed
         value. */
      if (found == 1) {
        GValue first = result;
        memset (&result, 0, sizeof result);
        g_value_init (&result, CRV_TYPE_LIST);
        list_take (&result, &first);
      }
      if (CRV_VALUE_HOLDS_LIST (&item)) {
        for (guint j = 0; j < list_size (&item); j++)
          if (!unordered_contains (&result, list_item (&item, j)))
            list_insert (&result, list_item (&item, j), FALSE);
        g_value_unset (&item);
      } else if (unordered_contains (&result, &item)) {
        g_value_unset (&item);
      } else {
        list_take (&result, &item);
      }
    }
    found++;
  }
  if (found == 0)
    return FALSE;
  /* Dropped duplicates can leave a list of one: {1, 1} with the range 0..5 collects {1}, which is
     returned as plain 1. */
  if (CRV_VALUE_HOLDS_LIST (&result) && list_size (&result) == 1) {
    GValue single = G_VALUE_INIT;
    set_copy (&single, list_item (&result, 0));
    g_value_unset (&result);
    result = single;
  }
  *dest = result;
  return TRUE;
}

static gboolean
intersect_arrays (GValue *dest, const GValue *a, const GValue *b)
{
  /* Arrays match position by position, so different lengths have nothing in common. Two empty
     arrays do intersect and give an empty array. */
  if (list_size (a) != list_size (b))
    return FALSE;
  if (dest)
    g_value_init (dest, CRV_TYPE_ARRAY);
  for (guint i = 0; i < list_size (a); i++) {
    GValue item = G_VALUE_INIT;
    if (!crv_value_intersect (dest ? &item : NULL, list_item (a, i), list_item (b, i))) {
      /* Members taken so far are freed, and dest is back to zeroed. A FALSE result thus leaves the
         caller nothing to unset. */
      if (dest)
        g_value_unset (dest);
      return FALSE;
    }
    if (dest)
      list_take (dest, &item);
  }
  return TRUE;
}

gboolean
crv_value_intersect (GValue *dest, const GValue *value1, const GValue *value2)
{
  g_return_val_if_fail (G_IS_VALUE (value1) && G_IS_VALUE (value2), FALSE);

  GType t1 = G_VALUE_TYPE (value1), t2 = G_VALUE_TYPE (value2);
  /* Lists come before the check for equal types because they can be paired with any type, and two
     lists must be matched member by member instead of compared as a whole. */
  if (t1 == CRV_TYPE_LIST || t1 == CRV_TYPE_UNIQUE_LIST)
    return intersect_list (dest, value1, value2);
  if (t2 == CRV_TYPE_LIST || t2 == CRV_TYPE_UNIQUE_LIST)
    return intersect_list (dest, value2, value1);
  if (t1 == t2) {
    if (t1 == CRV_TYPE_ARRAY)
      return intersect_arrays (dest, value1, value2);
    if (t1 == CRV_TYPE_INT_RANGE || t1 == CRV_TYPE_INT64_RANGE || t1 == CRV_TYPE_DOUBLE_RANGE
        || t1 == CRV_TYPE_FRACTION_RANGE)
      return intersect_ranges (dest, value1, value2);
    /* What remains of equal types is plain values, whose intersection is the value itself when
       both are equal and nothing otherwise. */
    if (crv_value_compare (value1, value2) != CRV_VALUE_EQUAL)
      return FALSE;
    set_copy (dest, value1);
    return TRUE;
  }
  /* Different types can meet only as a scalar inside a range. Both orders are tried because either
     argument may be the range. */
  if (intersect_scalar_with_range (dest, value1, value2))
    return TRUE;
  return intersect_scalar_with_range (dest, value2, value1);
}

gboolean
crv_value_can_intersect (const GValue *value1, const GValue *value2)
{
  return crv_value_intersect (NULL, value1, value2);
}

gboolean
crv_value_is_subset (const GValue *value1, const GValue *value2)
{
  GValue result = G_VALUE_INIT;
  if (!crv_value_intersect (&result, value1, value2))
    return FALSE;
  /* value1 is a subset when the intersection gives it back unchanged, type included. Int 5 against
     the range 0..10 gives 5 and TRUE. The range 0..10 against 5 also gives 5, but that is not the
     range, so the answer is FALSE. */
  gboolean subset = crv_value_compare (&result, value1) == CRV_VALUE_EQUAL;
  g_value_unset (&result);
  return subset;
}

gboolean
crv_value_fixate (GValue *dest, const GValue *src)
{
  g_return_val_if_fail (G_IS_VALUE (src), FALSE);
  GType type = G_VALUE_TYPE (src);
  /* Each range collapses to its minimum, a plain value of the base type. dest has to be zeroed on
     entry because each branch initialises it. */
  if (type == CRV_TYPE_INT_RANGE) {
    g_value_init (dest, G_TYPE_INT);
    g_value_set_int (dest, crv_value_get_int_range_min (src));
  } else if (type == CRV_TYPE_INT64_RANGE) {
    g_value_init (dest, G_TYPE_INT64);
    g_value_set_int64 (dest, crv_value_get_int64_range_min (src));
  } else if (type == CRV_TYPE_DOUBLE_RANGE) {
    g_value_init (dest, G_TYPE_DOUBLE);
    g_value_set_double (dest, crv_value_get_double_range_min (src));
  } else if (type == CRV_TYPE_FRACTION_RANGE) {
    set_copy (dest, crv_value_get_fraction_range_min (src));
  } else if (type == CRV_TYPE_LIST || type == CRV_TYPE_UNIQUE_LIST) {
    /* An empty list has no member to pick, so dest stays uninitialised. */
    if (list_size (src) == 0)
      return FALSE;
    /* The first member stands for the whole list and is fixated in turn: {[1, 5], 8} gives 1.
       FALSE from the inner call means it wrote nothing, so the member is copied as it is. */
    if (!crv_value_fixate (dest, list_item (src, 0)))
      set_copy (dest, list_item (src, 0));
  } else if (type == CRV_TYPE_ARRAY) {
    /* FALSE also means that there was nothing to fixate, and dest stays untouched, so callers go
       on using src. */
    if (crv_value_is_fixed (src))
      return FALSE;
    g_value_init (dest, CRV_TYPE_ARRAY);
    for (guint i = 0; i < list_size (src); i++) {
      GValue item = G_VALUE_INIT;
      /* Keeps the positions: members that can be fixated are, and the rest are copied. The array
         <[1, 5], 8> becomes <1, 8>. */
      if (!crv_value_fixate (&item, list_item (src, i)))
        set_copy (&item, list_item (src, i));
      list_take (dest, &item);
    }
  } else {
    return FALSE;
  }
  return TRUE;
}

gboolean
_crv_value_is_list_kind (const GValue *value)
{
  return is_list_kind (value);
}
