/* Test plugin "validatefaults": "faultinjector", an element that passes
 * its stream on with the one fault its "fault" property names, so that
 * each data check of the validation monitors can be seen to fire:
 *   before-segment     the first segment is dropped
 *   after-eos          one more buffer follows the end of stream
 *   backwards          the fourth buffer is stamped two buffers earlier
 *   outside-segment    segments start 10 s later than the buffers
 *   seek-segment       the segment after a flush starts 1 s late
 *   seek-first-buffer  buffers after a flush are stamped 1 s late
 *   crash              the second buffer raises SIGSEGV
 *   g-warning, g-critical  the second buffer logs a GLib warning or critical
 *   stall-after-flush  nothing passes after a flush, the end of stream neither */
#include <corvane/corvane.h>

#include <signal.h>
#include <string.h>

/* Hands buffers and events from a sink pad to a source pad, and alters, drops or adds something on
   the way when the configured string matches a known name. Buffers go through fi_chain and events
   through fi_sink_event, and the two share the instance state: a flush noted by the event function
   changes how later buffers are treated, and a buffer kept by the chain function can be sent again
   after the end of stream. A string that is unset or matches no name leaves the stream as it came. */
typedef struct {
  /* Has to stay the first member, because the functions below cast the same pointer between
     CrvElement, GObject and FaultInjector. */
  CrvElement parent;
  CrvPad *sinkpad, *srcpad;
  gchar *fault;
  /* streaming */
  gboolean dropped_segment;
  /* Set at the first flush stop and not cleared again, so faults that wait for a flush stay on
     from then. */
  gboolean flushed;
  /* Counts from 1 and is not reset by a flush, so 2 and 4 are positions since the element was
     made. */
  guint buffers;
  /* An extra reference to the newest buffer passed on, NULL before the first one; fi_chain
     replaces it and fi_finalize drops it. */
  CrvBuffer *last;
} FaultInjector;

typedef struct {
  CrvElementClass parent_class;
} FaultInjectorClass;

G_DEFINE_TYPE (FaultInjector, fault_injector, CRV_TYPE_ELEMENT)

enum { PROP_0, PROP_FAULT };

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static gboolean
is (FaultInjector *self, const gchar *fault)
{
  /* g_strcmp0 accepts NULL, so an unset fault equals none of the names. */
  return g_strcmp0 (self->fault, fault) == 0;
}

static CrvFlowReturn
fi_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  FaultInjector *self = (FaultInjector *) parent;
  self->buffers++;
  /* The buffer ends here and must be released; the OK return lets upstream go on sending as if
     nothing had happened. */
  if (is (self, "stall-after-flush") && self->flushed) {
    crv_buffer_unref (buffer);
    return CRV_FLOW_OK;
  }
  if (is (self, "crash") && self->buffers == 2)
    raise (SIGSEGV);
  if (is (self, "g-warning") && self->buffers == 2)
    g_warning ("Injected warning");
  if (is (self, "g-critical") && self->buffers == 2)
    g_critical ("Injected critical");
  /* With 40 ms buffers from 0, the fourth is stamped 120 ms and leaves as 40 ms, behind the third
     at 80 ms. The comparison keeps the time stamp from dropping below zero. */
  if (is (self, "backwards") && self->buffers == 4 && buffer->pts >= 2 * buffer->duration)
    buffer->pts -= 2 * buffer->duration;
  if (is (self, "seek-first-buffer") && self->flushed)
    buffer->pts += CRV_SECOND;
  if (self->last)
    crv_buffer_unref (self->last);
  /* The push gives away the reference this function was handed, so the kept buffer needs one of
     its own. */
  self->last = crv_buffer_ref (buffer);
  return crv_pad_push (self->srcpad, buffer);
}

