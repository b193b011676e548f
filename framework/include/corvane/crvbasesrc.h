/* Running behaviour that an element takes on: a source with one streaming
 * thread, or a sink that prerolls and syncs to the clock. The behaviour is
 * attached in the element's init, kept in the element's run-time slot, and
 * driven by the class's change_state, send_event and query, which call the
 * functions below. */
#pragma once

#include <corvane/crvelement.h>
#include <corvane/crvevent.h>

G_BEGIN_DECLS

/* ---- sources --------------------------------------------------------------- */

typedef struct {
  /* READY to PAUSED and back; FALSE fails the state change (after posting
   * an error). */
  gboolean (*start) (CrvElement *element);
  gboolean (*stop) (CrvElement *element);
  /* The caps announced before the first buffer; NULL: none. */
  CrvCaps *(*get_caps) (CrvElement *element);
  /* The next buffer at segment->position (which it moves on), offset bytes
   * handed out so far; CRV_FLOW_EOS at the end; CRV_FLOW_ERROR after
   * posting an error. */
  CrvFlowReturn (*create) (CrvElement *element, CrvSegment *segment, guint64 offset, CrvBuffer **buffer);
  gboolean (*is_seekable) (CrvElement *element);
  /* The new segment of a seek, under the stream lock; may adjust it. */
  gboolean (*do_seek) (CrvElement *element, CrvSegment *segment);
  /* In time, CRV_CLOCK_TIME_NONE when unknown. */
  CrvClockTime (*get_duration) (CrvElement *element);
  /* Answers a query before the defaults do. */
  gboolean (*query) (CrvElement *element, CrvQuery *query);
} CrvSrcFuncs;

void crv_src_attach (CrvElement *element, CrvPad *srcpad, const CrvSrcFuncs *funcs);
CrvStateChangeResult crv_src_change_state (CrvElement *element, CrvStateChange transition);
gboolean crv_src_send_event (CrvElement *element, CrvEvent *event);
gboolean crv_src_query (CrvElement *element, CrvQuery *query);
/* Live sources answer NO_PREROLL and stream only in PLAYING; set before
 * READY to PAUSED or in start. */
void crv_src_set_live (CrvElement *element, gboolean live);
gboolean crv_src_is_live (CrvElement *element);
/* The segment's format (bytes by default); set in start. */
void crv_src_set_format (CrvElement *element, CrvFormat format);
/* -1: no limit; read at READY to PAUSED. */
void crv_src_set_num_buffers (CrvElement *element, gint num_buffers);
/* Installs change_state, send_event and query on a source's class. */
void crv_src_class_setup (CrvElementClass *klass);

/* ---- sinks ------------------------------------------------------------------ */

typedef struct {
  gboolean (*start) (CrvElement *element);
  gboolean (*stop) (CrvElement *element);
  /* The buffer that prerolls the sink. */
  CrvFlowReturn (*preroll) (CrvElement *element, CrvBuffer *buffer);
  /* Each buffer, at its time when syncing. */
  CrvFlowReturn (*render) (CrvElement *element, CrvBuffer *buffer);
  /* Every event before the sink handles it; FALSE refuses it. */
  gboolean (*event) (CrvElement *element, CrvEvent *event);
  /* Read at each buffer and state change; NULL: sync and async. */
  gboolean (*get_sync) (CrvElement *element);
  gboolean (*get_async) (CrvElement *element);
} CrvSinkFuncs;

void crv_sink_attach (CrvElement *element, CrvPad *sinkpad, const CrvSinkFuncs *funcs);
CrvStateChangeResult crv_sink_change_state (CrvElement *element, CrvStateChange transition);
gboolean crv_sink_send_event (CrvElement *element, CrvEvent *event);
gboolean crv_sink_query (CrvElement *element, CrvQuery *query);
void crv_sink_class_setup (CrvElementClass *klass);

G_END_DECLS
