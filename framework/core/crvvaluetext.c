/* Text forms of values, shared by structures and caps:
 *   field=(int)320   field=(fraction)30/1   field=(string)"a b"
 *   field=(int)[ 1, 10 ]   field=(int){ 1, 2 }   field=(int)< 1, 2 >
 *   field=(CrvCaps)"video/x-raw"   field=(CrvStructure)"s, a=(int)1;" */
#include "crv-private.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

/* Guards `tables`. A static GMutex needs no init call. The array is made by the first
   registration, so each reader below also tests `tables` for NULL and finds nothing until then. */
static GMutex tables_lock;
static GArray *tables; /* CrvValueTable, in the order registered */

/* Adds one type's name and its serialize and deserialize callbacks to the set that reading and
   writing fall back on. The struct is copied into the array, but the name it points to is not, so
   that string must stay valid afterwards. A zero type is refused because the lookups below use 0
   to mean "not found". */
void
crv_value_register (const CrvValueTable *table)
{
  g_return_if_fail (table != NULL && table->type != 0);
  g_mutex_lock (&tables_lock);
  if (!tables)
    tables = g_array_new (FALSE, TRUE, sizeof (CrvValueTable));
  g_array_append_vals (tables, table, 1);
  g_mutex_unlock (&tables_lock);
}

/* The registered table of a type or of its nearest registered ancestor. */
const CrvValueTable *
_crv_value_table_find (GType type)
{
  const CrvValueTable *found = NULL;
  g_mutex_lock (&tables_lock);
  for (guint i = 0; tables && i < tables->len && !found; i++)
    if (g_type_is_a (type, g_array_index (tables, CrvValueTable, i).type))
      found = &g_array_index (tables, CrvValueTable, i);
  g_mutex_unlock (&tables_lock);
  return found;
}

/* Maps a registered name to its type, or 0 when no table has it. The loop stops at the first hit,
   so of two tables with the same name the one registered earlier wins. Tables without a name are
   passed over. */
static GType
table_type_named (const gchar *name)
{
  GType type = G_TYPE_INVALID;
  g_mutex_lock (&tables_lock);
  for (guint i = 0; tables && i < tables->len && !type; i++) {
    const CrvValueTable *table = &g_array_index (tables, CrvValueTable, i);
    if (table->name && strcmp (table->name, name) == 0)
      type = table->type;
  }
  g_mutex_unlock (&tables_lock);
  return type;
}

/* Resolves the built-in short names. The basic names, "fraction", "bitmask" and "structure" must
   match in case, while "caps", "CrvCaps" and "CrvStructure" may be written in either case. Several
   names may lead to one type, and crv_value_type_to_text picks the one that is written back. */
static GType
alias_type (const gchar *name)
{
  static const struct { const gchar *name; GType type; } basics[] = {
    { "int", G_TYPE_INT }, { "i", G_TYPE_INT }, { "uint", G_TYPE_UINT }, { "u", G_TYPE_UINT },
    { "int64", G_TYPE_INT64 }, { "uint64", G_TYPE_UINT64 }, { "long", G_TYPE_LONG },
    { "ulong", G_TYPE_ULONG }, { "char", G_TYPE_CHAR }, { "uchar", G_TYPE_UCHAR },
    { "float", G_TYPE_FLOAT }, { "f", G_TYPE_FLOAT }, { "double", G_TYPE_DOUBLE },
    { "d", G_TYPE_DOUBLE }, { "boolean", G_TYPE_BOOLEAN }, { "bool", G_TYPE_BOOLEAN },
    { "b", G_TYPE_BOOLEAN }, { "string", G_TYPE_STRING }, { "str", G_TYPE_STRING },
    { "s", G_TYPE_STRING },
  };
  for (guint i = 0; i < G_N_ELEMENTS (basics); i++)
    if (strcmp (basics[i].name, name) == 0)
      return basics[i].type;
  if (strcmp (name, "fraction") == 0)
    return CRV_TYPE_FRACTION;
  if (strcmp (name, "bitmask") == 0)
    return CRV_TYPE_BITMASK;
  if (g_ascii_strcasecmp (name, "caps") == 0 || g_ascii_strcasecmp (name, "CrvCaps") == 0)
    return CRV_TYPE_CAPS;
  if (strcmp (name, "structure") == 0 || g_ascii_strcasecmp (name, "CrvStructure") == 0)
    return CRV_TYPE_STRUCTURE;
  return G_TYPE_INVALID;
}

/* Looks in three places in turn: the built-in aliases, the registered tables, then GLib's own type
   names. A registered table therefore cannot take over a name such as "int". An unknown name gives
   0, which parse_value_nested treats as a parse failure. */
GType
crv_value_type_from_text (const gchar *name)
{
  g_return_val_if_fail (name != NULL, G_TYPE_INVALID);
  GType type = alias_type (name);
  if (!type)
    type = table_type_named (name);
  return type ? type : g_type_from_name (name);
}

/* Gives the name that stands in parentheses before a value. It has to be one that
   crv_value_type_from_text maps back to the same type, so a change to a name here needs a matching
   entry in alias_type. */
const gchar *
crv_value_type_to_text (GType type)
{
  switch (type) {
    case G_TYPE_INT: return "int";
    case G_TYPE_UINT: return "uint";
    case G_TYPE_INT64: return "int64";
    case G_TYPE_UINT64: return "uint64";
    case G_TYPE_LONG: return "long";
    case G_TYPE_ULONG: return "ulong";
    case G_TYPE_CHAR: return "char";
    case G_TYPE_UCHAR: return "uchar";
    case G_TYPE_FLOAT: return "float";
    case G_TYPE_DOUBLE: return "double";
    case G_TYPE_BOOLEAN: return "boolean";
    case G_TYPE_STRING: return "string";
    default: break;
  }
  if (type == CRV_TYPE_FRACTION)
    return "fraction";
  if (type == CRV_TYPE_BITMASK)
    return "bitmask";
  const CrvValueTable *table = _crv_value_table_find (type);
  /* The lookup also accepts a table of an ancestor type. Its name is used only on an exact match,
     since otherwise a derived type would be written under its parent's name and read back as the
     parent. Such types fall through to their GLib name. */
  if (table && table->name && table->type == type)
    return table->name;
  return g_type_name (type);
}

