/* CrvPipeline: the type and its properties. */
#include "crv-private.h"

enum { PROP_0, PROP_DELAY, PROP_AUTO_FLUSH_BUS, PROP_LATENCY, N_PROPS };

G_DEFINE_TYPE (CrvPipeline, crv_pipeline, CRV_TYPE_BIN)

static void
crv_pipeline_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvPipeline *pipeline = CRV_PIPELINE (object);
  CRV_OBJECT_LOCK (pipeline);
  switch (prop_id) {
    case PROP_DELAY: pipeline->delay = g_value_get_uint64 (value); break;
    case PROP_AUTO_FLUSH_BUS: pipeline->auto_flush_bus = g_value_get_boolean (value); break;
    case PROP_LATENCY: pipeline->latency = g_value_get_uint64 (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (pipeline);
}

static void
crv_pipeline_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvPipeline *pipeline = CRV_PIPELINE (object);
  CRV_OBJECT_LOCK (pipeline);
  switch (prop_id) {
    case PROP_DELAY: g_value_set_uint64 (value, pipeline->delay); break;
    case PROP_AUTO_FLUSH_BUS: g_value_set_boolean (value, pipeline->auto_flush_bus); break;
    case PROP_LATENCY: g_value_set_uint64 (value, pipeline->latency); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (pipeline);
}

/* Tracers may look at every pipeline of the process. */
static void
crv_pipeline_constructed (GObject *object)
{
  G_OBJECT_CLASS (crv_pipeline_parent_class)->constructed (object);
  _crv_live_pipelines_add (CRV_PIPELINE (object));
}

static void
crv_pipeline_dispose (GObject *object)
{
  _crv_pipeline_dispose_dynamic (CRV_PIPELINE (object));
  G_OBJECT_CLASS (crv_pipeline_parent_class)->dispose (object);
}

static void
crv_pipeline_finalize (GObject *object)
{
  _crv_pipeline_finalize_dynamic (CRV_PIPELINE (object));
  G_OBJECT_CLASS (crv_pipeline_parent_class)->finalize (object);
}

static void
crv_pipeline_class_init (CrvPipelineClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_pipeline_set_property;
  gobject_class->get_property = crv_pipeline_get_property;
  gobject_class->constructed = crv_pipeline_constructed;
  gobject_class->dispose = crv_pipeline_dispose;
  gobject_class->finalize = crv_pipeline_finalize;

  g_object_class_install_property (gobject_class, PROP_DELAY,
      g_param_spec_uint64 ("delay", "Delay", "Expected delay needed for elements to spin up to PLAYING in nanoseconds",
          0, G_MAXUINT64, 0, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (gobject_class, PROP_AUTO_FLUSH_BUS,
      g_param_spec_boolean ("auto-flush-bus", "Auto Flush Bus",
          "Automatically flush the bus when the pipeline goes to the NULL state", TRUE,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (gobject_class, PROP_LATENCY,
      g_param_spec_uint64 ("latency", "Latency", "Latency to configure on the pipeline",
          0, G_MAXUINT64, CRV_CLOCK_TIME_NONE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Pipeline object", "Generic/Bin",
      "Complete pipeline object", "Corvane maintainers");

  _crv_pipeline_class_init_dynamic (klass);
}

static void
crv_pipeline_init (CrvPipeline *pipeline)
{
  pipeline->auto_flush_bus = TRUE;
  pipeline->delay = 0;
  pipeline->latency = CRV_CLOCK_TIME_NONE;
  pipeline->stream_time = 0;
  _crv_pipeline_init_dynamic (pipeline);
}

CrvElement *
crv_pipeline_new (const gchar *name)
{
  return crv_element_factory_make ("pipeline", name);
}
