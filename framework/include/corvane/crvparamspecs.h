/* Property kinds of the core's own value types. */
#pragma once

#include <corvane/crvtypes.h>

/* Adds two property kinds to GObject's own, one for fractions and one for arrays. Each has a
   GParamSpec subtype that carries its limits or element rule, and a constructor whose result is
   installed on a class like any other GParamSpec. */
G_BEGIN_DECLS

GType crv_param_spec_fraction_get_type (void);
GType crv_param_spec_array_get_type (void);
#define CRV_TYPE_PARAM_FRACTION (crv_param_spec_fraction_get_type ())
#define CRV_IS_PARAM_SPEC_FRACTION(pspec) (G_TYPE_CHECK_INSTANCE_TYPE ((pspec), CRV_TYPE_PARAM_FRACTION))
#define CRV_PARAM_SPEC_FRACTION(pspec) (G_TYPE_CHECK_INSTANCE_CAST ((pspec), CRV_TYPE_PARAM_FRACTION, CrvParamSpecFraction))
#define CRV_TYPE_PARAM_ARRAY_LIST (crv_param_spec_array_get_type ())
#define CRV_IS_PARAM_SPEC_ARRAY_LIST(pspec) (G_TYPE_CHECK_INSTANCE_TYPE ((pspec), CRV_TYPE_PARAM_ARRAY_LIST))
/* The macros say ARRAY_LIST, but the struct behind them is CrvParamSpecArray. */
#define CRV_PARAM_SPEC_ARRAY_LIST(pspec) (G_TYPE_CHECK_INSTANCE_CAST ((pspec), CRV_TYPE_PARAM_ARRAY_LIST, CrvParamSpecArray))

typedef struct {
  GParamSpec parent_instance;
  gint min_num, min_den;
  gint max_num, max_den;
  gint def_num, def_den;
} CrvParamSpecFraction;

/* A CrvValueArray property whose elements follow element_spec. */
typedef struct {
  GParamSpec parent_instance;
  /* May be NULL, so check it before using it on an element. */
  GParamSpec *element_spec;
} CrvParamSpecArray;

/* Limits go in as pairs: 0, 1, 60, 1, 25, 1 means minimum 0/1, maximum 60/1 and default 25/1. */
GParamSpec *crv_param_spec_fraction (const gchar *name, const gchar *nick, const gchar *blurb,
    gint min_num, gint min_denom, gint max_num, gint max_denom, gint default_num, gint default_denom,
    GParamFlags flags);
/* Takes the floating element_spec (may be NULL). */
GParamSpec *crv_param_spec_array (const gchar *name, const gchar *nick, const gchar *blurb,
    GParamSpec *element_spec, GParamFlags flags);

G_END_DECLS
