/* Launch-line hints. Device names and properties come from outside, so a
 * value is left bare only when every character of it is a letter or digit,
 * a sign in front of a number aside: a shell reads nothing else in such a
 * word. */
#include "launch-line.h"

#include <string.h>


/* Builds the text of a pipeline element for a device: its factory name, then name=value for each
   property that differs from a freshly made element of the same factory. launch_line_for_device
   creates both elements and walks the properties, append_property compares and formats one of
   them, and launch_line_quote wraps values for the shell that the environment points to. The
   properties listed here are left out even when they differ; g_strv_contains needs the closing
   NULL. */
static const gchar *const ignored_properties[] = { "name", "parent", "direction", "template", "caps", NULL };

static gboolean
needs_quoting (const gchar *text)
{
  const gchar *p = text;
  /* A sign is skipped only before a digit: "-12" stays bare, while "-x" is quoted for its sign and
     "0.5" for its dot. */
  if ((*p == '-' || *p == '+') && g_ascii_isdigit (p[1]))
    p++;
  for (; *p; p++)
    if (!g_ascii_isalnum (*p))
      return TRUE;
  return FALSE;
}

static gchar *
replace_all (gchar *text, const gchar *from, const gchar *to)
{
  /* Takes over text and frees it, so calls can be chained on one variable. The split and join
     replace each occurrence without looking again at what was put in. */
  gchar **parts = g_strsplit (text, from, -1);
  gchar *joined = g_strjoinv (to, parts);
  g_strfreev (parts);
  g_free (text);
  return joined;
}

gchar *
launch_line_quote (const gchar *text)
{
  if (g_getenv ("PROMPT")) {
    /* The order matters: quotes in the text are doubled before the outer ones are added, and
       percent signs come last because their replacement closes and reopens the outer quotes. 50%
       becomes "50%" and then "50"^%"". */
    gchar *quoted = replace_all (g_strdup (text), "\"", "\"\"");
    quoted = replace_all (quoted, "\\", "\\\\");
    gchar *wrapped = g_strconcat ("\"", quoted, "\"", NULL);
    g_free (quoted);
    return replace_all (wrapped, "%", "\"^%\"");
  }
  if (g_getenv ("PSModulePath")) {
    gchar *quoted = replace_all (g_strdup (text), "'", "''");
    quoted = replace_all (quoted, "\u2018", "\u2018\u2018");
    quoted = replace_all (quoted, "\u2019", "\u2019\u2019");
    quoted = replace_all (quoted, "\\", "\\\\");
    gchar *wrapped = g_strconcat ("'", quoted, "'", NULL);
    g_free (quoted);
    return wrapped;
  }
  return g_shell_quote (text);
}

static gchar *
value_text (const GValue *value)
{
  if (G_VALUE_HOLDS_STRING (value)) {
    const gchar *text = g_value_get_string (value);
    /* Valid strings are taken as they are, and the caller quotes them; NULL or invalid UTF-8 goes
       to the serializer instead. */
    if (text && g_utf8_validate (text, -1, NULL))
      return g_strdup (text);
  }
  return crv_value_serialize (value);
}

static void
append_property (GString *line, CrvElement *element, CrvElement *pristine, GParamSpec *property)
{
  GValue value = G_VALUE_INIT, default_value = G_VALUE_INIT;
  g_value_init (&value, property->value_type);
  g_value_init (&default_value, property->value_type);
  g_object_get_property (G_OBJECT (element), property->name, &value);
  g_object_get_property (G_OBJECT (pristine), property->name, &default_value);

  /* Compares with what a new element really reports, not with the default declared in the
     property's GParamSpec. */
  if (crv_value_compare (&value, &default_value) != 0) {
    gchar *text = value_text (&value);
    if (!text) {
      CRV_CAT_WARNING_OBJECT (device_monitor_debug, NULL, "Could not serialize property %s:%s", CRV_OBJECT_NAME (element), property->name);
    } else {
      if (needs_quoting (text)) {
        gchar *quoted = launch_line_quote (text);
        g_free (text);
        text = quoted;
      }
      g_string_append_printf (line, " %s=%s", property->name, text);
      g_free (text);
    }
  }
  g_value_unset (&value);
  g_value_unset (&default_value);
}

gchar *
launch_line_for_device (CrvDevice *device)
{
  CrvElement *element = crv_device_create_element (device, NULL);
  if (!element)
    return NULL;
  /* Turns the floating reference of a new element into one owned here, which each exit below has
     to release. */
  crv_object_ref_sink (element);
  CrvElementFactory *factory = crv_element_get_factory (element);
  const gchar *factory_name = factory ? CRV_OBJECT_NAME (factory) : NULL;
  if (!factory_name) {
    crv_object_unref (element);
    return NULL;
  }

  GString *line = g_string_new (factory_name);
  CrvElement *pristine = crv_object_ref_sink (crv_element_factory_create (factory, NULL));
  guint n_properties;
  GParamSpec **properties = g_object_class_list_properties (G_OBJECT_GET_CLASS (element), &n_properties);
  for (guint i = 0; i < n_properties; i++) {
    GParamSpec *property = properties[i];
    /* A property must be readable to be compared and writable to be of use on a launch line. */
    if ((property->flags & G_PARAM_READWRITE) != G_PARAM_READWRITE
        || g_strv_contains (ignored_properties, property->name))
      continue;
    append_property (line, element, pristine, property);
  }
  /* Only the array is ours to free; the GParamSpecs in it belong to the class. */
  g_free (properties);
  crv_object_unref (pristine);
  crv_object_unref (element);
  return g_string_free (line, FALSE);
}
