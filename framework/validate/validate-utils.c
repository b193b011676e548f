/* Helpers on structures and on files of structure lines. */
#include "validate-private.h"

#include <string.h>

/* Reads typed fields out of structures, parses text with one structure per logical line into a
   list, and fills "$(name)" variables into structure fields. The parsing path runs from file to
   text to list, with failures carried in a GError. Expansion walks the fields and hands each value
   to a recursive pair of helpers that go down through lists and arrays to the strings inside.
   Returned vectors and lists belong to the caller. */
gchar **
crv_validate_utils_get_strv (const CrvStructure *structure, const gchar *fieldname)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL, NULL);
  const GValue *value = crv_structure_get_value (structure, fieldname);
  if (value == NULL)
    return NULL;
  /* A single string becomes a vector of one, so callers can treat "a" and a list holding "a"
     alike. */
  if (G_VALUE_HOLDS_STRING (value)) {
    gchar **words = g_new0 (gchar *, 2);
    words[0] = g_value_dup_string (value);
    return words;
  }
  gboolean is_list = CRV_VALUE_HOLDS_LIST (value);
  if (!is_list && !CRV_VALUE_HOLDS_ARRAY (value))
    return NULL;
  guint size = is_list ? crv_value_list_get_size (value) : crv_value_array_get_size (value);
  /* The extra zeroed slot ends the vector for g_strfreev. An empty list therefore gives an empty
     vector, not the NULL that stands for a missing field or another type. */
  gchar **words = g_new0 (gchar *, size + 1);
  for (guint i = 0; i < size; i++) {
    const GValue *item = is_list ? crv_value_list_get_value (value, i) : crv_value_array_get_value (value, i);
    words[i] = G_VALUE_HOLDS_STRING (item) ? g_value_dup_string (item) : crv_value_serialize (item);
  }
  return words;
}

/* The type of the field decides the unit: a double or int 2 is two seconds, while a 64-bit 2 is
   two nanoseconds. Strings go through the time parser. On FALSE the caller's time is left as it
   was. */
gboolean
crv_validate_utils_get_clocktime (const CrvStructure *structure, const gchar *fieldname, CrvClockTime *time)
{
  g_return_val_if_fail (structure != NULL && fieldname != NULL && time != NULL, FALSE);
  const GValue *value = crv_structure_get_value (structure, fieldname);
  if (value == NULL)
    return FALSE;
  if (G_VALUE_HOLDS_STRING (value))
    return _crv_validate_parse_time_text (g_value_get_string (value), time);
  if (G_VALUE_HOLDS_DOUBLE (value)) {
    /* Adding 0.5 before the cast rounds to the nearest nanosecond, since the cast alone would cut
       the fraction off. */
    gdouble seconds = g_value_get_double (value);
    if (seconds < 0)
      return FALSE;
    *time = (CrvClockTime) (seconds * CRV_SECOND + 0.5);
    return TRUE;
  }
  /* Integers: nanoseconds, unless a plain int that reads as seconds. */
  if (G_VALUE_HOLDS_INT (value)) {
    /* The cast binds to seconds before the multiplication, so the product is worked out in clock
       time width and not in gint. */
    gint seconds = g_value_get_int (value);
    if (seconds < 0)
      return FALSE;
    *time = (CrvClockTime) seconds * CRV_SECOND;
    return TRUE;
  }
  if (G_VALUE_HOLDS_UINT64 (value)) {
    *time = g_value_get_uint64 (value);
    return TRUE;
  }
  if (G_VALUE_HOLDS_INT64 (value) && g_value_get_int64 (value) >= 0) {
    *time = (CrvClockTime) g_value_get_int64 (value);
    return TRUE;
  }
  return FALSE;
}

/* An empty or NULL text gives NULL without an error, as an empty list is NULL too. Callers have to
   look at error to tell that from a failure. */
GList *
crv_validate_utils_structs_parse_from_text (const gchar *text, GError **error)
{
  GList *structures = NULL;
  gchar **lines = g_strsplit (text ? text : "", "\n", -1);
  GString *current = g_string_new (NULL);
  guint first_line = 0;
  for (guint i = 0; lines[i]; i++) {
    gchar *line = g_strstrip (lines[i]);
    /* Blank and "#" lines are skipped only between structures. Once a line has been continued, the
       next one belongs to it whatever it holds, and a blank one ends it. */
    if (current->len == 0 && (*line == '\0' || *line == '#'))
      continue;
    if (current->len == 0)
      first_line = i + 1;
    gsize length = strlen (line);
    gboolean goes_on = length > 0 && line[length - 1] == '\\';
    if (goes_on)
      line[length - 1] = '\0';
    g_string_append (current, line);
    /* The backslash gives way to a space, so "play, \" followed by "rate=2.0;" is read as one
       text, "play,  rate=2.0". A backslash on the very last line has nothing to join and the text
       is parsed as it stands. */
    if (goes_on && lines[i + 1]) {
      g_string_append_c (current, ' ');
      continue;
    }
    /* A closing ";" is allowed. */
    while (current->len && (current->str[current->len - 1] == ';' || g_ascii_isspace (current->str[current->len - 1])))
      g_string_truncate (current, current->len - 1);
    CrvStructure *structure = crv_structure_from_string (current->str, NULL);
    if (structure == NULL) {
      /* The message quotes the gathered text, so it has to be made before that string is freed
         below. The structures already read are dropped: the result is the whole list or nothing. */
      g_set_error (error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "line %u: could not read \"%s\" as a structure",
          first_line, current->str);
      g_list_free_full (structures, (GDestroyNotify) crv_structure_free);
      g_string_free (current, TRUE);
      g_strfreev (lines);
      return NULL;
    }
    /* Prepending and reversing once at the end keeps the text's order without walking the list for
       each structure. */
    structures = g_list_prepend (structures, structure);
    g_string_truncate (current, 0);
  }
  g_string_free (current, TRUE);
  g_strfreev (lines);
  return g_list_reverse (structures);
}