/* ---- writing -------------------------------------------------------- */

static gboolean
is_plain_word (const gchar *text)
{
  /* Words the reader would take for something else: guess_scalar turns the first six into
     booleans, and read_scalar turns NULL into a null string. With quotes they stay strings. A new
     special word in the reader must be added here too. */
  static const gchar *const word_values[] = { "true", "false", "yes", "no", "t", "f", "NULL" };
  if (!g_ascii_isalpha (text[0]))
    return FALSE;
  for (const gchar *p = text; *p; p++)
    if (!g_ascii_isalnum (*p) && !strchr ("_-/:.", *p))
      return FALSE;
  for (guint i = 0; i < G_N_ELEMENTS (word_values); i++)
    if (g_ascii_strcasecmp (text, word_values[i]) == 0)
      return FALSE;
  return TRUE;
}

/* Writes text so that parse_quoted gives back the same bytes. Quotes, backslashes, newlines, tabs
   and carriage returns become two-character escapes, and other bytes pass unchanged. An escape
   added here needs its counterpart in parse_quoted. */
void
_crv_text_append_quoted (GString *out, const gchar *text)
{
  g_string_append_c (out, '"');
  for (const gchar *p = text; *p; p++) {
    switch (*p) {
      case '"': g_string_append (out, "\\\""); break;
      case '\\': g_string_append (out, "\\\\"); break;
      case '\n': g_string_append (out, "\\n"); break;
      case '\t': g_string_append (out, "\\t"); break;
      case '\r': g_string_append (out, "\\r"); break;
      default: g_string_append_c (out, *p);
    }
  }
  g_string_append_c (out, '"');
}

/* The shortest text that reads back as the same number, with a point so it
 * never reads as an integer. */
static void
append_double (GString *out, gdouble value, gboolean single)
{
  gchar buffer[G_ASCII_DTOSTR_BUF_SIZE];
  /* Tries more digits until the text reads back equal. For a double, 1/3 fails at 15 digits and
     succeeds at 16 as 0.3333333333333333, while 0.1 succeeds at once. Up to 17 digits are enough
     for a double and 9 for a float. A NaN never compares equal, so it just runs to the last
     precision. */
  for (gint precision = single ? 6 : 15; precision <= (single ? 9 : 17); precision++) {
    gchar format[8];
    g_snprintf (format, sizeof format, "%%.%dg", precision);
    g_ascii_formatd (buffer, sizeof buffer, format, value);
    gdouble back = g_ascii_strtod (buffer, NULL);
    /* A float is compared after narrowing both sides. Compared as doubles, 0.1f would not match
       the text 0.1 and would be written with needless digits. */
    if (single ? (gfloat) back == (gfloat) value : back == value)
      break;
  }
  g_string_append (out, buffer);
  /* Whole numbers get a point, so 30 becomes 30.0 and guess_scalar will not make it an int. An
     exponent already marks a floating number, and the "n" in the set keeps inf and nan from
     getting the suffix. */
  if (!strpbrk (buffer, ".eEn"))
    g_string_append (out, ".0");
}

/* Returns the type all items share, or 0 for an empty or mixed list. _crv_text_append_value and
   _crv_text_append_typed_value both ask this, so a list gets either one type in front or a type on
   each item, and the two callers cannot disagree. */
static GType
common_item_type (const GValue *list)
{
  GArray *items = list->data[0].v_pointer;
  if (items->len == 0)
    return G_TYPE_INVALID;
  GType type = G_VALUE_TYPE (&g_array_index (items, GValue, 0));
  for (guint i = 1; i < items->len; i++)
    if (G_VALUE_TYPE (&g_array_index (items, GValue, i)) != type)
      return G_TYPE_INVALID;
  return type;
}

/* Items of one type are written bare (their type stands before the list);
 * mixed items each carry their own type. */
static void
append_list (GString *out, const GValue *list, gboolean typed_items)
{
  /* List, array and unique list values all keep a GArray of GValue in their first data slot.
     parse_list fills the same slot when reading. */
  GArray *items = list->data[0].v_pointer;
  GType type = G_VALUE_TYPE (list);
  const gchar *open = type == CRV_TYPE_ARRAY ? "< " : "{ ";
  const gchar *close = type == CRV_TYPE_ARRAY ? " >" : " }";
  /* An empty list is written as {} or <> without inner blanks, and parse_list accepts that as well
     as the spaced form. */
  g_string_append (out, items->len ? open : (type == CRV_TYPE_ARRAY ? "<" : "{"));
  for (guint i = 0; i < items->len; i++) {
    if (i)
      g_string_append (out, ", ");
    const GValue *item = &g_array_index (items, GValue, i);
    /* An item whose type has no text form is written as NULL, so the list keeps its length and the
       positions of the other items. */
    if (typed_items)
      _crv_text_append_typed_value (out, item);
    else if (!_crv_text_append_value (out, item))
      g_string_append (out, "NULL");
  }
  g_string_append (out, items->len ? close : (type == CRV_TYPE_ARRAY ? ">" : "}"));
}

/* Writes a flags value as nicks joined by "+", the form that read_flags splits again. Zero is
   written as the nick of a zero entry if the class has one, otherwise as 0. */
static void
append_flags (GString *out, GType type, guint flags)
{
  GFlagsClass *klass = g_type_class_ref (type);
  GFlagsValue *exact = g_flags_get_first_value (klass, flags);
  if (flags == 0 || (exact && exact->value == flags)) {
    if (exact && exact->value == flags)
      g_string_append (out, exact->value_nick);
    else
      g_string_append (out, "0");
  } else {
    guint rest = flags;
    gboolean first = TRUE;
    for (guint i = 0; i < klass->n_values && rest; i++) {
      GFlagsValue *entry = &klass->values[i];
      /* Takes an entry only when all its bits are still left, then removes them, so no bit is
         written twice. With entries a=1, b=2 and c=4, the value 5 gives a+c. Zero entries are
         skipped because they would match whatever is left. */
      if (entry->value && (rest & entry->value) == entry->value) {
        if (!first)
          g_string_append_c (out, '+');
        g_string_append (out, entry->value_nick);
        rest &= ~entry->value;
        first = FALSE;
      }
    }
    /* Bits that no entry covers are kept as one hex number at the end. With the same entries, 9
       gives a+0x8, and read_flags accepts the number as a part of its own. */
    if (rest) {
      if (!first)
        g_string_append_c (out, '+');
      g_string_append_printf (out, "0x%x", rest);
    }
  }
  g_type_class_unref (klass);
}

