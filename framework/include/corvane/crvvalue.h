/* Value types of structures and caps (fractions, ranges, lists, arrays,
 * bitmasks), their comparison, intersection and text forms. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

extern GType _crv_fraction_type;
extern GType _crv_int_range_type;
extern GType _crv_int64_range_type;
extern GType _crv_double_range_type;
extern GType _crv_fraction_range_type;
extern GType _crv_value_list_type;
extern GType _crv_value_array_type;
extern GType _crv_value_unique_list_type;
extern GType _crv_bitmask_type;

GType crv_fraction_get_type (void);
GType crv_int_range_get_type (void);
GType crv_int64_range_get_type (void);
GType crv_double_range_get_type (void);
GType crv_fraction_range_get_type (void);
GType crv_value_list_get_type (void);
GType crv_value_array_get_type (void);
GType crv_unique_list_get_type (void);
GType crv_bitmask_get_type (void);

#define CRV_TYPE_FRACTION (crv_fraction_get_type ())
#define CRV_TYPE_INT_RANGE (crv_int_range_get_type ())
#define CRV_TYPE_INT64_RANGE (crv_int64_range_get_type ())
#define CRV_TYPE_DOUBLE_RANGE (crv_double_range_get_type ())
#define CRV_TYPE_FRACTION_RANGE (crv_fraction_range_get_type ())
#define CRV_TYPE_LIST (crv_value_list_get_type ())
#define CRV_TYPE_ARRAY (crv_value_array_get_type ())
#define CRV_TYPE_UNIQUE_LIST (crv_unique_list_get_type ())
#define CRV_TYPE_BITMASK (crv_bitmask_get_type ())

#define CRV_VALUE_HOLDS_FRACTION(x) (G_VALUE_HOLDS ((x), CRV_TYPE_FRACTION))
#define CRV_VALUE_HOLDS_INT_RANGE(x) (G_VALUE_HOLDS ((x), CRV_TYPE_INT_RANGE))
#define CRV_VALUE_HOLDS_INT64_RANGE(x) (G_VALUE_HOLDS ((x), CRV_TYPE_INT64_RANGE))
#define CRV_VALUE_HOLDS_DOUBLE_RANGE(x) (G_VALUE_HOLDS ((x), CRV_TYPE_DOUBLE_RANGE))
#define CRV_VALUE_HOLDS_FRACTION_RANGE(x) (G_VALUE_HOLDS ((x), CRV_TYPE_FRACTION_RANGE))
#define CRV_VALUE_HOLDS_LIST(x) (G_VALUE_HOLDS ((x), CRV_TYPE_LIST))
#define CRV_VALUE_HOLDS_ARRAY(x) (G_VALUE_HOLDS ((x), CRV_TYPE_ARRAY))
#define CRV_VALUE_HOLDS_UNIQUE_LIST(x) (G_VALUE_HOLDS ((x), CRV_TYPE_UNIQUE_LIST))
#define CRV_VALUE_HOLDS_BITMASK(x) (G_VALUE_HOLDS ((x), CRV_TYPE_BITMASK))

/* Fractions are kept reduced, with a positive denominator. */
void crv_value_set_fraction (GValue *value, gint numerator, gint denominator);
gint crv_value_get_fraction_numerator (const GValue *value);
gint crv_value_get_fraction_denominator (const GValue *value);

void crv_value_set_int_range (GValue *value, gint start, gint end);
void crv_value_set_int_range_step (GValue *value, gint start, gint end, gint step);
gint crv_value_get_int_range_min (const GValue *value);
gint crv_value_get_int_range_max (const GValue *value);
gint crv_value_get_int_range_step (const GValue *value);

void crv_value_set_int64_range (GValue *value, gint64 start, gint64 end);
void crv_value_set_int64_range_step (GValue *value, gint64 start, gint64 end, gint64 step);
gint64 crv_value_get_int64_range_min (const GValue *value);
gint64 crv_value_get_int64_range_max (const GValue *value);
gint64 crv_value_get_int64_range_step (const GValue *value);

