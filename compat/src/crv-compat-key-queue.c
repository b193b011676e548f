/*
 * Carries keys from any thread to the default main context, where func receives them in push
 * order. A push stores a copy and attaches an idle source if none is pending; each dispatch hands
 * over one key, so other sources get their turn in between. The lock guards the list and the
 * source pointer.
 */
#include "crv-compat-keys.h"

struct _CrvCompatKeyQueue {
  gint refs;                    /* atomic: the owner's and the pending source's */
  GMutex lock;
  GQueue keys;
  GSource *source;              /* the one pending idle source, or NULL */
  gboolean closed;              /* main thread only */
  CrvCompatKeyQueueFunc func;
  gpointer user_data;
};

static void
queue_unref (gpointer data)
{
  CrvCompatKeyQueue *queue = data;

  if (!g_atomic_int_dec_and_test (&queue->refs))
    return;
  g_queue_clear_full (&queue->keys, g_free);
  g_mutex_clear (&queue->lock);
  g_free (queue);
}

/* One key per dispatch; the source stays while keys wait. */
static gboolean
deliver_one (gpointer data)
{
  CrvCompatKeyQueue *queue = data;
  CrvCompatKey *key;
  gboolean more;

  g_mutex_lock (&queue->lock);
  key = g_queue_pop_head (&queue->keys);
  more = !g_queue_is_empty (&queue->keys);
  /* Cleared under the same lock as the pop, so a push either finds a source that will still run or
     attaches a new one; no key is stranded. */
  if (!more)
    g_clear_pointer (&queue->source, g_source_unref);
  g_mutex_unlock (&queue->lock);
  /* Called without the lock, so func may push keys or free the queue. The running dispatch still
     holds the source's reference, which keeps closed readable afterwards. */
  if (key != NULL && !queue->closed)
    queue->func (key, queue->user_data);
  g_free (key);
  return more && !queue->closed;
}

CrvCompatKeyQueue *
crv_compat_key_queue_new (CrvCompatKeyQueueFunc func, gpointer user_data)
{
  CrvCompatKeyQueue *queue = g_new0 (CrvCompatKeyQueue, 1);

  queue->refs = 1;
  g_mutex_init (&queue->lock);
  g_queue_init (&queue->keys);
  queue->func = func;
  queue->user_data = user_data;
  return queue;
}

void
crv_compat_key_queue_push (CrvCompatKeyQueue *queue, const CrvCompatKey *key)
{
  g_mutex_lock (&queue->lock);
  g_queue_push_tail (&queue->keys, g_memdup2 (key, sizeof *key));
  if (queue->source == NULL) {
    queue->source = g_idle_source_new ();
    g_source_set_priority (queue->source, G_PRIORITY_DEFAULT_IDLE);
    g_atomic_int_inc (&queue->refs);
    g_source_set_callback (queue->source, deliver_one, queue, queue_unref);
    g_source_attach (queue->source, NULL);
  }
  g_mutex_unlock (&queue->lock);
}

void
crv_compat_key_queue_free (CrvCompatKeyQueue *queue)
{
  if (queue == NULL)
    return;
  queue->closed = TRUE;
  g_mutex_lock (&queue->lock);
  if (queue->source != NULL) {
    /* Destroying the source can drop its reference right here, with the lock held. The owner's
       reference, released last, keeps the mutex alive until it is unlocked. */
    g_source_destroy (queue->source);
    g_clear_pointer (&queue->source, g_source_unref);
  }
  g_mutex_unlock (&queue->lock);
  queue_unref (queue);
}
