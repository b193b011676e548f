/* CrvTracer with its "params" property, and the tracer factory. */
#include "crvruntime-private.h"

/* Supplies the abstract base object for tracers, which carries a parameter string, and the plugin
   feature through which tracer types are found. Registering wraps a GType in a factory and hands
   it to the plugin; later the factory list leads back to that type, from which a caller makes the
   tracer itself. Disposing a tracer also takes its hooks out of the tracing core. */
struct _CrvTracerPrivate {
  gchar *params;
};

enum { PROP_0, PROP_PARAMS, N_PROPS };

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE (CrvTracer, crv_tracer, CRV_TYPE_OBJECT)

static void
crv_tracer_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvTracer *tracer = CRV_TRACER (object);
  switch (prop_id) {
    case PROP_PARAMS:
      g_free (tracer->priv->params);
      /* The tracer keeps its own copy, so the caller's string may go away; NULL is allowed and
         means no parameters. */
      tracer->priv->params = g_value_dup_string (value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_tracer_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvTracer *tracer = CRV_TRACER (object);
  switch (prop_id) {
    case PROP_PARAMS:
      g_value_set_string (value, tracer->priv->params);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_tracer_dispose (GObject *object)
{
  /* The hook table holds tracers without a reference, so the entries must go before the object
     does. Dispose may run more than once; a second pass finds nothing to remove. */
  _crv_tracing_remove_tracer (CRV_TRACER (object));
  G_OBJECT_CLASS (crv_tracer_parent_class)->dispose (object);
}

static void
crv_tracer_finalize (GObject *object)
{
  g_free (CRV_TRACER (object)->priv->params);
  G_OBJECT_CLASS (crv_tracer_parent_class)->finalize (object);
}

static void
crv_tracer_class_init (CrvTracerClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_tracer_set_property;
  gobject_class->get_property = crv_tracer_get_property;
  gobject_class->dispose = crv_tracer_dispose;
  gobject_class->finalize = crv_tracer_finalize;
  g_object_class_install_property (gobject_class, PROP_PARAMS,
      g_param_spec_string ("params", "Params", "Extra configuration parameters", NULL,
          G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS));
}

static void
crv_tracer_init (CrvTracer *tracer)
{
  /* Runs before construct properties are set, so the setter for params can already use priv. */
  tracer->priv = crv_tracer_get_instance_private (tracer);
}

struct _CrvTracerFactory {
  CrvPluginFeature feature;
  GType type;
};

struct _CrvTracerFactoryClass {
  CrvPluginFeatureClass parent_class;
};

G_DEFINE_TYPE (CrvTracerFactory, crv_tracer_factory, CRV_TYPE_PLUGIN_FEATURE)

static void
crv_tracer_factory_class_init (CrvTracerFactoryClass *klass)
{
  (void) klass;
}

static void
crv_tracer_factory_init (CrvTracerFactory *factory)
{
  (void) factory;
}

gboolean
crv_tracer_register (CrvPlugin *plugin, const gchar *name, GType type)
{
  g_return_val_if_fail (name != NULL, FALSE);
  /* Only types derived from CrvTracer get in, so an instance made from a factory's type can be
     cast to CrvTracer. */
  g_return_val_if_fail (g_type_is_a (type, CRV_TYPE_TRACER), FALSE);
  CrvTracerFactory *factory = g_object_new (CRV_TYPE_TRACER_FACTORY, NULL);
  /* Set before the factory is registered, so it is complete once others can look it up. */
  factory->type = type;
  return _crv_plugin_feature_register (plugin, CRV_PLUGIN_FEATURE (factory), name, CRV_RANK_NONE);
}

GList *
crv_tracer_factory_get_list (void)
{
  return crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_TRACER_FACTORY);
}

GType
crv_tracer_factory_get_tracer_type (CrvTracerFactory *factory)
{
  g_return_val_if_fail (CRV_IS_TRACER_FACTORY (factory), 0);
  return factory->type;
}
