/* CrvCollectPads: one buffer held per sink pad, collected once every pad
 * has one or has ended. A chain that finds its pad still holding a buffer
 * waits for the collect function to pop it; collect functions run one at a
 * time, without the lock that guards the data. */
#include "crvruntime-private.h"

/* Ties several sink pads to one callback. Adding a pad installs the chain and event functions and
   hangs a CrvCollectData on the pad, through which both find their set. A chain stores its buffer
   there and runs the collect loop in its own thread, so the pad that completes the set does the
   work. The callback takes buffers with pop, which wakes chains waiting for their slot. The last
   result is shared: anything but OK stops the loop and answers later chains until a flush stop or
   a start resets it. */
struct _CrvCollectPads {
  CrvObject object;
  GMutex lock; /* guards the fields below; waiting chains use cond */
  GCond cond;
  GList *data; /* CrvCollectData */
  gboolean started;
  CrvFlowReturn result; /* what the last collect answered */
  GMutex collect_lock;  /* one collect function at a time */
  CrvCollectPadsFunction func;
  gpointer func_data;
  CrvCollectPadsEventFunction event_func;
  gpointer event_data;
};

struct _CrvCollectPadsClass {
  CrvObjectClass parent_class;
};

G_DEFINE_TYPE (CrvCollectPads, crv_collect_pads, CRV_TYPE_OBJECT)

static GQuark
data_quark (void)
{
  return g_quark_from_static_string ("crv-collect-data");
}

static CrvCollectData *
data_of (CrvPad *pad)
{
  return g_object_get_qdata (G_OBJECT (pad), data_quark ());
}

/* The pad no longer leads here. */
static void
data_free (gpointer item)
{
  CrvCollectData *data = item;
  /* The link is cleared while the pad reference is still held, since the next line may drop the
     last one. */
  g_object_set_qdata (G_OBJECT (data->pad), data_quark (), NULL);
  g_object_unref (data->pad);
  if (data->buffer)
    crv_buffer_unref (data->buffer);
  g_free (data);
}

/* Every pad holds a buffer or has ended. Called with lock held. */
static gboolean
complete_locked (CrvCollectPads *pads)
{
  /* An empty set counts as incomplete, or the function would be called with no pad to serve. */
  if (pads->data == NULL)
    return FALSE;
  for (GList *l = pads->data; l; l = l->next) {
    CrvCollectData *data = l->data;
    /* A pad that has ended but still holds a buffer counts as ready through that buffer. */
    if (data->buffer == NULL && !data->eos)
      return FALSE;
  }
  return TRUE;
}

/* Collects while the set is complete and the function makes progress. */
static CrvFlowReturn
collect (CrvCollectPads *pads)
{
  /* The order is collect_lock, then lock. Only lock is released around the function, so it can
     peek and pop, but it must not call crv_collect_pads_remove_pad, which would take collect_lock
     again in the same thread. */
  g_mutex_lock (&pads->collect_lock);
  g_mutex_lock (&pads->lock);
  CrvFlowReturn ret = pads->result;
  /* The tests are repeated after each run. A function that answers OK without popping is called
     again at once, because the set is still complete. */
  while (ret == CRV_FLOW_OK && pads->started && complete_locked (pads) && pads->func) {
    g_mutex_unlock (&pads->lock);
    ret = pads->func (pads, pads->func_data);
    g_mutex_lock (&pads->lock);
    pads->result = ret;
    g_cond_broadcast (&pads->cond);
    /* Once all pads have ended and are empty the set stays complete, so without this stop the loop
       would never finish. The function still gets one call in that state, in which it can handle
       the end. */
    gboolean all_ended = TRUE;
    for (GList *l = pads->data; l; l = l->next)
      all_ended &= ((CrvCollectData *) l->data)->eos && ((CrvCollectData *) l->data)->buffer == NULL;
    if (all_ended)
      break;
  }
  g_mutex_unlock (&pads->lock);
  g_mutex_unlock (&pads->collect_lock);
  return ret;
}

