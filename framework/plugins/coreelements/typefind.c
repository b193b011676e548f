/* typefind: gathers the stream's first bytes, announces their type with
 * "have-type" and as the caps that go on, then passes everything on. */
#include "coreelements.h"

/* Bytes to gather before deciding, unless caps are forced or the stream ends sooner. */
#define TYPE_FIND_WINDOW 4096

typedef struct {
  CrvElement parent;
  CrvPad *sinkpad;
  CrvPad *srcpad;
  /* with the object lock */
  CrvCaps *caps; /* what was found */
  /* The lowest probability that decide accepts. */
  guint minimum;
  CrvCaps *force_caps;
  /* with the sink pad's stream lock */
  GByteArray *data;
  /* In order of arrival, owning a reference to each item until release_held or reset. */
  GList *held; /* events and buffers before the type is known */
  /* Once TRUE, buffers and events are no longer held but passed straight on. */
  gboolean found;
} CrvTypeFindElement;

typedef CrvElementClass CrvTypeFindElementClass;

G_DEFINE_TYPE (CrvTypeFindElement, crv_type_find_element, CRV_TYPE_ELEMENT)

#define TYPE_FIND(obj) ((CrvTypeFindElement *) (obj))
#define FIELD(name) G_STRUCT_OFFSET (CrvTypeFindElement, name)

enum { PROP_0, PROP_CAPS, PROP_MINIMUM, PROP_FORCE_CAPS };
enum { SIGNAL_HAVE_TYPE, N_SIGNALS };
static guint signals[N_SIGNALS];
static GParamSpec *found_caps;

/* Returns a reference of the caller's own, or NULL when no caps are forced. Taking it under the
   lock keeps the caps alive if the property is changed meanwhile. */
static CrvCaps *
forced_caps (CrvTypeFindElement *self)
{
  CRV_OBJECT_LOCK (self);
  CrvCaps *caps = self->force_caps ? crv_caps_ref (self->force_caps) : NULL;
  CRV_OBJECT_UNLOCK (self);
  return caps;
}

/* Back to the state before the first byte. Except in finalize, the caller holds the sink pad's
   stream lock. */
static void
reset (CrvTypeFindElement *self)
{
  g_byte_array_set_size (self->data, 0);
  g_list_free_full (self->held, (GDestroyNotify) crv_mini_object_unref);
  self->held = NULL;
  self->found = FALSE;
}

/* Sends the held items on; CRV_FLOW_OK when all went. */
static CrvFlowReturn
release_held (CrvTypeFindElement *self)
{
  /* The list is detached first, and each item's reference goes to a push or is dropped. With
     [event, A, B] held and A answered by an error, B is released unsent and the error returned. */
  GList *held = self->held;
  self->held = NULL;
  CrvFlowReturn ret = CRV_FLOW_OK;
  for (GList *l = held; l; l = l->next) {
    CrvMiniObject *item = l->data;
    if (ret != CRV_FLOW_OK)
      crv_mini_object_unref (item);
    else if (CRV_MINI_OBJECT_TYPE (item) == CRV_TYPE_BUFFER)
      ret = crv_pad_push (self->srcpad, (CrvBuffer *) item);
    else
      crv_pad_push_event (self->srcpad, (CrvEvent *) item);
  }
  g_list_free (held);
  return ret;
}

/* Decides on the data so far; FALSE when nothing matched. */
static gboolean
decide (CrvTypeFindElement *self)
{
  /* Forced caps skip the helper and so keep this value, which also goes out with "have-type".
     Otherwise the helper stores its own. */
  CrvTypeFindProbability probability = CRV_TYPE_FIND_MAXIMUM;
  CrvCaps *caps = forced_caps (self);
  if (caps == NULL)
    caps = crv_type_find_helper_for_data (G_OBJECT (self), self->data->data, self->data->len, &probability);
  CRV_OBJECT_LOCK (self);
  guint minimum = self->minimum;
  CRV_OBJECT_UNLOCK (self);
  /* A match that is too weak is treated like no match: its caps are released and the element posts
     an error. */
  if (caps == NULL || probability < minimum) {
    if (caps)
      crv_caps_unref (caps);
    CRV_ELEMENT_ERROR (self, STREAM, TYPE_NOT_FOUND, (NULL), (NULL));
    return FALSE;
  }
  self->found = TRUE;
  CRV_OBJECT_LOCK (self);
  crv_caps_replace (&self->caps, caps);
  CRV_OBJECT_UNLOCK (self);
  /* The object lock is free again here, because a handler may cause a caps query, and
     type_find_src_query takes that lock. */
  g_object_notify_by_pspec (G_OBJECT (self), found_caps);
  /* Emitted before the held items are released, so handlers learn the type before any buffer goes
     downstream. */
  g_signal_emit (self, signals[SIGNAL_HAVE_TYPE], 0, (guint) probability, caps);
  /* The caps go out after the stream start and before the segment. */
  GList *after_start = self->held;
  /* Stops at the first item that is not a stream start. If there is none, after_start is NULL and
     g_list_insert_before appends. So [stream start, segment, A] becomes [stream start, caps,
     segment, A]. */
  while (after_start && CRV_MINI_OBJECT_TYPE (after_start->data) == CRV_TYPE_EVENT
      && CRV_EVENT_TYPE (after_start->data) == CRV_EVENT_STREAM_START)
    after_start = after_start->next;
  self->held = g_list_insert_before (self->held, after_start, crv_event_new_caps (caps));
  crv_caps_unref (caps);
  return TRUE;
}