GList *
crv_validate_utils_structs_parse_from_filename (const gchar *path, GError **error, gpointer reserved)
{
  (void) reserved;
  gchar *contents = NULL;
  GError *local = NULL;
  if (!g_file_get_contents (path, &contents, NULL, &local)) {
    g_propagate_error (error, local);
    return NULL;
  }
  /* The local error is what tells failure from an empty file, and it works even when the caller
     passes no error. */
  GList *structures = crv_validate_utils_structs_parse_from_text (contents, &local);
  g_free (contents);
  if (local) {
    g_propagate_prefixed_error (error, local, "%s: ", path);
    return NULL;
  }
  return structures;
}

void
crv_validate_utils_structs_free (GList *structures)
{
  g_list_free_full (structures, (GDestroyNotify) crv_structure_free);
}

/* One pass: replaced texts are not looked at again. */
static gchar *
expand_text (const gchar *text, const CrvStructure *variables, const gchar *origin)
{
  GString *out = g_string_new (NULL);
  const gchar *p = text;
  const gchar *start;
  while ((start = strstr (p, "$(")) != NULL) {
    const gchar *end = strchr (start + 2, ')');
    /* A "$(" without a closing bracket is no variable; the rest of the text, from p on, is copied
       unchanged after the loop. */
    if (end == NULL)
      break;
    g_string_append_len (out, p, start - p);
    /* The 2 stands for "$(": in "x$(dir)/y" start is at 1 and end at 6, so the name has 6 - 1 - 2
       = 3 characters, and reading goes on at 7. */
    gchar *name = g_strndup (start + 2, end - start - 2);
    const GValue *value = variables ? crv_structure_get_value (variables, name) : NULL;
    if (value == NULL)
      crv_validate_abort ("Unknown variable \"%s\" in %s", name, origin);
    /* An unknown name has ended the process by now, so value is set. Values other than strings go
       in as their serialized text. */
    gchar *replacement = G_VALUE_HOLDS_STRING (value) ? g_value_dup_string (value) : crv_value_serialize (value);
    g_string_append (out, replacement);
    g_free (replacement);
    g_free (name);
    p = end + 1;
  }
  g_string_append (out, p);
  return g_string_free (out, FALSE);
}

/* Declared ahead because items and values call each other, which is how lists within lists are
   reached. */
static void expand_value (GValue *value, const CrvStructure *variables, const gchar *origin);

static void
expand_items (GValue *value, const CrvStructure *variables, const gchar *origin)
{
  gboolean is_list = CRV_VALUE_HOLDS_LIST (value);
  guint size = is_list ? crv_value_list_get_size (value) : crv_value_array_get_size (value);
  GValue rebuilt = G_VALUE_INIT;
  /* Starting from the type of the original keeps a list a list and an array an array. */
  g_value_init (&rebuilt, G_VALUE_TYPE (value));
  for (guint i = 0; i < size; i++) {
    GValue item = G_VALUE_INIT;
    g_value_init (&item, G_VALUE_TYPE (is_list ? crv_value_list_get_value (value, i)
        : crv_value_array_get_value (value, i)));
    g_value_copy (is_list ? crv_value_list_get_value (value, i) : crv_value_array_get_value (value, i), &item);
    expand_value (&item, variables, origin);
    if (is_list)
      crv_value_list_append_and_take_value (&rebuilt, &item);
    else
      crv_value_array_append_and_take_value (&rebuilt, &item);
  }
  /* The old content is released first, then rebuilt is moved in by plain assignment. From there
     value owns it, so rebuilt must not be unset. */
  g_value_unset (value);
  *value = rebuilt;
}

static void
expand_value (GValue *value, const CrvStructure *variables, const gchar *origin)
{
  if (G_VALUE_HOLDS_STRING (value) && g_value_get_string (value) && strstr (g_value_get_string (value), "$(")) {
    /* The new text is complete before g_value_take_string releases the old string it was read
       from. */
    gchar *text = expand_text (g_value_get_string (value), variables, origin);
    g_value_take_string (value, text);
  } else if (CRV_VALUE_HOLDS_LIST (value) || CRV_VALUE_HOLDS_ARRAY (value)) {
    expand_items (value, variables, origin);
  }
}

void
crv_validate_utils_expand_variables (CrvStructure *structure, const CrvStructure *variables, const gchar *origin)
{
  g_return_if_fail (structure != NULL);
  gint n = crv_structure_n_fields (structure);
  for (gint i = 0; i < n; i++) {
    const gchar *field = crv_structure_nth_field_name (structure, (guint) i);
    GValue value = G_VALUE_INIT;
    const GValue *current = crv_structure_get_value (structure, field);
    /* The field is read through a const pointer, so a copy is expanded and then handed back under
       the same name. The loop counts on that replacement leaving the number and order of fields
       alone. */
    g_value_init (&value, G_VALUE_TYPE (current));
    g_value_copy (current, &value);
    expand_value (&value, variables, origin);
    crv_structure_take_value (structure, field, &value);
  }
}