/* Writes a value without its type. Basic types, enums and flags are handled by their fundamental
   type, so derived enum and flags types need no case of their own; the rest are compared by exact
   type. It returns FALSE, with nothing appended, when the type has no text form, and callers then
   choose between NULL and giving up. */
gboolean
_crv_text_append_value (GString *out, const GValue *value)
{
  GType type = G_VALUE_TYPE (value);
  switch (G_TYPE_FUNDAMENTAL (type)) {
    case G_TYPE_INT: g_string_append_printf (out, "%d", g_value_get_int (value)); return TRUE;
    case G_TYPE_UINT: g_string_append_printf (out, "%u", g_value_get_uint (value)); return TRUE;
    case G_TYPE_LONG: g_string_append_printf (out, "%ld", g_value_get_long (value)); return TRUE;
    case G_TYPE_ULONG: g_string_append_printf (out, "%lu", g_value_get_ulong (value)); return TRUE;
    case G_TYPE_INT64: g_string_append_printf (out, "%" G_GINT64_FORMAT, g_value_get_int64 (value)); return TRUE;
    case G_TYPE_UINT64: g_string_append_printf (out, "%" G_GUINT64_FORMAT, g_value_get_uint64 (value)); return TRUE;
    case G_TYPE_CHAR: g_string_append_printf (out, "%d", g_value_get_schar (value)); return TRUE;
    case G_TYPE_UCHAR: g_string_append_printf (out, "%u", g_value_get_uchar (value)); return TRUE;
    case G_TYPE_BOOLEAN: g_string_append (out, g_value_get_boolean (value) ? "true" : "false"); return TRUE;
    case G_TYPE_DOUBLE: append_double (out, g_value_get_double (value), FALSE); return TRUE;
    case G_TYPE_FLOAT: append_double (out, g_value_get_float (value), TRUE); return TRUE;
    case G_TYPE_STRING: {
      const gchar *text = g_value_get_string (value);
      if (text == NULL)
        g_string_append (out, "NULL");
      else if (is_plain_word (text))
        g_string_append (out, text);
      else
        _crv_text_append_quoted (out, text);
      return TRUE;
    }
    case G_TYPE_ENUM: {
      GEnumClass *klass = g_type_class_ref (type);
      GEnumValue *entry = g_enum_get_value (klass, g_value_get_enum (value));
      if (entry)
        g_string_append (out, entry->value_nick);
      else
        g_string_append_printf (out, "%d", g_value_get_enum (value));
      g_type_class_unref (klass);
      return TRUE;
    }
    case G_TYPE_FLAGS:
      append_flags (out, type, g_value_get_flags (value));
      return TRUE;
    default:
      break;
  }

  if (type == CRV_TYPE_FRACTION) {
    g_string_append_printf (out, "%d/%d", crv_value_get_fraction_numerator (value),
        crv_value_get_fraction_denominator (value));
  } else if (type == CRV_TYPE_BITMASK) {
    g_string_append_printf (out, "0x%" G_GINT64_MODIFIER "x", crv_value_get_bitmask (value));
  } else if (type == CRV_TYPE_INT_RANGE || type == CRV_TYPE_INT64_RANGE) {
    gboolean is64 = type == CRV_TYPE_INT64_RANGE;
    gint64 min = is64 ? crv_value_get_int64_range_min (value) : crv_value_get_int_range_min (value);
    gint64 max = is64 ? crv_value_get_int64_range_max (value) : crv_value_get_int_range_max (value);
    gint64 step = is64 ? crv_value_get_int64_range_step (value) : crv_value_get_int_range_step (value);
    g_string_append_printf (out, "[ %" G_GINT64_FORMAT ", %" G_GINT64_FORMAT, min, max);
    /* A step of 1 is what parse_range assumes when the third number is absent, so it is left out:
       1 to 10 gives [ 1, 10 ], while 0 to 100 by 10 gives [ 0, 100, 10 ]. */
    if (step != 1)
      g_string_append_printf (out, ", %" G_GINT64_FORMAT, step);
    g_string_append (out, " ]");
  } else if (type == CRV_TYPE_DOUBLE_RANGE) {
    g_string_append (out, "[ ");
    append_double (out, crv_value_get_double_range_min (value), FALSE);
    g_string_append (out, ", ");
    append_double (out, crv_value_get_double_range_max (value), FALSE);
    g_string_append (out, " ]");
  } else if (type == CRV_TYPE_FRACTION_RANGE) {
    const GValue *min = crv_value_get_fraction_range_min (value);
    const GValue *max = crv_value_get_fraction_range_max (value);
    g_string_append_printf (out, "[ %d/%d, %d/%d ]", crv_value_get_fraction_numerator (min),
        crv_value_get_fraction_denominator (min), crv_value_get_fraction_numerator (max),
        crv_value_get_fraction_denominator (max));
  } else if (type == CRV_TYPE_UNIQUE_LIST) {
    /* Items of a unique list carry their own types even when they are all alike. The type in front
       of the list names the container, and parse_value_nested then passes no item type on to
       parse_list. */
    append_list (out, value, TRUE);
  } else if (type == CRV_TYPE_LIST || type == CRV_TYPE_ARRAY) {
    append_list (out, value, common_item_type (value) == G_TYPE_INVALID);
  } else if (type == CRV_TYPE_CAPS) {
    const CrvCaps *caps = g_value_get_boxed (value);
    if (caps == NULL) {
      g_string_append (out, "NULL");
    } else {
      /* The caps text may itself hold commas, brackets and quotes. Quoting it as a whole makes it
         one value to the outer parser, and each further level of nesting escapes the inner quotes
         once more. */
      gchar *text = crv_caps_to_string (caps);
      _crv_text_append_quoted (out, text);
      g_free (text);
    }
  } else if (type == CRV_TYPE_STRUCTURE) {
    const CrvStructure *structure = g_value_get_boxed (value);
    if (structure == NULL) {
      g_string_append (out, "NULL");
    } else {
      gchar *text = crv_structure_to_string (structure);
      gchar *closed = g_strconcat (text, ";", NULL);
      _crv_text_append_quoted (out, closed);
      g_free (closed);
      g_free (text);
    }
  } else if (type == CRV_TYPE_CAPS_FEATURES) {
    const CrvCapsFeatures *features = g_value_get_boxed (value);
    if (features == NULL) {
      g_string_append (out, "NULL");
    } else {
      gchar *text = crv_caps_features_to_string (features);
      _crv_text_append_quoted (out, text);
      g_free (text);
    }
  } else {
    const CrvValueTable *table = _crv_value_table_find (type);
    gchar *text = table && table->serialize ? table->serialize (value) : NULL;
    if (!text)
      return FALSE;
    /* A serializer's text goes bare if it is a plain word, or if it starts with a digit and has no
       blank, comma, semicolon, quote or backslash. Otherwise it is quoted, so that it comes back
       to the deserializer in one piece. */
    if (is_plain_word (text) || (g_ascii_isdigit (text[0]) && !strpbrk (text, " ,;\"\\")))
      g_string_append (out, text);
    else
      _crv_text_append_quoted (out, text);
    g_free (text);
  }
  return TRUE;
}

