/* The pipelines alive in the process. Entries are weak references, so the
 * list keeps no pipeline alive and never hands out one whose last
 * reference is being dropped in another thread; a pipeline's entry leaves
 * the list when the pipeline is disposed. */
#include "crv-private.h"

static GMutex lock;
static GQueue entries = G_QUEUE_INIT;

static void
pipeline_disposed (gpointer data, GObject *where_the_object_was)
{
  (void) where_the_object_was;
  GWeakRef *entry = data;
  g_mutex_lock (&lock);
  g_queue_remove (&entries, entry);
  g_mutex_unlock (&lock);
  g_weak_ref_clear (entry);
  g_free (entry);
}

void
_crv_live_pipelines_add (CrvPipeline *pipeline)
{
  GWeakRef *entry = g_new0 (GWeakRef, 1);
  g_weak_ref_init (entry, pipeline);
  g_object_weak_ref (G_OBJECT (pipeline), pipeline_disposed, entry);
  g_mutex_lock (&lock);
  g_queue_push_tail (&entries, entry);
  g_mutex_unlock (&lock);
}

GList *
crv_live_pipelines_list (void)
{
  GList *pipelines = NULL;
  g_mutex_lock (&lock);
  for (GList *l = entries.tail; l; l = l->prev) {
    GObject *pipeline = g_weak_ref_get (l->data);
    if (pipeline)
      pipelines = g_list_prepend (pipelines, pipeline);
  }
  g_mutex_unlock (&lock);
  return pipelines;
}
