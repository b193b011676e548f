/* The scripted events of a test-media file. */
#include "scripted-events.h"

#include <string.h>

/* Turns scripted events into messages on the bus. The kind of an event picks the message in
   test_media_post_event, whose return value tells the caller whether its stream goes on. Buffering
   events take another path: test_media_start_buffering collects them for a timer, which posts them
   through post_buffering. For a missing plugin, "detail" is always present, if need be as an empty
   string, while "name" appears only when the script gave one. */
static void
post_missing_plugin (CrvElement *element, const gchar *name)
{
  CrvStructure *s = crv_structure_new ("missing-plugin", "type", G_TYPE_STRING, "element",
      "detail", G_TYPE_STRING, name ? name : "", NULL);
  if (name)
    crv_structure_set (s, "name", G_TYPE_STRING, name, NULL);
  crv_element_post_message (element, crv_message_new_element (CRV_OBJECT (element), s));
}

/* A state by its name; PAUSED for any other text. */
static CrvState
state_named (const gchar *name)
{
  /* PAUSED needs no row, being the fallback. Case matters: "PLAYING" is found, "playing" gives
     PAUSED. */
  static const struct { const gchar *name; CrvState state; } states[] = {
    { "NULL", CRV_STATE_NULL }, { "READY", CRV_STATE_READY }, { "PLAYING", CRV_STATE_PLAYING },
  };
  for (guint i = 0; name && i < G_N_ELEMENTS (states); i++)
    if (strcmp (name, states[i].name) == 0)
      return states[i].state;
  return CRV_STATE_PAUSED;
}

/* A kind that matches no branch, "buffering" among them, posts nothing and returns CRV_FLOW_OK. */
CrvFlowReturn
test_media_post_event (CrvElement *element, const CrvTestMediaEvent *event)
{
  const CrvStructure *fields = event->fields;
  const gchar *message = crv_structure_get_string (fields, "message");
  const gchar *debug = crv_structure_get_string (fields, "debug");
  const gchar *kind = event->kind;
  if (strcmp (kind, "error") == 0) {
    /* Absent texts become empty strings, because passing NULL for %s is undefined in C. */
    CRV_ELEMENT_ERROR (element, STREAM, FAILED, ("%s", message ? message : ""), ("%s", debug ? debug : ""));
    return CRV_FLOW_ERROR;
  }
  if (strcmp (kind, "warning") == 0) {
    CRV_ELEMENT_WARNING (element, STREAM, FAILED, ("%s", message ? message : ""), ("%s", debug ? debug : ""));
  } else if (strcmp (kind, "info") == 0) {
    CRV_ELEMENT_INFO (element, STREAM, FAILED, ("%s", message ? message : ""), ("%s", debug ? debug : ""));
  } else if (strcmp (kind, "missing-plugin") == 0) {
    post_missing_plugin (element, crv_structure_get_string (fields, "name"));
  } else if (strcmp (kind, "element") == 0) {
    const gchar *text = crv_structure_get_string (fields, "structure");
    /* Text that is missing or does not parse posts nothing, and the stream goes on. */
    CrvStructure *s = text ? crv_structure_from_string (text, NULL) : NULL;
    if (s)
      crv_element_post_message (element, crv_message_new_element (CRV_OBJECT (element), s));
  } else if (strcmp (kind, "clock-lost") == 0) {
    /* The element may have no clock; the message is posted all the same and only the unref is
       skipped. */
    CrvClock *clock = crv_element_get_clock (element);
    crv_element_post_message (element, crv_message_new_clock_lost (CRV_OBJECT (element), clock));
    if (clock)
      crv_object_unref (clock);
  } else if (strcmp (kind, "latency") == 0) {
    crv_element_post_message (element, crv_message_new_latency (CRV_OBJECT (element)));
  } else if (strcmp (kind, "request-state") == 0) {
    crv_element_post_message (element, crv_message_new_request_state (CRV_OBJECT (element),
        state_named (crv_structure_get_string (fields, "target"))));
  } else if (strcmp (kind, "eos") == 0) {
    /* Posts no message of its own; the return value alone ends the stream. */
    return CRV_FLOW_EOS;
  }
  return CRV_FLOW_OK;
}

static guint64
event_time (gpointer event)
{
  return ((CrvTestMediaEvent *) event)->time;
}

static void
post_buffering (gpointer item, gpointer element)
{
  CrvTestMediaEvent *event = item;
  /* Stands when the event has no integer "percent". Values outside the range are clamped: 150 is
     posted as 100. */
  gint percent = 100;
  crv_structure_get_int (event->fields, "percent", &percent);
  crv_element_post_message (element, crv_message_new_buffering (CRV_OBJECT (element), CLAMP (percent, 0, 100)));
}

/* The array only borrows the events, having no free function, so dropping it leaves them with
   media. When nothing matches no timer is started. */
TestTimer *
test_media_start_buffering (CrvElement *element, const CrvTestMedia *media)
{
  GPtrArray *events = g_ptr_array_new ();
  for (guint i = 0; i < media->events->len; i++) {
    CrvTestMediaEvent *event = g_ptr_array_index (media->events, i);
    if (g_strcmp0 (event->kind, "buffering") == 0)
      g_ptr_array_add (events, event);
  }
  TestTimer *timer = events->len > 0 ? test_timer_start (events, event_time, post_buffering, element) : NULL;
  g_ptr_array_unref (events);
  return timer;
}