static CrvFlowReturn
collect_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) parent;
  CrvCollectData *data = data_of (pad);
  CrvCollectPads *pads = data->collect;
  g_mutex_lock (&pads->lock);
  /* The wait ends when the slot is emptied, the set is stopped or a collect fails; the code behind
     each of these broadcasts cond. */
  while (data->buffer && pads->started && pads->result == CRV_FLOW_OK)
    g_cond_wait (&pads->cond, &pads->lock);
  CrvFlowReturn ret = !pads->started ? CRV_FLOW_FLUSHING : pads->result;
  /* The slot takes over the chain's reference. On any other result the buffer is released below. */
  if (ret == CRV_FLOW_OK)
    data->buffer = buffer;
  g_mutex_unlock (&pads->lock);
  if (ret != CRV_FLOW_OK) {
    crv_buffer_unref (buffer);
    return ret;
  }
  return collect (pads);
}

static gboolean
collect_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvCollectData *data = data_of (pad);
  CrvCollectPads *pads = data->collect;
  switch (CRV_EVENT_TYPE (event)) {
    /* The event is consumed here and does not reach event_func; the function learns of the end
       through the collect call. The flag is set first, so this pad's empty slot no longer holds
       the set back. */
    case CRV_EVENT_EOS:
      g_mutex_lock (&pads->lock);
      data->eos = TRUE;
      g_mutex_unlock (&pads->lock);
      crv_event_unref (event);
      collect (pads);
      return TRUE;
    case CRV_EVENT_FLUSH_START:
      g_mutex_lock (&pads->lock);
      if (data->buffer)
        g_clear_pointer (&data->buffer, crv_buffer_unref);
      g_cond_broadcast (&pads->cond);
      g_mutex_unlock (&pads->lock);
      break;
    case CRV_EVENT_FLUSH_STOP:
      g_mutex_lock (&pads->lock);
      data->eos = FALSE;
      /* This resets the result for the whole set, not just for the flushed pad. */
      pads->result = CRV_FLOW_OK;
      crv_segment_init (&data->segment, CRV_FORMAT_UNDEFINED);
      g_mutex_unlock (&pads->lock);
      break;
    case CRV_EVENT_SEGMENT: {
      const CrvSegment *segment;
      crv_event_parse_segment (event, &segment);
      g_mutex_lock (&pads->lock);
      data->segment = *segment;
      g_mutex_unlock (&pads->lock);
      break;
    }
    default:
      break;
  }
  /* An event function replaces the default handling, so passing the event on is up to it. */
  if (pads->event_func)
    return pads->event_func (pads, data, event, pads->event_data);
  return crv_pad_event_default (pad, parent, event);
}

CrvCollectPads *
crv_collect_pads_new (void)
{
  return g_object_ref_sink (g_object_new (CRV_TYPE_COLLECT_PADS, NULL));
}

void
crv_collect_pads_set_function (CrvCollectPads *pads, CrvCollectPadsFunction func, gpointer user_data)
{
  g_return_if_fail (CRV_IS_COLLECT_PADS (pads));
  g_mutex_lock (&pads->lock);
  pads->func = func;
  pads->func_data = user_data;
  g_mutex_unlock (&pads->lock);
}

void
crv_collect_pads_set_event_function (CrvCollectPads *pads, CrvCollectPadsEventFunction func, gpointer user_data)
{
  g_return_if_fail (CRV_IS_COLLECT_PADS (pads));
  g_mutex_lock (&pads->lock);
  pads->event_func = func;
  pads->event_data = user_data;
  g_mutex_unlock (&pads->lock);
}