/* Gives the type written before a range, which is that of its ends, and 0 for types that are not
   ranges, so callers also use it as a test. It is the inverse of range_type_for, and a new range
   type must be added to both. */
static GType
range_item_type (GType range_type)
{
  if (range_type == CRV_TYPE_INT_RANGE)
    return G_TYPE_INT;
  if (range_type == CRV_TYPE_INT64_RANGE)
    return G_TYPE_INT64;
  if (range_type == CRV_TYPE_DOUBLE_RANGE)
    return G_TYPE_DOUBLE;
  if (range_type == CRV_TYPE_FRACTION_RANGE)
    return CRV_TYPE_FRACTION;
  return G_TYPE_INVALID;
}

/* Writes the type in parentheses, then the value. A range shows the type of its ends, as in (int)[
   1, 10 ], and a list or array the type its items share. The brackets tell the reader which
   container is meant. For an empty or mixed list no type is written in front. */
void
_crv_text_append_typed_value (GString *out, const GValue *value)
{
  GType type = G_VALUE_TYPE (value);
  GType shown = type;
  if (range_item_type (type))
    shown = range_item_type (type);
  else if (type == CRV_TYPE_LIST || type == CRV_TYPE_ARRAY)
    shown = common_item_type (value);

  if (shown != G_TYPE_INVALID)
    g_string_append_printf (out, "(%s)", crv_value_type_to_text (shown));
  if (!_crv_text_append_value (out, value))
    g_string_append (out, "NULL");
}

/* Returns a new string that the caller frees, or NULL when the type has no text form. The type is
   not part of the text, so crv_value_deserialize needs a destination already initialised to the
   type to be sure of getting it back. */
gchar *
crv_value_serialize (const GValue *value)
{
  g_return_val_if_fail (G_IS_VALUE (value), NULL);
  GString *out = g_string_new (NULL);
  if (!_crv_text_append_value (out, value)) {
    g_string_free (out, TRUE);
    return NULL;
  }
  return g_string_free (out, FALSE);
}

/* ---- reading -------------------------------------------------------- */

void
_crv_text_skip_space (const gchar **pos)
{
  const gchar *p = *pos;
  for (;;) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
      p++;
    else if (p[0] == '\\' && (p[1] == '\n' || p[1] == '\r'))
      p += (p[1] == '\r' && p[2] == '\n') ? 3 : 2;
    else
      break;
  }
  *pos = p;
}

/* Returns a new string and moves the position past it, or returns NULL and leaves the position
   alone. The name must start with a letter or underscore. */
gchar *
_crv_text_parse_name (const gchar **pos)
{
  const gchar *p = *pos;
  if (!g_ascii_isalpha (*p) && *p != '_')
    return NULL;
  /* The test for *p must come before strchr, which also finds the terminating zero of its set and
     would let the loop run past the end of the text. */
  while (g_ascii_isalnum (*p) || (*p && strchr ("-_./:+", *p)))
    p++;
  gchar *name = g_strndup (*pos, p - *pos);
  *pos = p;
  return name;
}

/* Reads a field name, which unlike the names above may start with a digit. A colon is accepted
   only as part of a pair: a::b is one name, while a:b stops after a. Returns NULL without moving
   when there is nothing to read. */
gchar *
_crv_text_parse_field_name (const gchar **pos)
{
  const gchar *p = *pos;
  for (;;) {
    if (g_ascii_isalnum (*p) || *p == '-' || *p == '_' || *p == '.')
      p++;
    else if (p[0] == ':' && p[1] == ':')
      p += 2;
    else
      break;
  }
  if (p == *pos)
    return NULL;
  gchar *name = g_strndup (*pos, p - *pos);
  *pos = p;
  return name;
}

/* Expects the position on the opening quote and returns the unescaped text as a new string. If the
   closing quote is missing it returns NULL and the position stays where it was. */
static gchar *
parse_quoted (const gchar **pos)
{
  const gchar *p = *pos + 1;
  GString *text = g_string_new (NULL);
  while (*p && *p != '"') {
    if (*p == '\\' && p[1]) {
      p++;
      switch (*p) {
        case 'n': g_string_append_c (text, '\n'); break;
        case 't': g_string_append_c (text, '\t'); break;
        case 'r': g_string_append_c (text, '\r'); break;
        case '"': case '\\': g_string_append_c (text, *p); break;
        /* An unknown escape keeps its backslash, so \d stays two characters. */
        default: g_string_append_c (text, '\\'); g_string_append_c (text, *p);
      }
      p++;
    } else {
      g_string_append_c (text, *p++);
    }
  }
  if (*p != '"') {
    g_string_free (text, TRUE);
    return NULL;
  }
  *pos = p + 1;
  return g_string_free (text, FALSE);
}

