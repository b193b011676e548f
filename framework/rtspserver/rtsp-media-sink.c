/* The sink at the end of each stream of a media's pipeline: it hands each
 * buffer on at its time on the clock, from the streaming thread. */
#include "rtsp-private.h"

struct _CrvRtspMediaSink {
  CrvBaseSink parent;
  guint stream;
  const CrvRtspMediaSinkFuncs *funcs;
  gpointer user_data;
};

G_DEFINE_FINAL_TYPE (CrvRtspMediaSink, crv_rtsp_media_sink, CRV_TYPE_BASE_SINK)

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static CrvFlowReturn
sink_preroll (CrvBaseSink *base, CrvBuffer *buffer)
{
  CrvRtspMediaSink *sink = CRV_RTSP_MEDIA_SINK (base);

  sink->funcs->prerolled (sink->stream, sink->user_data);
  return CRV_FLOW_OK;
}

static CrvFlowReturn
sink_render (CrvBaseSink *base, CrvBuffer *buffer)
{
  CrvRtspMediaSink *sink = CRV_RTSP_MEDIA_SINK (base);

  sink->funcs->render (sink->stream, buffer, sink->user_data);
  return CRV_FLOW_OK;
}

static gboolean
sink_event (CrvBaseSink *base, CrvEvent *event)
{
  CrvRtspMediaSink *sink = CRV_RTSP_MEDIA_SINK (base);

  /* A stream that ends before it ever had a buffer counts as prerolled. */
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_EOS)
    sink->funcs->prerolled (sink->stream, sink->user_data);
  return TRUE;
}

static void
crv_rtsp_media_sink_class_init (CrvRtspMediaSinkClass *klass)
{
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  CrvBaseSinkClass *sink_class = CRV_BASE_SINK_CLASS (klass);

  sink_class->preroll = sink_preroll;
  sink_class->render = sink_render;
  sink_class->event = sink_event;
  crv_element_class_add_static_pad_template (element_class, &sink_template);
  crv_element_class_set_static_metadata (element_class, "RTSP media sink", "Sink/Network",
      "Hands the buffers of one stream to an RTSP media", "Corvane developers");
}

static void
crv_rtsp_media_sink_init (CrvRtspMediaSink *sink)
{
}

CrvElement *
crv_rtsp_media_sink_new (guint stream, const CrvRtspMediaSinkFuncs *funcs, gpointer user_data)
{
  CrvRtspMediaSink *sink = g_object_new (CRV_TYPE_RTSP_MEDIA_SINK, NULL);

  sink->stream = stream;
  sink->funcs = funcs;
  sink->user_data = user_data;
  return CRV_ELEMENT (sink);
}