CrvCollectData *
crv_collect_pads_add_pad (CrvCollectPads *pads, CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_COLLECT_PADS (pads) && CRV_IS_PAD (pad) && CRV_PAD_IS_SINK (pad), NULL);
  CrvCollectData *data = g_new0 (CrvCollectData, 1);
  /* A plain pointer without a reference; the set frees its records when it is finalized. */
  data->collect = pads;
  data->pad = g_object_ref (pad);
  crv_segment_init (&data->segment, CRV_FORMAT_UNDEFINED);
  /* Attached before the two functions are installed, because both use the record without a NULL
     test. */
  g_object_set_qdata (G_OBJECT (pad), data_quark (), data);
  crv_pad_set_chain_function (pad, collect_chain);
  crv_pad_set_event_function (pad, collect_event);
  g_mutex_lock (&pads->lock);
  pads->data = g_list_append (pads->data, data);
  g_mutex_unlock (&pads->lock);
  return data;
}

gboolean
crv_collect_pads_remove_pad (CrvCollectPads *pads, CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_COLLECT_PADS (pads) && CRV_IS_PAD (pad), FALSE);
  g_mutex_lock (&pads->lock);
  CrvCollectData *data = data_of (pad);
  /* The record on the pad may belong to another set, so it must also be in this list. */
  gboolean found = data && g_list_find (pads->data, data);
  if (found) {
    pads->data = g_list_remove (pads->data, data);
    data_free (data);
    g_cond_broadcast (&pads->cond);
  }
  g_mutex_unlock (&pads->lock);
  /* The set may be complete without it. */
  if (found)
    collect (pads);
  return found;
}

void
crv_collect_pads_start (CrvCollectPads *pads)
{
  g_mutex_lock (&pads->lock);
  pads->started = TRUE;
  pads->result = CRV_FLOW_OK;
  for (GList *l = pads->data; l; l = l->next)
    ((CrvCollectData *) l->data)->eos = FALSE;
  g_mutex_unlock (&pads->lock);
}

void
crv_collect_pads_stop (CrvCollectPads *pads)
{
  g_mutex_lock (&pads->lock);
  /* Cleared under lock before the broadcast, so woken chains answer FLUSHING. */
  pads->started = FALSE;
  for (GList *l = pads->data; l; l = l->next) {
    CrvCollectData *data = l->data;
    if (data->buffer)
      g_clear_pointer (&data->buffer, crv_buffer_unref);
  }
  g_cond_broadcast (&pads->cond);
  g_mutex_unlock (&pads->lock);
}

GList *
crv_collect_pads_get_data (CrvCollectPads *pads)
{
  g_mutex_lock (&pads->lock);
  /* Only the list is copied: the caller frees it, while the records still belong to the set. */
  GList *data = g_list_copy (pads->data);
  g_mutex_unlock (&pads->lock);
  return data;
}

CrvBuffer *
crv_collect_pads_peek (CrvCollectPads *pads, CrvCollectData *data)
{
  g_mutex_lock (&pads->lock);
  /* The caller gets a reference of its own and the slot stays full, so a waiting chain goes on
     waiting. */
  CrvBuffer *buffer = data->buffer ? crv_buffer_ref (data->buffer) : NULL;
  g_mutex_unlock (&pads->lock);
  return buffer;
}

CrvBuffer *
crv_collect_pads_pop (CrvCollectPads *pads, CrvCollectData *data)
{
  g_mutex_lock (&pads->lock);
  /* The slot's reference passes to the caller, who must release it; an empty slot gives NULL. */
  CrvBuffer *buffer = data->buffer;
  data->buffer = NULL;
  g_cond_broadcast (&pads->cond);
  g_mutex_unlock (&pads->lock);
  return buffer;
}

static void
crv_collect_pads_finalize (GObject *object)
{
  CrvCollectPads *pads = CRV_COLLECT_PADS (object);
  g_list_free_full (pads->data, data_free);
  g_mutex_clear (&pads->lock);
  g_mutex_clear (&pads->collect_lock);
  g_cond_clear (&pads->cond);
  G_OBJECT_CLASS (crv_collect_pads_parent_class)->finalize (object);
}

static void
crv_collect_pads_class_init (CrvCollectPadsClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_collect_pads_finalize;
}

static void
crv_collect_pads_init (CrvCollectPads *pads)
{
  g_mutex_init (&pads->lock);
  g_mutex_init (&pads->collect_lock);
  g_cond_init (&pads->cond);
}