/* Reads up to a blank or a character that can end a value in a list, range or structure. NULL
   means there was no word at all, as in the gap between two commas. */
static gchar *
parse_word (const gchar **pos)
{
  const gchar *p = *pos;
  while (*p && !strchr (",;]}> \t\r\n", *p))
    p++;
  if (p == *pos)
    return NULL;
  gchar *word = g_strndup (*pos, p - *pos);
  *pos = p;
  return word;
}

/* Reads a signed number in decimal or in hex after 0x, with an optional sign before either, so
   -0x10 gives -16. The whole text must be used up, and `out` is set only on success. */
static gboolean
read_int64 (const gchar *text, gint64 *out)
{
  gchar *end = NULL;
  errno = 0;
  gint64 v;
  const gchar *digits = text;
  gboolean negative = FALSE;
  if (*digits == '-' || *digits == '+') {
    negative = *digits == '-';
    digits++;
  }
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    guint64 u = g_ascii_strtoull (digits + 2, &end, 16);
    /* Hex digits are read unsigned and then limited to G_MAXINT64, so that the cast and the
       negation cannot overflow. The lowest 64-bit value can therefore be given only in decimal. */
    if (end == digits + 2 || u > (guint64) G_MAXINT64)
      return FALSE;
    v = negative ? -(gint64) u : (gint64) u;
  } else {
    /* The conversion itself would skip leading blanks, so a digit is required right after the
       optional sign. */
    if (!g_ascii_isdigit (*digits))
      return FALSE;
    v = g_ascii_strtoll (text, &end, 10);
  }
  /* errno was cleared on entry because the conversion sets it only on overflow. Without that, an
     older error would make a good number fail. */
  if (errno || *end)
    return FALSE;
  *out = v;
  return TRUE;
}

static gboolean
read_uint64 (const gchar *text, guint64 *out)
{
  gchar *end = NULL;
  errno = 0;
  if (text[0] == '-')
    return FALSE;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    *out = g_ascii_strtoull (text + 2, &end, 16);
  else if (g_ascii_isdigit (text[0]))
    *out = g_ascii_strtoull (text, &end, 10);
  else
    return FALSE;
  return errno == 0 && end && *end == '\0';
}

static gboolean
read_double (const gchar *text, gdouble *out)
{
  gchar *end = NULL;
  if (!*text)
    return FALSE;
  errno = 0;
  *out = g_ascii_strtod (text, &end);
  return errno == 0 && *end == '\0';
}

static gboolean
read_boolean (const gchar *text, gboolean *out)
{
  static const gchar *const yes[] = { "true", "yes", "t", "1" };
  /* One loop index serves both arrays, so they must keep the same length. */
  static const gchar *const no[] = { "false", "no", "f", "0" };
  for (guint i = 0; i < G_N_ELEMENTS (yes); i++) {
    if (g_ascii_strcasecmp (text, yes[i]) == 0) {
      *out = TRUE;
      return TRUE;
    }
    if (g_ascii_strcasecmp (text, no[i]) == 0) {
      *out = FALSE;
      return TRUE;
    }
  }
  return FALSE;
}

/* Reads n/d, or a lone integer as n/1, so 30 gives 30/1. Both halves are read as 64-bit numbers
   and then checked against the int range, and a zero denominator is refused. The outputs are set
   only on success. */
static gboolean
read_fraction (const gchar *text, gint *numerator, gint *denominator)
{
  gint64 n, d = 1;
  const gchar *slash = strchr (text, '/');
  if (slash) {
    /* The numerator is copied out because read_int64 demands that its text end after the number. */
    gchar *head = g_strndup (text, slash - text);
    gboolean ok = read_int64 (head, &n) && read_int64 (slash + 1, &d);
    g_free (head);
    if (!ok)
      return FALSE;
  } else if (!read_int64 (text, &n)) {
    return FALSE;
  }
  if (d == 0 || n < G_MININT || n > G_MAXINT || d < G_MININT || d > G_MAXINT)
    return FALSE;
  *numerator = (gint) n;
  *denominator = (gint) d;
  return TRUE;
}

/* Tries the full value name first, then the nick, and only then a number. */
static gboolean
read_enum (GType type, const gchar *text, gint *out)
{
  GEnumClass *klass = g_type_class_ref (type);
  GEnumValue *entry = g_enum_get_value_by_name (klass, text);
  if (!entry)
    entry = g_enum_get_value_by_nick (klass, text);
  gint64 number;
  gboolean ok = TRUE;
  if (entry)
    *out = entry->value;
  else if (read_int64 (text, &number) && g_enum_get_value (klass, (gint) number))
    *out = (gint) number;
  else
    ok = FALSE;
  g_type_class_unref (klass);
  return ok;
}

/* Splits at "+" or "|" and ORs the parts, each a name, a nick or an unsigned number; blanks around
   a part are dropped. Empty text has no parts and gives 0, but an empty part, as in "a+", fails
   the whole text. `out` is then left as it was. */
static gboolean
read_flags (GType type, const gchar *text, guint *out)
{
  GFlagsClass *klass = g_type_class_ref (type);
  gchar **parts = g_strsplit_set (text, "+|", -1);
  guint flags = 0;
  gboolean ok = TRUE;
  for (gchar **part = parts; *part && ok; part++) {
    gchar *word = g_strstrip (*part);
    GFlagsValue *entry = g_flags_get_value_by_name (klass, word);
    if (!entry)
      entry = g_flags_get_value_by_nick (klass, word);
    guint64 number;
    if (entry)
      flags |= entry->value;
    else if (read_uint64 (word, &number) && number <= G_MAXUINT)
      flags |= (guint) number;
    else
      ok = FALSE;
  }
  g_strfreev (parts);
  g_type_class_unref (klass);
  if (ok)
    *out = flags;
  return ok;
}