static CrvEvent *
shifted_segment (CrvEvent *event, CrvClockTime shift)
{
  /* The segment is copied out by value, so the old event can be released before the new one is
     built. The caller's event is used up and the returned one takes its place. */
  CrvSegment segment;
  crv_event_copy_segment (event, &segment);
  crv_event_unref (event);
  /* Start and time move by the same amount, so their difference holds: 0 and 0 become 10 s and 10
     s, while buffers stamped from 0 now lie before the start. */
  segment.start += shift;
  segment.time += shift;
  segment.position += shift;
  return crv_event_new_segment (&segment);
}

static gboolean
fi_sink_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  FaultInjector *self = (FaultInjector *) parent;
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_FLUSH_STOP:
      self->flushed = TRUE;
      break;
    case CRV_EVENT_SEGMENT:
      /* Only the first segment is swallowed; the flag lets later ones through. TRUE tells the
         sender that the event was handled. */
      if (is (self, "before-segment") && !self->dropped_segment) {
        self->dropped_segment = TRUE;
        crv_event_unref (event);
        return TRUE;
      }
      if (is (self, "outside-segment"))
        event = shifted_segment (event, 10 * CRV_SECOND);
      else if (is (self, "seek-segment") && self->flushed)
        event = shifted_segment (event, CRV_SECOND);
      break;
    case CRV_EVENT_EOS:
      if (is (self, "stall-after-flush") && self->flushed) {
        crv_event_unref (event);
        return TRUE;
      }
      if (is (self, "after-eos") && self->last) {
        /* The end of stream has to go out first, or the extra buffer would be an ordinary one. The
           result returned is that of the event, not of the push. */
        gboolean ok = crv_pad_event_default (pad, parent, event);
        crv_pad_push (self->srcpad, crv_buffer_ref (self->last));
        return ok;
      }
      break;
    default:
      break;
  }
  return crv_pad_event_default (pad, parent, event);
}

static void
fi_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  FaultInjector *self = (FaultInjector *) object;
  if (prop_id == PROP_FAULT) {
    /* The old string is freed before the copy replaces it; a NULL value copies to NULL and turns
       the fault off. */
    g_free (self->fault);
    self->fault = g_value_dup_string (value);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
fi_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  if (prop_id == PROP_FAULT)
    g_value_set_string (value, ((FaultInjector *) object)->fault);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
}

static void
fi_finalize (GObject *object)
{
  FaultInjector *self = (FaultInjector *) object;
  g_free (self->fault);
  if (self->last)
    crv_buffer_unref (self->last);
  /* Chaining up comes last, since the parent's finalize ends the life of the instance whose fields
     are released above. */
  G_OBJECT_CLASS (fault_injector_parent_class)->finalize (object);
}

static void
fault_injector_class_init (FaultInjectorClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  gobject_class->set_property = fi_set_property;
  gobject_class->get_property = fi_get_property;
  gobject_class->finalize = fi_finalize;
  g_object_class_install_property (gobject_class, PROP_FAULT, g_param_spec_string ("fault", "Fault",
      "The fault to inject: before-segment, after-eos, backwards, outside-segment, seek-segment, "
      "seek-first-buffer, crash, g-warning, g-critical, stall-after-flush", NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  crv_element_class_add_static_pad_template (element_class, &sink_template);
  crv_element_class_add_static_pad_template (element_class, &src_template);
  crv_element_class_set_static_metadata (element_class, "Fault injector", "Testing",
      "Passes its stream on with one fault", "Validation tests");
}

static void
fault_injector_init (FaultInjector *self)
{
  self->sinkpad = crv_pad_new_from_static_template (&sink_template, "sink");
  crv_pad_set_chain_function (self->sinkpad, fi_chain);
  crv_pad_set_event_function (self->sinkpad, fi_sink_event);
  crv_element_add_pad (CRV_ELEMENT (self), self->sinkpad);
  self->srcpad = crv_pad_new_from_static_template (&src_template, "src");
  crv_element_add_pad (CRV_ELEMENT (self), self->srcpad);
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "faultinjector", 0, fault_injector_get_type ());
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "validatefaults", "Elements that break streams on purpose",
    plugin_init, "1.29.2", "LGPL", "corvane", "Validation tests", "Unknown package origin", NULL)
