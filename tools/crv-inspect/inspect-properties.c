/* GValueArray properties are deprecated but still exist, and are described. */
#define GLIB_DISABLE_DEPRECATION_WARNINGS

#include <corvane/corvane.h>
#include <stdlib.h>
#include <string.h>

#include "inspect-properties.h"
#include "inspect-caps.h"
#include "inspect-output.h"

/* Value lines of a property start under its blurb. */
#define VALUE_INDENT 11
/* Caps and structure values are laid out under the value column. */
#define VALUE_COLUMN "                           "

/* The mutability words: only the first that applies is printed. */
static const struct {
  /* The rows are tried from the top and the first hit ends the search, so their order sets which
     word wins when several flags are present. */
  GParamFlags flag;
  const gchar *text;
} mutability_words[] = {
  { G_PARAM_CONSTRUCT_ONLY, N_("can be set only at object construction time") },
  { CRV_PARAM_MUTABLE_PLAYING, N_("changeable in NULL, READY, PAUSED or PLAYING state") },
  { CRV_PARAM_MUTABLE_PAUSED, N_("changeable only in NULL, READY or PAUSED state") },
  { CRV_PARAM_MUTABLE_READY, N_("changeable only in NULL or READY state") },
};

/* Flag bits beyond the ones that have a word. */
#define OTHER_FLAG_BITS 0x7fff8100u

/* The sort hands over the addresses of array slots, so each argument is a pointer to a GParamSpec
   pointer. */
static gint
compare_param_names (gconstpointer a, gconstpointer b)
{
  return g_strcmp0 (g_param_spec_get_name (*(GParamSpec **) a),
      g_param_spec_get_name (*(GParamSpec **) b));
}

/* Names a flags value by its nicks. An exact entry wins; otherwise the value is taken apart from
   the last entry to the first and the nicks are joined with "+". With entries a = 1, b = 2, ab = 3
   and c = 4, the value 7 becomes "c+ab". The caller frees the result with g_free. */
gchar *
flags_value_to_text (GFlagsClass *klass, guint value)
{
  GString *text;
  guint remaining = value;

  /* This pass also finds an entry for zero, which the pass below leaves out. */
  for (guint i = 0; i < klass->n_values; i++) {
    if (klass->values[i].value == value)
      return g_strdup (klass->values[i].value_nick);
  }

  text = g_string_new (NULL);
  /* The index runs one ahead of the entry, since an unsigned counter could not stop below zero. */
  for (guint i = klass->n_values; i > 0 && remaining != 0; i--) {
    const GFlagsValue *entry = &klass->values[i - 1];

    /* A zero entry would match whatever remains. An entry of several bits counts only if all of
       them are still there. */
    if (entry->value != 0 && (remaining & entry->value) == entry->value) {
      if (text->len > 0)
        g_string_append_c (text, '+');
      g_string_append (text, entry->value_nick);
      remaining &= ~entry->value;
    }
  }
  /* Reached with no nick found, as for zero in a class without a zero entry. */
  if (text->len == 0)
    g_string_append (text, "(none)");
  return g_string_free (text, FALSE);
}

static void
print_flag_words (GParamFlags flags)
{
  gboolean word_printed = FALSE;

  print_indented ("%sflags%s: ", Y, R);
  if (flags & G_PARAM_READABLE) {
    g_print ("%s%s%s%s", "", C, _("readable"), R);
    word_printed = TRUE;
  }
  if (flags & G_PARAM_WRITABLE) {
    g_print ("%s%s%s%s", word_printed ? ", " : "", C, _("writable"), R);
    word_printed = TRUE;
  }
  if (flags & G_PARAM_DEPRECATED) {
    g_print ("%s%s%s%s", word_printed ? ", " : "", C, _("deprecated"), R);
    word_printed = TRUE;
  }
  if (flags & CRV_PARAM_CONTROLLABLE) {
    g_print (", %s%s%s", C, _("controllable"), R);
    word_printed = TRUE;
  }
  if (flags & CRV_PARAM_CONDITIONALLY_AVAILABLE) {
    g_print (", %s%s%s", C, _("conditionally available"), R);
    word_printed = TRUE;
  }
  for (guint i = 0; i < G_N_ELEMENTS (mutability_words); i++) {
    if (flags & mutability_words[i].flag) {
      g_print (", %s%s%s", C, _(mutability_words[i].text), R);
      break;
    }
  }
  /* G_PARAM_DEPRECATED is bit 31, outside the mask, so it is not repeated here as a number. Bits
     0x100 and 0x8000 together would read "0x8100". */
  if (flags & OTHER_FLAG_BITS)
    g_print ("%s0x%s%x%s", word_printed ? ", " : "", C, flags & OTHER_FLAG_BITS, R);
  g_print ("\n");
}