/* Reads a text that stands for one value of the given scalar type. */
static gboolean
read_scalar (const gchar *text, GType type, GValue *value)
{
  gint64 i64;
  guint64 u64;
  gdouble d;
  gboolean b;
  gint n, den;
  /* The value is initialised before the text is looked at, so each failure has to go through
     `fail`, which unsets it. Callers such as guess_scalar rely on that to try another type on the
     same GValue. */
  g_value_init (value, type);
  switch (G_TYPE_FUNDAMENTAL (type)) {
    case G_TYPE_INT:
      if (!read_int64 (text, &i64) || i64 < G_MININT || i64 > G_MAXINT)
        goto fail;
      g_value_set_int (value, (gint) i64);
      return TRUE;
    case G_TYPE_UINT:
      if (!read_uint64 (text, &u64) || u64 > G_MAXUINT)
        goto fail;
      g_value_set_uint (value, (guint) u64);
      return TRUE;
    case G_TYPE_LONG:
      if (!read_int64 (text, &i64))
        goto fail;
      g_value_set_long (value, (glong) i64);
      return TRUE;
    case G_TYPE_ULONG:
      if (!read_uint64 (text, &u64))
        goto fail;
      g_value_set_ulong (value, (gulong) u64);
      return TRUE;
    case G_TYPE_INT64:
      if (!read_int64 (text, &i64))
        goto fail;
      g_value_set_int64 (value, i64);
      return TRUE;
    case G_TYPE_UINT64:
      if (!read_uint64 (text, &u64))
        goto fail;
      g_value_set_uint64 (value, u64);
      return TRUE;
    case G_TYPE_CHAR:
      if (!read_int64 (text, &i64) || i64 < G_MININT8 || i64 > G_MAXINT8)
        goto fail;
      g_value_set_schar (value, (gint8) i64);
      return TRUE;
    case G_TYPE_UCHAR:
      if (!read_uint64 (text, &u64) || u64 > G_MAXUINT8)
        goto fail;
      g_value_set_uchar (value, (guchar) u64);
      return TRUE;
    case G_TYPE_DOUBLE:
      if (!read_double (text, &d))
        goto fail;
      g_value_set_double (value, d);
      return TRUE;
    case G_TYPE_FLOAT:
      if (!read_double (text, &d))
        goto fail;
      g_value_set_float (value, (gfloat) d);
      return TRUE;
    case G_TYPE_BOOLEAN:
      if (!read_boolean (text, &b))
        goto fail;
      g_value_set_boolean (value, b);
      return TRUE;
    case G_TYPE_STRING:
      /* The text NULL stands for a null string here. parse_value_nested does not send quoted
         strings this way, so "NULL" in quotes remains a four-letter string. */
      g_value_set_string (value, strcmp (text, "NULL") == 0 ? NULL : text);
      return TRUE;
    case G_TYPE_ENUM:
      if (!read_enum (type, text, &n))
        goto fail;
      g_value_set_enum (value, n);
      return TRUE;
    case G_TYPE_FLAGS: {
      guint flags;
      if (!read_flags (type, text, &flags))
        goto fail;
      g_value_set_flags (value, flags);
      return TRUE;
    }
    default:
      break;
  }
  if (type == CRV_TYPE_FRACTION) {
    if (!read_fraction (text, &n, &den))
      goto fail;
    crv_value_set_fraction (value, n, den);
    return TRUE;
  }
  if (type == CRV_TYPE_BITMASK) {
    if (!read_uint64 (text, &u64))
      goto fail;
    crv_value_set_bitmask (value, u64);
    return TRUE;
  }
  if (type == CRV_TYPE_CAPS) {
    if (strcmp (text, "NULL") == 0)
      return TRUE;
    CrvCaps *caps = crv_caps_from_string (text);
    if (!caps)
      goto fail;
    g_value_take_boxed (value, caps);
    return TRUE;
  }
  if (type == CRV_TYPE_STRUCTURE) {
    if (strcmp (text, "NULL") == 0)
      return TRUE;
    CrvStructure *structure = crv_structure_from_string (text, NULL);
    if (!structure)
      goto fail;
    g_value_take_boxed (value, structure);
    return TRUE;
  }
  if (type == CRV_TYPE_CAPS_FEATURES) {
    CrvCapsFeatures *features = crv_caps_features_from_string (text);
    if (!features)
      goto fail;
    g_value_take_boxed (value, features);
    return TRUE;
  }
  const CrvValueTable *table = _crv_value_table_find (type);
  if (table && table->deserialize && table->deserialize (value, text))
    return TRUE;
fail:
  g_value_unset (value);
  return FALSE;
}

/* An unquoted word without a type: a number, a fraction, a boolean or,
 * failing all, a string. */
static void
guess_scalar (const gchar *word, GValue *value)
{
  static const gchar *const booleans[] = { "true", "false", "yes", "no", "t", "f" };
  gint64 i64;
  /* Integers go first, since 320 would also read as a double. 320 becomes an int and 5000000000,
     too large for that, an int64. */
  if (read_int64 (word, &i64)) {
    if (i64 >= G_MININT && i64 <= G_MAXINT) {
      g_value_init (value, G_TYPE_INT);
      g_value_set_int (value, (gint) i64);
    } else {
      g_value_init (value, G_TYPE_INT64);
      g_value_set_int64 (value, i64);
    }
    return;
  }
  /* Words such as nan and inf would pass as doubles, so at least one digit is required. A whole
     number beyond 64 bits also ends up here. */
  if (strpbrk (word, "0123456789") && !strchr (word, '/') && read_scalar (word, G_TYPE_DOUBLE, value))
    return;
  /* A slash alone does not make a fraction: 30/1 does, but video/x-raw fails in read_scalar, which
     leaves the value unset, and ends as a string. */
  if (strchr (word, '/') && read_scalar (word, CRV_TYPE_FRACTION, value))
    return;
  for (guint i = 0; i < G_N_ELEMENTS (booleans); i++)
    if (g_ascii_strcasecmp (word, booleans[i]) == 0 && read_scalar (word, G_TYPE_BOOLEAN, value))
      return;
  g_value_init (value, G_TYPE_STRING);
  g_value_set_string (value, word);
}

