/* The sink at the end of each stream of a media's pipeline: it hands each
 * buffer on at its time on the clock, from the streaming thread. */
#include "rtsp-private.h"

struct _CrvRtspMediaSink {
  CrvElement parent;
  CrvPad *sinkpad;
  guint stream;
  const CrvRtspMediaSinkFuncs *funcs;
  gpointer user_data;
};

G_DEFINE_FINAL_TYPE (CrvRtspMediaSink, crv_rtsp_media_sink, CRV_TYPE_ELEMENT)

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static CrvFlowReturn
sink_preroll (CrvElement *element, CrvBuffer *buffer)
{
  CrvRtspMediaSink *sink = CRV_RTSP_MEDIA_SINK (element);

  sink->funcs->prerolled (sink->stream, sink->user_data);
  return CRV_FLOW_OK;
}

static CrvFlowReturn
sink_render (CrvElement *element, CrvBuffer *buffer)
{
  CrvRtspMediaSink *sink = CRV_RTSP_MEDIA_SINK (element);

  sink->funcs->render (sink->stream, buffer, sink->user_data);
  return CRV_FLOW_OK;
}

static gboolean
sink_event (CrvElement *element, CrvEvent *event)
{
  CrvRtspMediaSink *sink = CRV_RTSP_MEDIA_SINK (element);

  /* A stream that ends before it ever had a buffer counts as prerolled. */
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_EOS)
    sink->funcs->prerolled (sink->stream, sink->user_data);
  return TRUE;
}

static const CrvSinkFuncs sink_funcs = {
  .preroll = sink_preroll,
  .render = sink_render,
  .event = sink_event,
};

static void
crv_rtsp_media_sink_class_init (CrvRtspMediaSinkClass *klass)
{
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);

  crv_sink_class_setup (element_class);
  crv_element_class_add_static_pad_template (element_class, &sink_template);
  crv_element_class_set_static_metadata (element_class, "RTSP media sink", "Sink/Network",
      "Hands the buffers of one stream to an RTSP media", "Corvane developers");
}

static void
crv_rtsp_media_sink_init (CrvRtspMediaSink *sink)
{
  sink->sinkpad = crv_pad_new_from_static_template (&sink_template, "sink");
  crv_element_add_pad (CRV_ELEMENT (sink), sink->sinkpad);
  crv_sink_attach (CRV_ELEMENT (sink), sink->sinkpad, &sink_funcs);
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
