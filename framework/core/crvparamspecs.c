/* Param specs of fraction and array properties. */
#include "crv-private.h"

/* Registers two GParamSpec types: fractions with a range and a default, and arrays with an
   optional element spec. GObject reaches the static functions through the GParamSpecTypeInfo
   tables, while the public constructors make a spec and then fill in its fields. A fraction spec
   starts here with the range 0/1 to G_MAXINT/1 and the default 1/1, which crv_param_spec_fraction
   overwrites. */
static void
fraction_init (GParamSpec *pspec)
{
  CrvParamSpecFraction *f = CRV_PARAM_SPEC_FRACTION (pspec);
  f->min_num = 0;
  f->min_den = 1;
  f->max_num = G_MAXINT;
  f->max_den = 1;
  f->def_num = 1;
  f->def_den = 1;
}

static void
fraction_set_default (GParamSpec *pspec, GValue *value)
{
  CrvParamSpecFraction *f = CRV_PARAM_SPEC_FRACTION (pspec);
  crv_value_set_fraction (value, f->def_num, f->def_den);
}

/* Clamps the value and returns TRUE when it was changed, as GObject expects. With a range of 0/1
   to 30/1, 60/1 becomes 30/1; a value that compares as neither less nor greater stays as it is. */
static gboolean
fraction_validate (GParamSpec *pspec, GValue *value)
{
  CrvParamSpecFraction *f = CRV_PARAM_SPEC_FRACTION (pspec);
  GValue min = G_VALUE_INIT, max = G_VALUE_INIT;
  g_value_init (&min, CRV_TYPE_FRACTION);
  g_value_init (&max, CRV_TYPE_FRACTION);
  crv_value_set_fraction (&min, f->min_num, f->min_den);
  crv_value_set_fraction (&max, f->max_num, f->max_den);
  gboolean changed = FALSE;
  if (crv_value_compare (value, &min) == CRV_VALUE_LESS_THAN) {
    g_value_copy (&min, value);
    changed = TRUE;
  } else if (crv_value_compare (value, &max) == CRV_VALUE_GREATER_THAN) {
    g_value_copy (&max, value);
    changed = TRUE;
  }
  return changed;
}

static gint
fraction_values_cmp (GParamSpec *pspec, const GValue *value1, const GValue *value2)
{
  (void) pspec;
  gint order = crv_value_compare (value1, value2);
  /* Whatever is neither equal nor less counts as greater. */
  return order == CRV_VALUE_EQUAL ? 0 : order == CRV_VALUE_LESS_THAN ? -1 : 1;
}

GType
crv_param_spec_fraction_get_type (void)
{
  static gsize type = 0;
  /* The first caller registers the type while other threads wait here, so the name is registered
     once. */
  if (g_once_init_enter (&type)) {
    const GParamSpecTypeInfo info = {
      sizeof (CrvParamSpecFraction), 0, fraction_init, crv_fraction_get_type (), NULL,
      fraction_set_default, fraction_validate, fraction_values_cmp
    };
    g_once_init_leave (&type, g_param_type_register_static ("CrvParamFraction", &info));
  }
  return type;
}

GParamSpec *
crv_param_spec_fraction (const gchar *name, const gchar *nick, const gchar *blurb, gint min_num,
    gint min_denom, gint max_num, gint max_denom, gint default_num, gint default_denom, GParamFlags flags)
{
  CrvParamSpecFraction *f = g_param_spec_internal (CRV_TYPE_PARAM_FRACTION, name, nick, blurb, flags);
  f->min_num = min_num;
  f->min_den = min_denom;
  f->max_num = max_num;
  f->max_den = max_denom;
  f->def_num = default_num;
  f->def_den = default_denom;
  return G_PARAM_SPEC (f);
}

static void
array_finalize (GParamSpec *pspec)
{
  CrvParamSpecArray *a = CRV_PARAM_SPEC_ARRAY_LIST (pspec);
  if (a->element_spec)
    g_param_spec_unref (a->element_spec);
  /* Chains up after dropping the element spec, since the parent's finalize releases the spec
     itself. */
  GParamSpecClass *parent = g_type_class_peek (g_type_parent (CRV_TYPE_PARAM_ARRAY_LIST));
  parent->finalize (pspec);
}

/* Tells only equal (0) from different (1); there is no order in the result, so it is no use for
   sorting. */
static gint
array_values_cmp (GParamSpec *pspec, const GValue *value1, const GValue *value2)
{
  (void) pspec;
  return crv_value_compare (value1, value2) == CRV_VALUE_EQUAL ? 0 : 1;
}

GType
crv_param_spec_array_get_type (void)
{
  static gsize type = 0;
  if (g_once_init_enter (&type)) {
    const GParamSpecTypeInfo info = {
      sizeof (CrvParamSpecArray), 0, NULL, crv_value_array_get_type (), array_finalize,
      NULL, NULL, array_values_cmp
    };
    g_once_init_leave (&type, g_param_type_register_static ("CrvParamArray", &info));
  }
  return type;
}

GParamSpec *
crv_param_spec_array (const gchar *name, const gchar *nick, const gchar *blurb, GParamSpec *element_spec,
    GParamFlags flags)
{
  CrvParamSpecArray *a = g_param_spec_internal (CRV_TYPE_PARAM_ARRAY_LIST, name, nick, blurb, flags);
  /* Sinking takes over a floating element spec, so one made inline needs no unref by the caller;
     array_finalize drops this reference. */
  if (element_spec)
    a->element_spec = g_param_spec_ref_sink (element_spec);
  return G_PARAM_SPEC (a);
}