static GType
range_type_for (GType item)
{
  if (item == G_TYPE_INT)
    return CRV_TYPE_INT_RANGE;
  if (item == G_TYPE_INT64)
    return CRV_TYPE_INT64_RANGE;
  if (item == G_TYPE_DOUBLE)
    return CRV_TYPE_DOUBLE_RANGE;
  if (item == CRV_TYPE_FRACTION)
    return CRV_TYPE_FRACTION_RANGE;
  return G_TYPE_INVALID;
}

/* Reads [ min, max ] or [ min, max, step ] from the opening bracket. The hint is the type of the
   ends, not of the range. On failure the position is unchanged and `value` is left unset. */
static gboolean
parse_range (const gchar **pos, GValue *value, GType hint)
{
  GValue bounds[3] = { G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT };
  const gchar *p = *pos + 1;
  guint count = 0;
  gboolean ok = FALSE;

  while (count < 3) {
    _crv_text_skip_space (&p);
    /* Without a hint the first end is guessed and the others are read as its type. So [ 0.0, 1 ]
       is a double range, while [ 1, 2.5 ] fails because 2.5 is not an int. */
    if (!_crv_text_parse_value (&p, &bounds[count], hint ? hint : (count ? G_VALUE_TYPE (&bounds[0]) : 0)))
      goto done;
    count++;
    _crv_text_skip_space (&p);
    if (*p == ']')
      break;
    if (*p != ',')
      goto done;
    p++;
  }
  if (*p != ']' || count < 2)
    goto done;
  p++;

  GType item = G_VALUE_TYPE (&bounds[0]);
  GType range = range_type_for (item);
  /* An end may bring its own type in parentheses, which overrides the hint, so the types are
     compared again before the typed getters below are used. */
  if (!range || G_VALUE_TYPE (&bounds[1]) != item || (count == 3 && G_VALUE_TYPE (&bounds[2]) != item))
    goto done;
  /* The minimum must be strictly less than the maximum, so [ 5, 5 ] is refused, as is [ 10, 1 ]. */
  if (crv_value_compare (&bounds[0], &bounds[1]) != CRV_VALUE_LESS_THAN)
    goto done;
  g_value_init (value, range);
  if (range == CRV_TYPE_INT_RANGE) {
    gint step = count == 3 ? g_value_get_int (&bounds[2]) : 1;
    if (step <= 0)
      goto unset;
    crv_value_set_int_range_step (value, g_value_get_int (&bounds[0]), g_value_get_int (&bounds[1]), step);
  } else if (range == CRV_TYPE_INT64_RANGE) {
    gint64 step = count == 3 ? g_value_get_int64 (&bounds[2]) : 1;
    if (step <= 0)
      goto unset;
    crv_value_set_int64_range_step (value, g_value_get_int64 (&bounds[0]), g_value_get_int64 (&bounds[1]), step);
  } else if (count == 3) {
    goto unset;
  } else if (range == CRV_TYPE_DOUBLE_RANGE) {
    crv_value_set_double_range (value, g_value_get_double (&bounds[0]), g_value_get_double (&bounds[1]));
  } else {
    crv_value_set_fraction_range (value, &bounds[0], &bounds[1]);
  }
  ok = TRUE;
  *pos = p;
  goto done;
/* From here on `value` has been initialised and must be cleared again; failures before that go
   straight to `done`. Both paths, and success too, release whichever ends were parsed. */
unset:
  g_value_unset (value);
done:
  for (guint i = 0; i < G_N_ELEMENTS (bounds); i++)
    if (G_IS_VALUE (&bounds[i]))
      g_value_unset (&bounds[i]);
  return ok;
}

/* Reads items up to the closing character of the list type. An empty list is fine, and so is a
   comma before the close, as in { 1, 2, }. On failure `value` is unset and the position does not
   move. */
static gboolean
parse_list (const gchar **pos, GValue *value, GType list_type, GType item_hint)
{
  const gchar close = list_type == CRV_TYPE_ARRAY ? '>' : '}';
  const gchar *p = *pos + 1;
  g_value_init (value, list_type);
  for (;;) {
    _crv_text_skip_space (&p);
    if (*p == close)
      break;
    GValue item = G_VALUE_INIT;
    if (!_crv_text_parse_value (&p, &item, item_hint)) {
      g_value_unset (value);
      return FALSE;
    }
    if (list_type == CRV_TYPE_UNIQUE_LIST) {
      /* The item is unset right after the call, whereas the other branch hands it over. */
      crv_value_unique_list_append_value (value, &item);
      g_value_unset (&item);
    } else {
      GArray *items = value->data[0].v_pointer;
      /* The GValue struct is moved into the array as it is, so the list now owns its contents.
         Unsetting `item` here would leave the list with released data. */
      g_array_append_vals (items, &item, 1);
    }
    _crv_text_skip_space (&p);
    if (*p == ',')
      p++;
    else if (*p != close) {
      g_value_unset (value);
      return FALSE;
    }
  }
  *pos = p + 1;
  return TRUE;
}

/* Text between "[" and its matching "]", for caps written in brackets. */
static gchar *
parse_balanced (const gchar **pos)
{
  const gchar *p = *pos;
  gint depth = 0;
  do {
    if (*p == '[')
      depth++;
    else if (*p == ']')
      depth--;
    else if (*p == '\0')
      return NULL;
    p++;
  } while (depth > 0);
  /* `p` now stands after the closing bracket, so the span includes both brackets and two is taken
     off: for [abc] it is 5 and the inner text has 3 characters. */
  gchar *inner = g_strndup (*pos + 1, p - *pos - 2);
  *pos = p;
  return inner;
}

/* Nesting deeper than this is refused rather than risking the stack. */
#define MAX_NESTING 64
/* Depth of calls to _crv_text_parse_value now running on this thread. Being per thread, parses
   running side by side do not add up. */