void crv_value_set_double_range (GValue *value, gdouble start, gdouble end);
gdouble crv_value_get_double_range_min (const GValue *value);
gdouble crv_value_get_double_range_max (const GValue *value);

void crv_value_set_fraction_range (GValue *value, const GValue *start, const GValue *end);
void crv_value_set_fraction_range_full (GValue *value, gint numerator_start,
    gint denominator_start, gint numerator_end, gint denominator_end);
const GValue *crv_value_get_fraction_range_min (const GValue *value);
const GValue *crv_value_get_fraction_range_max (const GValue *value);

/* Lists are unordered alternatives, arrays ordered sequences, unique lists
 * lists without repeated values. */
void crv_value_list_append_value (GValue *value, const GValue *append_value);
void crv_value_list_append_and_take_value (GValue *value, GValue *append_value);
void crv_value_list_prepend_value (GValue *value, const GValue *prepend_value);
guint crv_value_list_get_size (const GValue *value);
const GValue *crv_value_list_get_value (const GValue *value, guint index);

void crv_value_array_append_value (GValue *value, const GValue *append_value);
void crv_value_array_append_and_take_value (GValue *value, GValue *append_value);
void crv_value_array_prepend_value (GValue *value, const GValue *prepend_value);
guint crv_value_array_get_size (const GValue *value);
const GValue *crv_value_array_get_value (const GValue *value, guint index);

/* Appending a value already present does nothing. */
void crv_value_unique_list_append_value (GValue *value, const GValue *append_value);
guint crv_value_unique_list_get_size (const GValue *value);
const GValue *crv_value_unique_list_get_value (const GValue *value, guint index);

void crv_value_set_bitmask (GValue *value, guint64 bitmask);
guint64 crv_value_get_bitmask (const GValue *value);

#define CRV_VALUE_LESS_THAN (-1)
#define CRV_VALUE_EQUAL 0
#define CRV_VALUE_GREATER_THAN 1
#define CRV_VALUE_UNORDERED 2

gint crv_value_compare (const GValue *value1, const GValue *value2);
gboolean crv_value_can_compare (const GValue *value1, const GValue *value2);
/* Fixed: one single value, no range or list of alternatives. */
gboolean crv_value_is_fixed (const GValue *value);
/* dest may be NULL to only test. */
gboolean crv_value_intersect (GValue *dest, const GValue *value1, const GValue *value2);
gboolean crv_value_can_intersect (const GValue *value1, const GValue *value2);
gboolean crv_value_is_subset (const GValue *value1, const GValue *value2);
/* The nearest fixed value (the lowest of a range, the first of a list);
 * FALSE when src is fixed already. */
gboolean crv_value_fixate (GValue *dest, const GValue *src);

/* Text of a value without its type name: "320", "30/1", "[ 1, 10 ]",
 * "{ 44100, 48000 }", "< 1, 2 >", a string quoted when it is no plain word.
 * NULL for a type without a text form. */
gchar *crv_value_serialize (const GValue *value);
/* Reads src into value, which is initialised with the type wanted (or not
 * initialised: the type is then guessed from the text). */
gboolean crv_value_deserialize (GValue *dest, const gchar *src);

/* Value types of other parts of the library (dates, tag lists, ...) join
 * the text forms and comparison here. name is the type's name in texts
 * (NULL: its GType name); serialize answers a new text, written as it is
 * when it is a plain word and quoted otherwise; deserialize reads the text
 * (unquoted) into a value initialised with the type. */
typedef struct {
  GType type;
  const gchar *name;
  gint (*compare) (const GValue *value1, const GValue *value2);
  gchar *(*serialize) (const GValue *value);
  gboolean (*deserialize) (GValue *dest, const gchar *text);
  /*< private >*/
  gpointer _crv_reserved[4];
} CrvValueTable;

void crv_value_register (const CrvValueTable *table);

/* The name written before a value in structure and caps texts: "int",
 * "string", "fraction", "CrvCaps", an enum's type name ... */
const gchar *crv_value_type_to_text (GType type);
/* The reverse, aliases included ("i", "str", "bool" ...); 0 when unknown. */
GType crv_value_type_from_text (const gchar *name);

G_END_DECLS
