/* Start-up of the run-time files and the setting of properties from text. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <stdlib.h>

/* Brings the library up on first need. Once crv_is_initialized reports true, later calls do
   nothing, so entry points may call it freely. */
void
_crv_runtime_ensure_init (void)
{
  if (!crv_is_initialized ())
    crv_init (NULL, NULL);
}

/* Tries the text as a nick, then as a full value name, and last as a number. Value is left unset
   when nothing matches. */
static gboolean
parse_enum (GParamSpec *pspec, const gchar *text, GValue *value)
{
  GEnumClass *klass = g_type_class_ref (pspec->value_type);
  GEnumValue *found = g_enum_get_value_by_nick (klass, text);
  if (found == NULL)
    found = g_enum_get_value_by_name (klass, text);
  if (found == NULL) {
    gchar *end = NULL;
    gint64 number = g_ascii_strtoll (text, &end, 0);
    /* The whole text must be numeric, so "2x" fails, and the number must be a value the enum
       defines. Base 0 also reads "0x10" as 16 and "010" as 8. */
    if (end != text && *end == '\0')
      found = g_enum_get_value (klass, (gint) number);
  }
  if (found)
    g_value_set_enum (value, found->value);
  g_type_class_unref (klass);
  return found != NULL;
}

/* Flags: names or nicks joined by "+" or "|", or a number. */
static gboolean
parse_flags (GParamSpec *pspec, const gchar *text, GValue *value)
{
  gchar *end = NULL;
  guint64 number = g_ascii_strtoull (text, &end, 0);
  if (end != text && *end == '\0') {
    g_value_set_flags (value, (guint) number);
    return TRUE;
  }
  GFlagsClass *klass = g_type_class_ref (pspec->value_type);
  guint flags = 0;
  gboolean ok = TRUE;
  gchar **names = g_strsplit_set (text, "+|", -1);
  /* Stops at the first unknown word, so one bad name rejects the whole text. Spaces around a word
     are dropped, but an empty word, as in "a+", matches nothing and fails. */
  for (gchar **name = names; *name && ok; name++) {
    gchar *word = g_strstrip (*name);
    GFlagsValue *found = g_flags_get_value_by_nick (klass, word);
    if (found == NULL)
      found = g_flags_get_value_by_name (klass, word);
    ok = found != NULL;
    if (found)
      flags |= found->value;
  }
  g_strfreev (names);
  g_type_class_unref (klass);
  if (ok)
    g_value_set_flags (value, flags);
  return ok;
}

/* Picks a parser by the property's value type, checks the result against the property's limits and
   only then sets it. FALSE means that the object was left untouched. */
gboolean
_crv_util_set_object_arg (GObject *object, GParamSpec *pspec, const gchar *text)
{
  if (!(pspec->flags & G_PARAM_WRITABLE))
    return FALSE;
  GValue value = G_VALUE_INIT;
  g_value_init (&value, pspec->value_type);
  gboolean ok;
  if (G_TYPE_IS_ENUM (pspec->value_type))
    ok = parse_enum (pspec, text, &value);
  else if (G_TYPE_IS_FLAGS (pspec->value_type))
    ok = parse_flags (pspec, text, &value);
  else if (pspec->value_type == G_TYPE_STRING) {
    g_value_set_string (&value, text);
    ok = TRUE;
  } else if (pspec->value_type == CRV_TYPE_CAPS) {
    CrvCaps *caps = crv_caps_from_string (text);
    ok = caps != NULL;
    g_value_take_boxed (&value, caps);
  } else if (pspec->value_type == CRV_TYPE_STRUCTURE) {
    CrvStructure *structure = crv_structure_from_string (text, NULL);
    ok = structure != NULL;
    g_value_take_boxed (&value, structure);
  } else
    ok = crv_value_deserialize (&value, text);
  /* Validation returns TRUE when it had to alter the value: "150" for an integer property limited
     to 0..100 would be clamped to 100, so it is refused rather than set to something else. Flag
     bits outside the type's mask are caught here too. */
  if (ok && g_param_value_validate (pspec, &value))
    ok = FALSE; /* out of range */
  if (ok)
    g_object_set_property (object, pspec->name, &value);
  g_value_unset (&value);
  return ok;
}
