/* A small store of property values for element classes whose properties
 * are plain settings: each property's value is kept in a GValue of the
 * instance, set and read by the generic handlers below. */
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

typedef struct {
  guint n_values;
  GValue *values; /* by property id; values[0] is unused */
} CrvPropStore;

/* Fills the store with every property's default. */
static inline void
crv_prop_store_init (CrvPropStore *store, GObject *object, GParamSpec **specs, guint n_specs)
{
  store->n_values = n_specs;
  store->values = g_new0 (GValue, n_specs);
  for (guint i = 1; i < n_specs; i++) {
    if (!specs[i])
      continue;
    g_value_init (&store->values[i], specs[i]->value_type);
    g_param_value_set_default (specs[i], &store->values[i]);
  }
  (void) object;
}

static inline void
crv_prop_store_clear (CrvPropStore *store)
{
  for (guint i = 0; i < store->n_values; i++)
    if (G_IS_VALUE (&store->values[i]))
      g_value_unset (&store->values[i]);
  g_free (store->values);
  store->values = NULL;
}

static inline void
crv_prop_store_set (CrvPropStore *store, GObject *object, guint prop_id, const GValue *value)
{
  (void) object;
  if (prop_id < store->n_values && G_IS_VALUE (&store->values[prop_id]))
    g_value_copy (value, &store->values[prop_id]);
}

static inline void
crv_prop_store_get (CrvPropStore *store, guint prop_id, GValue *value)
{
  if (prop_id < store->n_values && G_IS_VALUE (&store->values[prop_id]))
    g_value_copy (&store->values[prop_id], value);
}

static inline const GValue *
crv_prop_store_peek (CrvPropStore *store, guint prop_id)
{
  return prop_id < store->n_values ? &store->values[prop_id] : NULL;
}

G_END_DECLS
