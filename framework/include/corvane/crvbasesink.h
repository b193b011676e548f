/* CrvBaseSink: the base of sinks that preroll. From READY to PAUSED a sink
 * answers ASYNC and completes that step on its first buffer or on EOS; in
 * PAUSED its chain blocks; in PLAYING it waits for each buffer's time on
 * the clock when it syncs, or runs free. Going from PLAYING to PAUSED the
 * next buffer prerolls it again. A flush or a way down ends every wait.
 * Tag and TOC events are posted as messages, EOS once the sink plays. */
#pragma once

#include <corvane/crvelement.h>
#include <corvane/crvevent.h>

G_BEGIN_DECLS

#define CRV_TYPE_BASE_SINK (crv_base_sink_get_type ())
#define CRV_BASE_SINK(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_BASE_SINK, CrvBaseSink))
#define CRV_BASE_SINK_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_BASE_SINK, CrvBaseSinkClass))
#define CRV_IS_BASE_SINK(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_BASE_SINK))
#define CRV_BASE_SINK_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_BASE_SINK, CrvBaseSinkClass))

typedef struct _CrvBaseSink CrvBaseSink;
typedef struct _CrvBaseSinkClass CrvBaseSinkClass;
typedef struct _CrvBaseSinkPrivate CrvBaseSinkPrivate;

struct _CrvBaseSink {
  CrvElement element;

  /*< public >*/
  /* the pad made from the class's "sink" template */
  CrvPad *sinkpad;

  /*< private >*/
  CrvBaseSinkPrivate *priv;
};

struct _CrvBaseSinkClass {
  CrvElementClass parent_class;

  gboolean (*start) (CrvBaseSink *sink);
  gboolean (*stop) (CrvBaseSink *sink);
  /* The caps the sink takes (default: the template's, within filter), and
   * the caps that arrived; FALSE refuses them. */
  CrvCaps *(*get_caps) (CrvBaseSink *sink, CrvCaps *filter);
  gboolean (*set_caps) (CrvBaseSink *sink, CrvCaps *caps);
  /* Every event before the sink handles it; FALSE refuses it. */
  gboolean (*event) (CrvBaseSink *sink, CrvEvent *event);
  /* The buffer that prerolls the sink, and each buffer at its time. */
  CrvFlowReturn (*preroll) (CrvBaseSink *sink, CrvBuffer *buffer);
  CrvFlowReturn (*render) (CrvBaseSink *sink, CrvBuffer *buffer);
  /* Queries that reach the sink before the defaults (position, caps,
   * accept-caps, then upstream). */
  gboolean (*query) (CrvBaseSink *sink, CrvQuery *query);

  /*< private >*/
  gpointer _crv_reserved[8];
};

GType crv_base_sink_get_type (void);

/* Syncing to the clock (default on) and the asynchronous step to PAUSED
 * (default on); read at each buffer and state change. */
void crv_base_sink_set_sync (CrvBaseSink *sink, gboolean sync);
gboolean crv_base_sink_get_sync (CrvBaseSink *sink);
void crv_base_sink_set_async_enabled (CrvBaseSink *sink, gboolean enabled);
gboolean crv_base_sink_is_async_enabled (CrvBaseSink *sink);
/* The latency the pipeline configured (a LATENCY event). */
CrvClockTime crv_base_sink_get_latency (CrvBaseSink *sink);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvBaseSink, crv_object_unref)

G_END_DECLS
