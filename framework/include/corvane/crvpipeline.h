/* CrvPipeline: the top-level bin with its own bus, clock selection and
 * running time. */
#pragma once

#include <corvane/crvbin.h>

G_BEGIN_DECLS

#define CRV_TYPE_PIPELINE (crv_pipeline_get_type ())
#define CRV_PIPELINE(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_PIPELINE, CrvPipeline))
#define CRV_PIPELINE_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_PIPELINE, CrvPipelineClass))
#define CRV_IS_PIPELINE(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_PIPELINE))
#define CRV_PIPELINE_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_PIPELINE, CrvPipelineClass))
#define CRV_PIPELINE_CAST(obj) ((CrvPipeline *) (obj))

typedef enum {
  CRV_PIPELINE_FLAG_FIXED_CLOCK = (CRV_BIN_FLAG_LAST << 0),
  CRV_PIPELINE_FLAG_LAST = (CRV_BIN_FLAG_LAST << 4)
} CrvPipelineFlags;

struct _CrvPipeline {
  CrvBin bin;

  /*< public >*/ /* with the object lock */
  CrvClock *fixed_clock;
  CrvClockTime stream_time;
  CrvClockTime delay;
  CrvClockTime latency;
  gboolean auto_flush_bus;

  /*< private >*/
  gpointer _crv_reserved[8];
};

struct _CrvPipelineClass {
  CrvBinClass parent_class;
  /*< private >*/
  gpointer _crv_reserved[8];
};

GType crv_pipeline_get_type (void);

CrvElement *crv_pipeline_new (const gchar *name);

/* Whether going to NULL drops what is still on the bus (default TRUE);
 * without it the application pops those messages itself. */
void crv_pipeline_set_auto_flush_bus (CrvPipeline *pipeline, gboolean auto_flush);
gboolean crv_pipeline_get_auto_flush_bus (CrvPipeline *pipeline);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvPipeline, crv_object_unref)

G_END_DECLS
