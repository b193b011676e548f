/* CrvStructure: a named, ordered list of fields holding GValues. Text form:
 * "name, field=(type)value, ...". */
#pragma once

#include <corvane/crvtypes.h>
#include <corvane/crvvalue.h>

G_BEGIN_DECLS

extern GType _crv_structure_type;
GType crv_structure_get_type (void);
#define CRV_TYPE_STRUCTURE (crv_structure_get_type ())
#define CRV_IS_STRUCTURE(s) ((s) != NULL && ((CrvStructure *) (s))->type == CRV_TYPE_STRUCTURE)

struct _CrvStructure {
  GType type;
  /*< private >*/
  GQuark name;
};

/* Return FALSE to stop the walk. */
typedef gboolean (*CrvStructureForeachFunc) (GQuark field_id, const GValue *value, gpointer user_data);
typedef gboolean (*CrvStructureForeachIdStrFunc) (const gchar *fieldname, const GValue *value,
    gpointer user_data);
/* Return FALSE to remove the field. */
typedef gboolean (*CrvStructureFilterMapFunc) (GQuark field_id, GValue *value, gpointer user_data);

CrvStructure *crv_structure_new_empty (const gchar *name);
CrvStructure *crv_structure_new_id_empty (GQuark quark);
/* Fields as (name, GType, value) triples ending with NULL. */
CrvStructure *crv_structure_new (const gchar *name, const gchar *firstfield, ...) G_GNUC_NULL_TERMINATED;
CrvStructure *crv_structure_new_valist (const gchar *name, const gchar *firstfield, va_list varargs);
CrvStructure *crv_structure_new_from_string (const gchar *string);
CrvStructure *crv_structure_copy (const CrvStructure *structure);
void crv_structure_free (CrvStructure *structure);

/* A structure inside caps refers to the caps' reference count, so that it is
 * writable only while the caps are. */
gboolean crv_structure_set_parent_refcount (CrvStructure *structure, gint *refcount);
gboolean crv_structure_is_writable (const CrvStructure *structure);

const gchar *crv_structure_get_name (const CrvStructure *structure);
GQuark crv_structure_get_name_id (const CrvStructure *structure);
gboolean crv_structure_has_name (const CrvStructure *structure, const gchar *name);
void crv_structure_set_name (CrvStructure *structure, const gchar *name);

gint crv_structure_n_fields (const CrvStructure *structure);
const gchar *crv_structure_nth_field_name (const CrvStructure *structure, guint index);
gboolean crv_structure_has_field (const CrvStructure *structure, const gchar *fieldname);
gboolean crv_structure_has_field_typed (const CrvStructure *structure, const gchar *fieldname, GType type);
GType crv_structure_get_field_type (const CrvStructure *structure, const gchar *fieldname);

const GValue *crv_structure_get_value (const CrvStructure *structure, const gchar *fieldname);
const GValue *crv_structure_id_get_value (const CrvStructure *structure, GQuark field);
void crv_structure_set_value (CrvStructure *structure, const gchar *fieldname, const GValue *value);
void crv_structure_id_set_value (CrvStructure *structure, GQuark field, const GValue *value);
/* Takes over value, leaving it unset. */
void crv_structure_take_value (CrvStructure *structure, const gchar *fieldname, GValue *value);
void crv_structure_set (CrvStructure *structure, const gchar *fieldname, ...) G_GNUC_NULL_TERMINATED;
void crv_structure_set_valist (CrvStructure *structure, const gchar *fieldname, va_list varargs);
void crv_structure_remove_field (CrvStructure *structure, const gchar *fieldname);
void crv_structure_remove_fields (CrvStructure *structure, const gchar *fieldname, ...) G_GNUC_NULL_TERMINATED;
void crv_structure_remove_all_fields (CrvStructure *structure);

gboolean crv_structure_foreach (const CrvStructure *structure, CrvStructureForeachFunc func, gpointer user_data);
gboolean crv_structure_foreach_id_str (const CrvStructure *structure, CrvStructureForeachIdStrFunc func,
    gpointer user_data);
void crv_structure_filter_and_map_in_place (CrvStructure *structure, CrvStructureFilterMapFunc func,
    gpointer user_data);

gboolean crv_structure_get_boolean (const CrvStructure *structure, const gchar *fieldname, gboolean *value);
gboolean crv_structure_get_int (const CrvStructure *structure, const gchar *fieldname, gint *value);
gboolean crv_structure_get_uint (const CrvStructure *structure, const gchar *fieldname, guint *value);
gboolean crv_structure_get_int64 (const CrvStructure *structure, const gchar *fieldname, gint64 *value);
gboolean crv_structure_get_uint64 (const CrvStructure *structure, const gchar *fieldname, guint64 *value);
gboolean crv_structure_get_double (const CrvStructure *structure, const gchar *fieldname, gdouble *value);
gboolean crv_structure_get_fraction (const CrvStructure *structure, const gchar *fieldname,
    gint *numerator, gint *denominator);
gboolean crv_structure_get_enum (const CrvStructure *structure, const gchar *fieldname, GType enumtype,
    gint *value);
gboolean crv_structure_get_flags (const CrvStructure *structure, const gchar *fieldname, GType flagstype,
    guint *value);
gboolean crv_structure_get_clock_time (const CrvStructure *structure, const gchar *fieldname,
    CrvClockTime *value);
/* The string stays owned by the structure. */
const gchar *crv_structure_get_string (const CrvStructure *structure, const gchar *fieldname);

gboolean crv_structure_is_equal (const CrvStructure *structure1, const CrvStructure *structure2);
/* Every field of superset is in subset with a value that is a subset. */
gboolean crv_structure_is_subset (const CrvStructure *subset, const CrvStructure *superset);
gboolean crv_structure_can_intersect (const CrvStructure *struct1, const CrvStructure *struct2);
CrvStructure *crv_structure_intersect (const CrvStructure *struct1, const CrvStructure *struct2);
gboolean crv_structure_is_fixed (const CrvStructure *structure);
/* Fixates every field in place; FALSE when nothing was left to fixate. */
gboolean crv_structure_fixate (CrvStructure *structure);
gboolean crv_structure_fixate_field (CrvStructure *structure, const char *field_name);
gboolean crv_structure_fixate_field_nearest_int (CrvStructure *structure, const char *field_name, int target);

/* "name, field=(type)value, ..." without a closing ";". */
gchar *crv_structure_to_string (const CrvStructure *structure);
/* Reads one structure; *end (when given) is set after it and its ";". */
CrvStructure *crv_structure_from_string (const gchar *string, gchar **end);

/* A structure held by a GValue of CRV_TYPE_STRUCTURE (owned by the value). */
const CrvStructure *crv_value_get_structure (const GValue *value);
void crv_value_set_structure (GValue *value, const CrvStructure *structure);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvStructure, crv_structure_free)

G_END_DECLS
