/* The running side of elements: states, the bus, the clock and times,
 * events, queries, posted reports and property watches. */
#pragma once

#include <corvane/crvelement.h>
#include <corvane/crvmessage.h>
#include <corvane/crvevent.h>
#include <corvane/crverror.h>

G_BEGIN_DECLS

/* One transition at a time towards the state; the result of the last
 * step, NO_PREROLL when a step had none. ASYNC: get_state waits for it. */
CrvStateChangeResult crv_element_set_state (CrvElement *element, CrvState state);
/* Waits up to timeout (CRV_CLOCK_TIME_NONE: for ever) for an asynchronous
 * change: SUCCESS or NO_PREROLL when done, ASYNC when still busy, FAILURE
 * when it failed (an error during the change ends it so). */
CrvStateChangeResult crv_element_get_state (CrvElement *element, CrvState *state,
    CrvState *pending, CrvClockTime timeout);
/* Runs one transition through the class and applies its result. */
CrvStateChangeResult crv_element_change_state (CrvElement *element, CrvStateChange transition);
/* Ends a pending asynchronous step with ret and goes on to the target. */
CrvStateChangeResult crv_element_continue_state (CrvElement *element, CrvStateChangeResult ret);
void crv_element_abort_state (CrvElement *element);
gboolean crv_element_sync_state_with_parent (CrvElement *element);
gboolean crv_element_set_locked_state (CrvElement *element, gboolean locked_state);
gboolean crv_element_is_locked_state (CrvElement *element);

/* New references, or NULL. */
CrvBus *crv_element_get_bus (CrvElement *element);
void crv_element_set_bus (CrvElement *element, CrvBus *bus);
/* Takes the message; FALSE when the element has no bus. */
gboolean crv_element_post_message (CrvElement *element, CrvMessage *message);

CrvClock *crv_element_get_clock (CrvElement *element);
gboolean crv_element_set_clock (CrvElement *element, CrvClock *clock);
CrvClock *crv_element_provide_clock (CrvElement *element);
void crv_element_set_base_time (CrvElement *element, CrvClockTime time);
CrvClockTime crv_element_get_base_time (CrvElement *element);
void crv_element_set_start_time (CrvElement *element, CrvClockTime time);
CrvClockTime crv_element_get_start_time (CrvElement *element);
/* Clock time minus base time; CRV_CLOCK_TIME_NONE without a clock. */
CrvClockTime crv_element_get_current_running_time (CrvElement *element);

/* Takes the event. */
gboolean crv_element_send_event (CrvElement *element, CrvEvent *event);
gboolean crv_element_seek (CrvElement *element, gdouble rate, CrvFormat format, CrvSeekFlags flags,
    CrvSeekType start_type, gint64 start, CrvSeekType stop_type, gint64 stop);
gboolean crv_element_seek_simple (CrvElement *element, CrvFormat format, CrvSeekFlags seek_flags,
    gint64 seek_pos);
gboolean crv_element_query (CrvElement *element, CrvQuery *query);
gboolean crv_element_query_position (CrvElement *element, CrvFormat format, gint64 *cur);
gboolean crv_element_query_duration (CrvElement *element, CrvFormat format, gint64 *duration);

/* Property changes posted as PROPERTY_NOTIFY messages: of the element, or
 * of it and everything below it (deep). A NULL name watches every
 * property. The id serves for the removal. */
gulong crv_element_add_property_notify_watch (CrvElement *element, const gchar *property_name,
    gboolean include_value);
gulong crv_element_add_property_deep_notify_watch (CrvElement *element, const gchar *property_name,
    gboolean include_value);
void crv_element_remove_property_notify_watch (CrvElement *element, gulong watch_id);

/* Posts an error, warning or info message from the element; text and
 * debug are taken (NULL text: the code's own text). */
void crv_element_message_full (CrvElement *element, CrvMessageType type, GQuark domain, gint code,
    gchar *text, gchar *debug, const gchar *file, const gchar *function, gint line);
gchar *_crv_element_error_printf (const gchar *format, ...) G_GNUC_PRINTF (1, 2);
/* The standard text of an error code. */
gchar *crv_error_get_message (GQuark domain, gint code);

#define CRV_ELEMENT_REPORT_(el, type, domain, code, text, debug) \
  crv_element_message_full (CRV_ELEMENT (el), (type), CRV_##domain##_ERROR, CRV_##domain##_ERROR_##code, \
      _crv_element_error_printf text, _crv_element_error_printf debug, __FILE__, G_STRFUNC, __LINE__)
/* CRV_ELEMENT_ERROR (el, STREAM, FAILED, (NULL), ("reason %d", n)) */
#define CRV_ELEMENT_ERROR(el, domain, code, text, debug) \
  CRV_ELEMENT_REPORT_ (el, CRV_MESSAGE_ERROR, domain, code, text, debug)
#define CRV_ELEMENT_WARNING(el, domain, code, text, debug) \
  CRV_ELEMENT_REPORT_ (el, CRV_MESSAGE_WARNING, domain, code, text, debug)
#define CRV_ELEMENT_INFO(el, domain, code, text, debug) \
  CRV_ELEMENT_REPORT_ (el, CRV_MESSAGE_INFO, domain, code, text, debug)
/* The error of a streaming thread that stopped on a flow result: its name
 * and number in the debug text, which says so when negotiation failed. */
#define CRV_ELEMENT_FLOW_ERROR(el, flow_return) \
  CRV_ELEMENT_ERROR (el, STREAM, FAILED, (NULL), ("streaming stopped, reason %s (%d)%s", \
      crv_flow_get_name (flow_return), (flow_return), \
      (flow_return) == CRV_FLOW_NOT_NEGOTIATED ? ": negotiation failed" : ""))

/* Bins and pipelines. */
gboolean crv_bin_recalculate_latency (CrvBin *bin);
CrvBus *crv_pipeline_get_bus (CrvPipeline *pipeline);
CrvClock *crv_pipeline_get_clock (CrvPipeline *pipeline);
void crv_pipeline_use_clock (CrvPipeline *pipeline, CrvClock *clock);
void crv_pipeline_auto_clock (CrvPipeline *pipeline);

G_END_DECLS
