/*
 * Prints capabilities as indented text by mutual recursion: print_caps writes a line for each
 * structure and walks its fields with print_caps_field, which calls print_caps again for fields
 * that hold caps. The indentation of nested values travels down as a growing prefix string, handed
 * through the walk's user data. Each level builds its own longer prefix and frees it once the
 * nested walk returns.
 */
#include "inspect-caps.h"
#include "inspect-output.h"

/* Plain system memory is the ordinary case and is left out to keep lines short; ANY features are
   shown and never reach the comparison. */
static gboolean
features_worth_showing (const CrvCapsFeatures *features)
{
  return features != NULL && (crv_caps_features_is_any (features)
      || !crv_caps_features_is_equal (features, _crv_caps_features_memory_system_memory));
}

void
print_caps (const CrvCaps *caps, const gchar *prefix, const gchar *label)
{
  g_return_if_fail (caps != NULL);

  if (crv_caps_is_any (caps)) {
    print_indented ("%s%sANY%s\n", Y, prefix, R);
    return;
  }
  if (crv_caps_is_empty (caps)) {
    print_indented ("%s%sEMPTY%s\n", Y, prefix, R);
    return;
  }

  for (guint i = 0; i < crv_caps_get_size (caps); i++) {
    CrvStructure *structure = crv_caps_get_structure (caps, i);
    CrvCapsFeatures *features = crv_caps_get_features (caps, i);
    GString *line = g_string_new (prefix);

    /* The colon depends on the label: "caps" with structure "video/x-raw" gives "caps:
       video/x-raw", an empty label just "video/x-raw". */
    g_string_append_printf (line, "%s%s%s%s%s%s", C, label, *label != '\0' ? ": " : "",
        Y, crv_structure_get_name (structure), R);
    if (features_worth_showing (features)) {
      gchar *text = crv_caps_features_to_string (features);

      g_string_append_printf (line, "(%s%s%s)", G, text, R);
      g_free (text);
    }
    print_indented ("%s\n", line->str);
    g_string_free (line, TRUE);
    crv_structure_foreach_id_str (structure, print_caps_field, (gpointer) prefix);
  }
}

/* Only the first value decides, and the size test keeps index 0 valid for an empty list. Later
   values may be of another type, so the caller tests each one again. */
static gboolean
is_caps_list (const GValue *value)
{
  return G_VALUE_TYPE (value) == _crv_value_unique_list_type
      && crv_value_unique_list_get_size (value) > 0
      && G_VALUE_HOLDS (crv_value_unique_list_get_value (value, 0), _crv_caps_type);
}

gboolean
print_caps_field (const gchar *name, const GValue *value, gpointer user_data)
{
  const gchar *prefix = user_data;

  if (is_caps_list (value)) {
    gchar *inner = g_strconcat (prefix, "  ", NULL);

    print_indented ("%s%s%s:%s (CrvUniqueList)\n", prefix, B, name, R);
    for (guint i = 0; i < crv_value_unique_list_get_size (value); i++) {
      const GValue *element = crv_value_unique_list_get_value (value, i);

      /* A NULL boxed value is skipped because print_caps refuses NULL caps with a critical
         warning. */
      if (G_VALUE_HOLDS (element, _crv_caps_type) && g_value_get_boxed (element) != NULL)
        print_caps (g_value_get_boxed (element), inner, "");
    }
    g_free (inner);
  } else if (G_VALUE_TYPE (value) == _crv_caps_type && g_value_get_boxed (value) != NULL) {
    gchar *inner = g_strconcat (prefix, "  ", NULL);

    print_caps (g_value_get_boxed (value), inner, name);
    g_free (inner);
  } else if (G_VALUE_TYPE (value) == _crv_structure_type && g_value_get_boxed (value) != NULL) {
    const CrvStructure *structure = g_value_get_boxed (value);
    gchar *inner = g_strconcat (prefix, "    ", NULL);

    print_indented ("%s  %s%s: %s%s%s (CrvStructure)\n", prefix, C, name, Y,
        crv_structure_get_name (structure), R);
    crv_structure_foreach_id_str (structure, print_caps_field, inner);
    g_free (inner);
  } else {
    /* Caps and structure values holding NULL also end up here, as do empty unique lists, and are
       printed in serialised form. */
    gchar *text = crv_value_serialize (value);
    /* GLib's own name for this type is "gchararray", so the plainer word is put in its place. */
    const gchar *type_name = G_VALUE_TYPE (value) == G_TYPE_STRING ? "string" : G_VALUE_TYPE_NAME (value);

    /* Names are right-aligned to 15 columns so that the colons line up: "width" gets ten spaces
       before it, and a longer name is printed whole and pushes its colon right. */
    print_indented ("%s  %s%15s%s: %s%s%s %s(%s)%s\n", prefix, C, name, R, B, text, R, G, type_name, R);
    g_free (text);
  }
  return TRUE;
}
