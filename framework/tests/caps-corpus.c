/* Prints caps texts as JSON lines, one per caps, with the structure names,
 * features and field names that a reader of the text must find: the pad
 * template caps of every registered element and a table of value kinds. */
#include <corvane/corvane.h>

#include <stdio.h>

/* Writes one JSON object per line to standard output, first for the fixed texts here and then for
   the static pad templates of the registered element factories. main obtains each caps, passes it
   to print_caps and drops its reference afterwards. print_caps gathers a whole line in memory,
   with append_json_string quoting the strings. The names come from the caps API and not from the
   printed text, so they can be held against what a parser of that text finds. */
static const gchar *const value_kinds[] = {
  "video/x-raw, format=(string){ I420, NV12 }, width=(int)[ 1, 4096 ], framerate=(fraction)[ 0/1, 2147483647/1 ]",
  "video/x-raw(memory:Foo, meta:Bar), s=(string)\"two \\\"words\\\" \\\\ end\", d=(double)2.5, e=(double)1e+20",
  "a, c=(CrvCaps)\"video/x-raw, width=(int)2\", st=(CrvStructure)\"b, x=(int)1;\", m=(bitmask)0x3",
  "a, arr=(int)< 1, 2 >, mixed={ (int)1, (string)x }, neg=(int)-5, fl=(float)0.25, b=(boolean)false",
  "a, st=(CrvState)paused, r=(int)[ 2, 10, 2 ], dr=(double)[ 0.5, 1 ], u=(CrvUniqueList){ (int)1, (int)2 }",
  "audio/x-raw, rate=(int){ 44100, 48000 }; video/x-raw; image/png, n=(string)\"1\"",
  "video/x-raw(ANY)",
  "ANY",
  "EMPTY",
};

/* Text must not be NULL, as the loop reads up to its closing zero byte. */
static void
append_json_string (GString *out, const gchar *text)
{
  g_string_append_c (out, '"');
  for (const guchar *p = (const guchar *) text; *p; p++) {
    if (*p == '"' || *p == '\\')
      g_string_append_printf (out, "\\%c", *p);
    else if (*p < 0x20)
      g_string_append_printf (out, "\\u%04x", *p);
    else
      g_string_append_c (out, *p);
  }
  g_string_append_c (out, '"');
}

static void
print_caps (const CrvCaps *caps)
{
  GString *out = g_string_new ("{\"text\":");
  gchar *text = crv_caps_to_string (caps);
  append_json_string (out, text);
  g_free (text);
  g_string_append_printf (out, ",\"any\":%s,\"empty\":%s,\"structures\":[",
      crv_caps_is_any (caps) ? "true" : "false", crv_caps_is_empty (caps) ? "true" : "false");
  for (guint i = 0; i < crv_caps_get_size (caps); i++) {
    CrvStructure *s = crv_caps_get_structure (caps, i);
    CrvCapsFeatures *features = crv_caps_get_features (caps, i);
    g_string_append (out, i ? ",{\"name\":" : "{\"name\":");
    append_json_string (out, crv_structure_get_name (s));
    g_string_append (out, ",\"features\":[");
    /* Features equal to system memory leave the list empty, because the loop below is then
       skipped. */
    gboolean plain = crv_caps_features_is_equal (features, CRV_CAPS_FEATURES_SYSTEM_MEMORY);
    if (crv_caps_features_is_any (features))
      g_string_append (out, "\"ANY\"");
    for (guint f = 0; !plain && f < crv_caps_features_get_size (features); f++) {
      if (f)
        g_string_append_c (out, ',');
      append_json_string (out, crv_caps_features_get_nth (features, f));
    }
    g_string_append (out, "],\"fields\":[");
    for (gint f = 0; f < crv_structure_n_fields (s); f++) {
      if (f)
        g_string_append_c (out, ',');
      append_json_string (out, crv_structure_nth_field_name (s, f));
    }
    g_string_append (out, "]}");
  }
  g_string_append (out, "]}");
  /* puts adds the newline that ends this caps' line. */
  puts (out->str);
  g_string_free (out, TRUE);
}

int
main (int argc, char **argv)
{
  crv_init (&argc, &argv);
  for (guint i = 0; i < G_N_ELEMENTS (value_kinds); i++) {
    CrvCaps *caps = crv_caps_from_string (value_kinds[i]);
    if (!caps) {
      /* The complaint goes to stderr, so standard output holds nothing but JSON. */
      fprintf (stderr, "unreadable corpus entry: %s\n", value_kinds[i]);
      return 1;
    }
    print_caps (caps);
    crv_caps_unref (caps);
  }
  GList *factories = crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_ELEMENT_FACTORY);
  for (GList *l = factories; l; l = l->next)
    for (const GList *t = crv_element_factory_get_static_pad_templates (l->data); t; t = t->next) {
      /* Each call here is paired with an unref, while the templates stay with their factory. */
      CrvCaps *caps = crv_static_pad_template_get_caps (t->data);
      print_caps (caps);
      crv_caps_unref (caps);
    }
  crv_plugin_feature_list_free (factories);
  crv_deinit ();
  return 0;
}