static void
print_enum_value (const GValue *value)
{
  /* The class reference keeps the value table and its nicks valid until the last line is printed. */
  GEnumClass *klass = g_type_class_ref (G_VALUE_TYPE (value));
  gint current = g_value_get_enum (value);
  GEnumValue *entry = g_enum_get_value (klass, current);

  print_indented ("%sEnum \"%s\"%s %sDefault%s: %s%d, \"%s\"%s",
      G, g_type_name (G_VALUE_TYPE (value)), R, Y, R, C, current,
      entry != NULL ? entry->value_nick : "", R);
  /* The line break comes before each entry, so the last line stays open for print_property to
     finish. */
  for (guint i = 0; i < klass->n_values; i++) {
    g_print ("\n");
    print_indented ("   %s(%d)%s: %s%-16s%s - %s%s%s", Y, klass->values[i].value, R,
        C, klass->values[i].value_nick, R, R, klass->values[i].value_name, R);
  }
  g_type_class_unref (klass);
}

static void
print_flags_value (const GValue *value)
{
  GFlagsClass *klass = g_type_class_ref (G_VALUE_TYPE (value));
  guint current = g_value_get_flags (value);
  gchar *text = flags_value_to_text (klass, current);

  /* Eight hex digits keep the masks aligned: 5 reads 0x00000005. */
  print_indented ("%sFlags \"%s\"%s %sDefault%s: %s0x%08x, \"%s\"%s",
      G, g_type_name (G_VALUE_TYPE (value)), R, Y, R, C, current, text, R);
  for (guint i = 0; i < klass->n_values; i++) {
    g_print ("\n");
    print_indented ("   %s(0x%08x)%s: %s%-16s%s - %s%s%s", Y, klass->values[i].value, R,
        C, klass->values[i].value_nick, R, R, klass->values[i].value_name, R);
  }
  g_free (text);
  g_type_class_unref (klass);
}

static void
print_boxed_value (const GValue *value)
{
  print_indented ("%sBoxed pointer of type%s %s\"%s\"%s", R, R, G, g_type_name (G_VALUE_TYPE (value)), R);
  /* A structure is the one boxed type whose content is shown here, field by field; a NULL one gets
     the type line alone. */
  if (G_VALUE_TYPE (value) == CRV_TYPE_STRUCTURE && g_value_get_boxed (value) != NULL) {
    g_print ("\n");
    crv_structure_foreach_id_str (g_value_get_boxed (value), print_caps_field, (gpointer) VALUE_COLUMN);
  }
}

static void
print_value_array (const GParamSpec *spec)
{
  const GParamSpec *element_spec = NULL;

  if (G_IS_PARAM_SPEC_VALUE_ARRAY (spec))
    element_spec = G_PARAM_SPEC_VALUE_ARRAY (spec)->element_spec;
  if (element_spec != NULL)
    print_indented ("%sArray of GValues of type%s %s\"%s\"%s", R, R, G,
        g_type_name (element_spec->value_type), R);
  else
    print_indented ("%sArray of GValues%s", R, R);
}

static void
print_fraction (const GParamSpec *spec, const GValue *value)
{
  const CrvParamSpecFraction *fraction = CRV_PARAM_SPEC_FRACTION (spec);

  print_indented ("%sFraction%s. %sRange%s: %s%d/%d - %d/%d%s %sDefault%s: %s%d/%d%s ",
      G, R, Y, R, C, fraction->min_num, fraction->min_den, fraction->max_num, fraction->max_den, R,
      Y, R, C, crv_value_get_fraction_numerator (value), crv_value_get_fraction_denominator (value), R);
}

static void
print_crv_value_array (const GParamSpec *spec, const GValue *value)
{
  const GParamSpec *element_spec = NULL;

  /* An unset array has nothing to serialize, so its default line is left out. */
  if (g_value_peek_pointer (value) != NULL) {
    gchar *text = crv_value_serialize (value);

    print_indented ("%sDefault%s: \"%s\"\n", C, R, text);
    g_free (text);
  }
  if (CRV_IS_PARAM_SPEC_ARRAY_LIST (spec))
    element_spec = CRV_PARAM_SPEC_ARRAY_LIST (spec)->element_spec;
  if (element_spec != NULL)
    print_indented ("%sCrvValueArray of GValues of type%s %s\"%s\"%s", R, R, G,
        g_type_name (element_spec->value_type), R);
  else
    print_indented ("%sCrvValueArray of GValues%s", R, R);
}

