/* Streaming tasks, one thread each. */
#include "corvane/corvane.h"

struct _CrvTask {
  GMutex lock;
  GCond cond;
  CrvTaskState state; /* with lock */
  GThread *thread;
  GThread *joining; /* the thread a join waits for; thread is NULL then */
  gchar *name;
  GRecMutex *stream_lock;
  CrvTaskFunction func;
  gpointer user_data;
  GDestroyNotify notify;
  gboolean detached; /* freed from its own thread: the thread frees it on leaving */
};

CrvTask *
crv_task_new (CrvTaskFunction func, gpointer user_data, GDestroyNotify notify)
{
  CrvTask *task = g_new0 (CrvTask, 1);
  g_mutex_init (&task->lock);
  g_cond_init (&task->cond);
  task->state = CRV_TASK_STOPPED;
  task->func = func;
  task->user_data = user_data;
  task->notify = notify;
  task->name = g_strdup ("crvtask");
  return task;
}

void
crv_task_set_lock (CrvTask *task, GRecMutex *mutex)
{
  task->stream_lock = mutex;
}

void
crv_task_set_name (CrvTask *task, const gchar *name)
{
  g_free (task->name);
  task->name = g_strndup (name, 15); /* thread names are short */
}

static void
task_destroy (CrvTask *task)
{
  if (task->notify)
    task->notify (task->user_data);
  g_mutex_clear (&task->lock);
  g_cond_clear (&task->cond);
  g_free (task->name);
  g_free (task);
}

static gpointer
task_thread (gpointer data)
{
  CrvTask *task = data;
  g_mutex_lock (&task->lock);
  for (;;) {
    while (task->state == CRV_TASK_PAUSED)
      g_cond_wait (&task->cond, &task->lock);
    if (task->state == CRV_TASK_STOPPED)
      break;
    g_mutex_unlock (&task->lock);
    if (task->stream_lock)
      g_rec_mutex_lock (task->stream_lock);
    task->func (task->user_data);
    if (task->stream_lock)
      g_rec_mutex_unlock (task->stream_lock);
    g_mutex_lock (&task->lock);
  }
  gboolean detached = task->detached;
  g_mutex_unlock (&task->lock);
  if (detached)
    task_destroy (task);
  return NULL;
}

static gboolean
set_state (CrvTask *task, CrvTaskState state)
{
  GThread *old_thread = NULL;
  g_mutex_lock (&task->lock);
  GThread *self = g_thread_self ();
  gboolean own_thread = task->thread == self || task->joining == self;
  if (state != CRV_TASK_STOPPED && task->state == CRV_TASK_STOPPED && own_thread
      && (state == CRV_TASK_PAUSED || task->joining == self)) {
    /* The thread pausing itself as it is being stopped, or going on while
     * it is being joined: it stays stopped, or the join would never end. */
    g_mutex_unlock (&task->lock);
    return FALSE;
  }
  if (state != CRV_TASK_STOPPED && task->thread == NULL) {
    task->state = state;
    task->thread = g_thread_new (task->name, task_thread, task);
  } else if (state != CRV_TASK_STOPPED && task->state == CRV_TASK_STOPPED && !own_thread) {
    /* Restarted before the old thread was joined: wait for it first. */
    old_thread = task->thread;
    task->thread = NULL;
    task->joining = old_thread;
  } else {
    task->state = state;
    g_cond_broadcast (&task->cond);
  }
  g_mutex_unlock (&task->lock);
  if (old_thread) {
    g_thread_join (old_thread);
    g_mutex_lock (&task->lock);
    task->joining = NULL;
    g_mutex_unlock (&task->lock);
    return set_state (task, state);
  }
  return TRUE;
}

gboolean crv_task_start (CrvTask *task) { return set_state (task, CRV_TASK_STARTED); }
gboolean crv_task_pause (CrvTask *task) { return set_state (task, CRV_TASK_PAUSED); }
gboolean crv_task_stop (CrvTask *task) { return set_state (task, CRV_TASK_STOPPED); }

CrvTaskState
crv_task_get_state (CrvTask *task)
{
  g_mutex_lock (&task->lock);
  CrvTaskState state = task->state;
  g_mutex_unlock (&task->lock);
  return state;
}

gboolean
crv_task_join (CrvTask *task)
{
  g_mutex_lock (&task->lock);
  GThread *thread = task->thread;
  if (thread == g_thread_self ()) {
    g_mutex_unlock (&task->lock);
    g_critical ("a task cannot join its own thread");
    return FALSE;
  }
  task->thread = NULL;
  task->joining = thread;
  g_mutex_unlock (&task->lock);
  if (thread)
    g_thread_join (thread);
  g_mutex_lock (&task->lock);
  task->joining = NULL;
  g_mutex_unlock (&task->lock);
  return TRUE;
}

void
crv_task_free (CrvTask *task)
{
  if (task == NULL)
    return;
  crv_task_stop (task);
  g_mutex_lock (&task->lock);
  gboolean own_thread = task->thread != NULL && task->thread == g_thread_self ();
  if (own_thread) {
    /* Stopped from within: the thread cannot wait for itself, so it goes
     * on until its function returns and then frees the task. */
    task->detached = TRUE;
    g_thread_unref (task->thread);
    task->thread = NULL;
  }
  g_mutex_unlock (&task->lock);
  if (own_thread)
    return;
  crv_task_join (task);
  task_destroy (task);
}