static __thread guint nesting;

static gboolean parse_value_nested (const gchar **pos, GValue *value, GType hint);

/* Parses one value at the position, which may itself be a list or range that calls back here for
   its items. With a limit of 64, a number inside 63 lists still parses and one inside 64 does not.
   Counting around a single call keeps the depth balanced, whichever way parse_value_nested
   returns. */
gboolean
_crv_text_parse_value (const gchar **pos, GValue *value, GType hint)
{
  if (nesting >= MAX_NESTING)
    return FALSE;
  nesting++;
  gboolean ok = parse_value_nested (pos, value, hint);
  nesting--;
  return ok;
}

/* Reads an optional type in parentheses, then lets the next character choose the form: bracket,
   brace, angle, quote or bare word. A type in the text replaces the caller's hint, which is how a
   mixed list gives each item its own. The position moves only on success. */
static gboolean
parse_value_nested (const gchar **pos, GValue *value, GType hint)
{
  const gchar *p = *pos;
  _crv_text_skip_space (&p);

  if (*p == '(') {
    p++;
    _crv_text_skip_space (&p);
    const gchar *start = p;
    while (g_ascii_isalnum (*p) || *p == '_' || *p == '-' || *p == ':')
      p++;
    gchar *type_name = g_strndup (start, p - start);
    hint = *type_name ? crv_value_type_from_text (type_name) : G_TYPE_INVALID;
    g_free (type_name);
    _crv_text_skip_space (&p);
    /* An empty or unknown type name is an error and is not replaced by a guess. */
    if (!hint || *p != ')')
      return FALSE;
    p++;
    _crv_text_skip_space (&p);
  }

  gboolean ok;
  /* Must be tested before the general "[" case, where the same bracket would be read as a range. */
  if (*p == '[' && hint == CRV_TYPE_CAPS) {
    gchar *inner = parse_balanced (&p);
    ok = inner && read_scalar (inner, CRV_TYPE_CAPS, value);
    g_free (inner);
  } else if (*p == '[') {
    /* The type before a range may be that of its ends or the range type itself; both are reduced
       to the type of the ends, which parse_range expects. */
    ok = parse_range (&p, value, range_item_type (hint) ? range_item_type (hint) : hint);
  } else if (*p == '{' || *p == '<') {
    GType list_type = *p == '<' ? CRV_TYPE_ARRAY : CRV_TYPE_LIST;
    GType item_hint = hint;
    /* A hint naming a container says nothing about the items, so they are read without one. It can
       also choose between list and unique list for "{", but "<" always gives an array. Any other
       hint, as in (int){ 1, 2 }, applies to each item. */
    if (hint == CRV_TYPE_UNIQUE_LIST || hint == CRV_TYPE_LIST || hint == CRV_TYPE_ARRAY) {
      if (hint != CRV_TYPE_ARRAY && *p == '{')
        list_type = hint;
      item_hint = G_TYPE_INVALID;
    }
    ok = parse_list (&p, value, list_type, item_hint);
  } else if (*p == '"') {
    gchar *text = parse_quoted (&p);
    if (!text)
      return FALSE;
    /* Quoted text without a type is a string whatever it contains, so "320" is not turned into a
       number. With another type the unescaped text is read as that type, which is how quoted caps
       and structures come back. */
    if (!hint || hint == G_TYPE_STRING) {
      g_value_init (value, G_TYPE_STRING);
      g_value_take_string (value, text);
      /* The value owns the text now; clearing the pointer makes the g_free below harmless. */
      text = NULL;
      ok = TRUE;
    } else {
      ok = read_scalar (text, hint, value);
    }
    g_free (text);
  } else {
    gchar *word = parse_word (&p);
    if (!word)
      return FALSE;
    if (hint) {
      ok = read_scalar (word, hint, value);
    } else {
      guess_scalar (word, value);
      ok = TRUE;
    }
    g_free (word);
  }
  if (ok)
    *pos = p;
  return ok;
}

/* Reads `src` into `dest`. If `dest` is initialised, the result must be of its type; if it is
   zeroed, the type comes from the text. The result is built in `parsed` first, so on failure
   `dest` keeps its old value. */
gboolean
crv_value_deserialize (GValue *dest, const gchar *src)
{
  g_return_val_if_fail (dest != NULL && src != NULL, FALSE);

  GType type = G_IS_VALUE (dest) ? G_VALUE_TYPE (dest) : G_TYPE_INVALID;
  GValue parsed = G_VALUE_INIT;
  gboolean ok;

  if (type == G_TYPE_STRING && src[0] != '"') {
    /* a bare string is taken as it stands, blanks and all */
    g_value_init (&parsed, G_TYPE_STRING);
    g_value_set_string (&parsed, strcmp (src, "NULL") == 0 ? NULL : src);
    ok = TRUE;
  } else {
    const gchar *p = src;
    GType hint = type;
    /* The parser wants the type of the ends as its hint. The check below still demands a range, so
       a lone 5 for an int range destination is parsed as an int and then refused. */
    if (type == CRV_TYPE_INT_RANGE || type == CRV_TYPE_INT64_RANGE || type == CRV_TYPE_DOUBLE_RANGE
        || type == CRV_TYPE_FRACTION_RANGE)
      hint = range_item_type (type);
    ok = _crv_text_parse_value (&p, &parsed, hint);
    if (ok) {
      _crv_text_skip_space (&p);
      /* The text must hold this one value and nothing but blanks after it, so "5 6" fails. The
         type is checked as well because a type in parentheses overrides the hint: (int)5 does not
         go into a double destination. */
      if (*p != '\0' || (type && !g_type_is_a (G_VALUE_TYPE (&parsed), type))) {
        g_value_unset (&parsed);
        ok = FALSE;
      }
    }
  }
  if (!ok)
    return FALSE;
  /* The old contents are released before the struct is overwritten. `parsed` is moved into `dest`
     and so must not be unset. */
  if (G_IS_VALUE (dest))
    g_value_unset (dest);
  *dest = parsed;
  return TRUE;
}