/* Value kinds without a fixed fundamental type, tried in order. */
static void
print_other_value (const GParamSpec *spec, const GValue *value)
{
  GType type = G_VALUE_TYPE (value);

  /* Caps are read as a boxed value, so they are tested ahead of the boxed branch, which would show
     only their type name. */
  if (type == CRV_TYPE_CAPS) {
    const CrvCaps *caps = g_value_get_boxed (value);

    if (caps == NULL)
      print_indented ("%sCaps%s (NULL)", G, R);
    else
      print_caps (caps, VALUE_COLUMN, "");
  } else if (G_IS_PARAM_SPEC_ENUM (spec)) {
    /* Registered enums have types of their own, which the switch in print_value_line cannot list,
       so the kind of spec identifies them. */
    print_enum_value (value);
  } else if (G_IS_PARAM_SPEC_FLAGS (spec)) {
    print_flags_value (value);
  } else if (G_IS_PARAM_SPEC_OBJECT (spec)) {
    print_indented ("%sObject of type%s %s\"%s\"%s", R, R, G, g_type_name (type), R);
  } else if (G_IS_PARAM_SPEC_BOXED (spec)) {
    print_boxed_value (value);
  } else if (G_IS_PARAM_SPEC_POINTER (spec)) {
    if (type == G_TYPE_POINTER)
      print_indented ("%sPointer.%s", R, R);
    else
      print_indented ("%sPointer of type%s %s\"%s\"%s.", R, R, G, g_type_name (type), R);
  } else if (type == G_TYPE_VALUE_ARRAY) {
    print_value_array (spec);
  } else if (CRV_IS_PARAM_SPEC_FRACTION (spec)) {
    print_fraction (spec, value);
  } else if (type == CRV_TYPE_ARRAY) {
    print_crv_value_array (spec, value);
  } else {
    print_indented ("%sUnknown type %ld%s %s\"%s\"%s", R, (glong) type, R, G, g_type_name (type), R);
  }
}

/* Numeric lines: "<kind>. Range: <min> - <max> Default: <value> ". The range
 * is read from the param spec of the matching class; a value of that type
 * under another kind of spec is shown as an unknown kind. */
#define PRINT_RANGE(kind, conversion, spec_type, spec, value_expr) \
  print_indented ("%s" kind "%s. %sRange%s: %s" conversion " - " conversion "%s %sDefault%s: %s" conversion "%s ", \
      G, R, Y, R, C, spec_type (spec)->minimum, spec_type (spec)->maximum, R, Y, R, C, value_expr, R)

/* Prints the value below a property's flags. The switch compares the exact type: a case that
   returns has printed the line, while one that breaks goes on to print_other_value. Each numeric
   case checks the spec first, because PRINT_RANGE reads the limits from a spec of that class. An
   int property from 0 to 100 with value 50 reads "Integer. Range: 0 - 100 Default: 50". */
