/* The tracers that CRV_TRACERS switches on for the process:
 * "name;name(property=value,...);...", each made with those properties at
 * start-up and started, then dropped at the end, last first. A mistake in
 * the variable is reported on standard error and that tracer left out. */
#include "crv-private.h"

#include <string.h>

static GList *active_tracers;

static void G_GNUC_PRINTF (1, 2)
report (const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  gchar *text = g_strdup_vprintf (format, args);
  va_end (args);
  g_printerr ("CRV_TRACERS: %s\n", text);
  g_free (text);
}

/* The field's value as the property's type: the same type, a value that
 * transforms, or a text in the property type's text form. */
static gboolean
convert_value (const GValue *from, GParamSpec *pspec, GValue *to)
{
  GType type = G_PARAM_SPEC_VALUE_TYPE (pspec);
  g_value_init (to, type);
  if (G_VALUE_HOLDS_STRING (from) && type != G_TYPE_STRING)
    return crv_value_deserialize (to, g_value_get_string (from));
  return g_value_type_transformable (G_VALUE_TYPE (from), type) && g_value_transform (from, to);
}

/* NULL (reported) when the parameters do not fit the tracer's properties. */
static CrvTracer *
make_tracer (const gchar *name, GType type, const gchar *params)
{
  CrvStructure *fields = NULL;
  if (params) {
    gchar *text = g_strdup_printf ("params, %s", params);
    fields = crv_structure_from_string (text, NULL);
    g_free (text);
    if (!fields) {
      report ("cannot read the parameters \"%s\" of tracer \"%s\"", params, name);
      return NULL;
    }
  }
  guint n = fields ? (guint) crv_structure_n_fields (fields) : 0;
  const gchar **names = g_new0 (const gchar *, n + 1);
  GValue *values = g_new0 (GValue, n + 1);
  GObjectClass *klass = g_type_class_ref (type);
  gboolean ok = TRUE;
  for (guint i = 0; ok && i < n; i++) {
    names[i] = crv_structure_nth_field_name (fields, i);
    GParamSpec *pspec = g_object_class_find_property (klass, names[i]);
    if (!pspec || !(pspec->flags & G_PARAM_WRITABLE)) {
      report ("tracer \"%s\" has no property \"%s\" to set", name, names[i]);
      ok = FALSE;
    } else if (!convert_value (crv_structure_get_value (fields, names[i]), pspec, &values[i])) {
      gchar *given = crv_value_serialize (crv_structure_get_value (fields, names[i]));
      report ("\"%s\" is no value for property \"%s\" of tracer \"%s\"", given ? given : "", names[i], name);
      g_free (given);
      ok = FALSE;
    }
  }
  CrvTracer *tracer = ok ? CRV_TRACER (g_object_ref_sink (g_object_new_with_properties (type, n, names, values))) : NULL;
  for (guint i = 0; i < n; i++)
    if (G_IS_VALUE (&values[i]))
      g_value_unset (&values[i]);
  g_free (values);
  g_free (names);
  g_type_class_unref (klass);
  if (fields)
    crv_structure_free (fields);
  return tracer;
}

/* One entry, "name" or "name(params)". */
static void
switch_on (const gchar *entry)
{
  gchar *name = g_strdup (entry);
  gchar *params = strchr (name, '(');
  if (params) {
    *params++ = '\0';
    gchar *close = strrchr (params, ')');
    if (!close || close[1] != '\0') {
      report ("\"%s\" lacks the closing parenthesis", entry);
      g_free (name);
      return;
    }
    *close = '\0';
  }
  g_strstrip (name);
  CrvPluginFeature *feature = crv_registry_find_feature (crv_registry_get (), name, CRV_TYPE_TRACER_FACTORY);
  CrvPluginFeature *loaded = feature ? crv_plugin_feature_load (feature) : NULL;
  if (!loaded) {
    report ("no tracer named \"%s\"", name);
  } else {
    GType type = crv_tracer_factory_get_tracer_type (CRV_TRACER_FACTORY (loaded));
    CrvTracer *tracer = make_tracer (name, type, params);
    if (tracer) {
      active_tracers = g_list_append (active_tracers, tracer);
      if (CRV_TRACER_GET_CLASS (tracer)->start)
        CRV_TRACER_GET_CLASS (tracer)->start (tracer);
    }
  }
  if (loaded)
    crv_object_unref (loaded);
  if (feature)
    crv_object_unref (feature);
  g_free (name);
}

void
_crv_tracers_init (void)
{
  const gchar *list = g_getenv ("CRV_TRACERS");
  if (!list)
    return;
  gchar **entries = g_strsplit (list, ";", -1);
  for (gchar **entry = entries; *entry; entry++)
    if (*g_strstrip (*entry))
      switch_on (*entry);
  g_strfreev (entries);
}

void
_crv_tracers_deinit (void)
{
  active_tracers = g_list_reverse (active_tracers);
  g_list_free_full (g_steal_pointer (&active_tracers), crv_object_unref);
}