static CrvFlowReturn
type_find_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvTypeFindElement *self = TYPE_FIND (parent);
  if (self->found)
    return crv_pad_push (self->srcpad, buffer);
  gsize size;
  const guint8 *data = crv_buffer_get_data (buffer, &size);
  /* The bytes are copied for detection only; the buffer itself is held and later goes on
     unchanged. */
  g_byte_array_append (self->data, data, (guint) size);
  self->held = g_list_append (self->held, buffer);
  CrvCaps *forced = forced_caps (self);
  /* Buffers of 3000 and 1500 bytes: after the first, 3000 is below 4096 and it waits; after the
     second, 4500 is enough. With forced caps the first buffer settles it. */
  gboolean wait = self->data->len < TYPE_FIND_WINDOW && forced == NULL;
  if (forced)
    crv_caps_unref (forced);
  if (wait)
    return CRV_FLOW_OK;
  /* On failure the buffer is not released here, since held owns it until reset. */
  if (!decide (self))
    return CRV_FLOW_ERROR;
  return release_held (self);
}

static gboolean
type_find_sink_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvTypeFindElement *self = TYPE_FIND (parent);
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_CAPS:
      crv_event_unref (event); /* the found type replaces upstream's */
      return TRUE;
    /* Flushes go on at once, even while other events are held. */
    case CRV_EVENT_FLUSH_START:
    case CRV_EVENT_FLUSH_STOP:
      return crv_pad_event_default (pad, parent, event);
    case CRV_EVENT_EOS:
      if (!self->found) {
        /* A short stream: decide on what there is. */
        if (!decide (self)) {
          crv_event_unref (event);
          return FALSE;
        }
        /* The held items have to go out before the end of stream that follows them. */
        release_held (self);
      }
      return crv_pad_event_default (pad, parent, event);
    default:
      /* Before the type is known, serialized events wait in held to keep their order with the
         buffers. The caps event has to come ahead of most of them. */
      if (self->found || !crv_event_is_serialized (event))
        return crv_pad_event_default (pad, parent, event);
      self->held = g_list_append (self->held, event);
      return TRUE;
  }
}

/* Until the type is known the caps are what was found, or anything. */
static gboolean
type_find_src_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  CrvTypeFindElement *self = TYPE_FIND (parent);
  if (CRV_QUERY_TYPE (query) != CRV_QUERY_CAPS)
    return crv_pad_query_default (pad, parent, query);
  CRV_OBJECT_LOCK (self);
  /* The reference is taken under the lock because decide may replace the caps from the streaming
     thread. */
  CrvCaps *caps = self->caps ? crv_caps_ref (self->caps) : crv_caps_new_any ();
  CRV_OBJECT_UNLOCK (self);
  crv_query_set_caps_result (query, caps);
  crv_caps_unref (caps);
  return TRUE;
}

static CrvStateChangeResult
type_find_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvTypeFindElement *self = TYPE_FIND (element);
  CrvStateChangeResult ret = CRV_ELEMENT_CLASS (crv_type_find_element_parent_class)->change_state (element,
      transition);
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY || transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    /* Waits for a chain call in progress, which works on the same data and held list. */
    CRV_PAD_STREAM_LOCK (self->sinkpad);
    reset (self);
    CRV_PAD_STREAM_UNLOCK (self->sinkpad);
  }
  return ret;
}

static void
type_find_dispose (GObject *object)
{
  CrvTypeFindElement *self = TYPE_FIND (object);
  self->sinkpad = self->srcpad = NULL; /* the element's pad list owns them */
  G_OBJECT_CLASS (crv_type_find_element_parent_class)->dispose (object);
}

static void
type_find_finalize (GObject *object)
{
  CrvTypeFindElement *self = TYPE_FIND (object);
  crv_core_element_clear_properties (object);
  /* Has to come before the array is released, as it sets the array's size. */
  reset (self);
  g_byte_array_unref (self->data);
  G_OBJECT_CLASS (crv_type_find_element_parent_class)->finalize (object);
}

static void
crv_type_find_element_class_init (CrvTypeFindElementClass *klass)
{
  crv_core_element_class_init (klass, &crv_core_sink_template, &crv_core_src_template, "TypeFind", "Generic",
      "Finds the media type of a stream");
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->dispose = type_find_dispose;
  object_class->finalize = type_find_finalize;
  klass->change_state = type_find_change_state;

  /* Kept in a static so that decide can notify by spec. */
  found_caps = g_param_spec_boxed ("caps", "caps", "detected capabilities in stream", CRV_TYPE_CAPS,
      G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  crv_core_element_bind_property (klass, PROP_CAPS, FIELD (caps), found_caps);
  crv_core_element_bind_property (klass, PROP_MINIMUM, FIELD (minimum), g_param_spec_uint ("minimum", "minimum",
      "minimum probability required to accept caps", 1, 100, 1, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  crv_core_element_bind_property (klass, PROP_FORCE_CAPS, FIELD (force_caps), g_param_spec_boxed ("force-caps",
      "force caps", "force caps without doing a typefind", CRV_TYPE_CAPS, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

  /* Handlers get the probability and the caps, in that order. */
  signals[SIGNAL_HAVE_TYPE] = g_signal_new ("have-type", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL,
      NULL, NULL, G_TYPE_NONE, 2, G_TYPE_UINT, CRV_TYPE_CAPS);
}

static void
crv_type_find_element_init (CrvTypeFindElement *self)
{
  /* Matches the default in the param spec; the field would otherwise start at 0. */
  self->minimum = 1;
  self->data = g_byte_array_new ();
  crv_core_element_add_pads (CRV_ELEMENT (self), &self->sinkpad, &self->srcpad);
  crv_pad_set_chain_function (self->sinkpad, type_find_chain);
  crv_pad_set_event_function (self->sinkpad, type_find_sink_event);
  crv_pad_set_query_function (self->srcpad, type_find_src_query);
}