static void
print_value_line (GObjectClass *klass, GParamSpec *spec, const GValue *value)
{
  const gchar *class_name = G_OBJECT_CLASS_NAME (klass);
  const gchar *name = g_param_spec_get_name (spec);

  switch (G_VALUE_TYPE (value)) {
    case G_TYPE_STRING: {
      const gchar *text = g_value_get_string (value);

      print_indented ("%sString%s. ", G, R);
      /* NULL is printed bare, so it differs from the string "null", which is quoted. */
      if (text == NULL)
        g_print ("%sDefault%s: %snull%s", Y, R, C, R);
      else
        g_print ("%sDefault%s: %s\"%s\"%s", Y, R, C, text, R);
      return;
    }
    case G_TYPE_BOOLEAN:
      print_indented ("%sBoolean%s. %sDefault%s: %s%s%s", G, R, Y, R, C,
          g_value_get_boolean (value) ? "true" : "false", R);
      return;
    case G_TYPE_ULONG:
      if (!G_IS_PARAM_SPEC_ULONG (spec))
        break;
      PRINT_RANGE ("Unsigned Long", "%lu", G_PARAM_SPEC_ULONG, spec, g_value_get_ulong (value));
      /* The width of a long differs between platforms, hence the advice logged here and for the
         signed long below. */
      CRV_ERROR ("%s: property '%s' of type ulong: consider changing to uint/uint64", class_name, name);
      return;
    case G_TYPE_LONG:
      if (!G_IS_PARAM_SPEC_LONG (spec))
        break;
      PRINT_RANGE ("Long", "%ld", G_PARAM_SPEC_LONG, spec, g_value_get_long (value));
      CRV_ERROR ("%s: property '%s' of type long: consider changing to int/int64", class_name, name);
      return;
    case G_TYPE_UINT:
      if (!G_IS_PARAM_SPEC_UINT (spec))
        break;
      PRINT_RANGE ("Unsigned Integer", "%u", G_PARAM_SPEC_UINT, spec, g_value_get_uint (value));
      return;
    case G_TYPE_INT:
      if (!G_IS_PARAM_SPEC_INT (spec))
        break;
      PRINT_RANGE ("Integer", "%d", G_PARAM_SPEC_INT, spec, g_value_get_int (value));
      return;
    case G_TYPE_UINT64:
      if (!G_IS_PARAM_SPEC_UINT64 (spec))
        break;
      PRINT_RANGE ("Unsigned Integer64", "%" G_GUINT64_FORMAT, G_PARAM_SPEC_UINT64, spec,
          g_value_get_uint64 (value));
      return;
    case G_TYPE_INT64:
      if (!G_IS_PARAM_SPEC_INT64 (spec))
        break;
      PRINT_RANGE ("Integer64", "%" G_GINT64_FORMAT, G_PARAM_SPEC_INT64, spec, g_value_get_int64 (value));
      return;
    case G_TYPE_FLOAT:
      if (!G_IS_PARAM_SPEC_FLOAT (spec))
        break;
      /* Seven significant digits, padded to 15 columns: 0.5 is printed after 12 spaces. */
      PRINT_RANGE ("Float", "%15.7g", G_PARAM_SPEC_FLOAT, spec, (gdouble) g_value_get_float (value));
      return;
    case G_TYPE_DOUBLE:
      if (!G_IS_PARAM_SPEC_DOUBLE (spec))
        break;
      PRINT_RANGE ("Double", "%15.7g", G_PARAM_SPEC_DOUBLE, spec, g_value_get_double (value));
      return;
    case G_TYPE_CHAR:
    case G_TYPE_UCHAR:
      /* Characters have no range line: after the message the value goes to print_other_value,
         where a plain character spec fits no branch and is shown as an unknown type. */
      CRV_ERROR ("%s: property '%s' of type char: consider changing to int/string", class_name, name);
      break;
    default:
      break;
  }
  print_other_value (spec, value);
}

/* The owner type is the class that declared the property, so this tells inherited base properties
   from those a subclass adds. */
static gboolean
is_base_class_property (const GParamSpec *spec)
{
  return spec->owner_type == G_TYPE_OBJECT || spec->owner_type == CRV_TYPE_OBJECT
      || spec->owner_type == CRV_TYPE_PAD;
}

static void
print_property (GObject *object, GObjectClass *klass, GParamSpec *spec)
{
  GValue value = G_VALUE_INIT;
  gboolean readable = (spec->flags & G_PARAM_READABLE) != 0;

  g_value_init (&value, spec->value_type);
  /* With an object, the value under "Default" is what the object holds now; without one, or for a
     property that cannot be read, it is the default of the spec. */
  if (readable && object != NULL)
    g_object_get_property (object, g_param_spec_get_name (spec), &value);
  else
    g_param_value_set_default (spec, &value);

  print_indented ("%s%-20s%s: %s%s%s\n", B, g_param_spec_get_name (spec), R, R,
      g_param_spec_get_blurb (spec), R);
  /* Eleven steps of two spaces, on top of the caller's one, give 24 columns. That is where the
     blurb starts: 2 of indentation, 20 for the name and 2 for ": ". */
  push_indent_n (VALUE_INDENT);
  print_flag_words (spec->flags);
  print_value_line (klass, spec, &value);
  if (readable)
    g_print ("\n");
  else
    g_print (" %sWrite only%s\n", R, R);
  push_indent_n (-VALUE_INDENT);
  g_value_unset (&value);
  print_indented ("\n");
}

/* Lists the properties of a class sorted by name. The object may be NULL, in which case only the
   class is described, with the spec defaults and without the base class properties. The class must
   be given either way. */
void
print_object_properties_info (GObject *object, GObjectClass *klass, const gchar *heading)
{
  gboolean is_tracer = object != NULL && G_TYPE_CHECK_INSTANCE_TYPE (object, crv_tracer_get_type ());
  guint count = 0;
  GParamSpec **specs = g_object_class_list_properties (klass, &count);

  qsort (specs, count, sizeof *specs, compare_param_names);

  print_indented ("%s%s%s:\n", Y, heading, R);
  print_indented ("\n");
  push_indent_n (1);
  for (guint i = 0; i < count; i++) {
    if (object == NULL && is_base_class_property (specs[i]))
      continue;
    if (is_tracer && strcmp (g_param_spec_get_name (specs[i]), "params") == 0)
      continue;
    print_property (object, klass, specs[i]);
  }
  if (count == 0)
    print_indented ("%snone%s\n", R, R);
  push_indent_n (-1);
  /* Only the array is freed; the specs in it belong to the class. */
  g_free (specs);
}
