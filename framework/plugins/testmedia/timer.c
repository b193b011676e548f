/* The wall-clock timer of the plugin's sources. */
#include "timer.h"

/* Runs one thread that waits for the time of each item in turn and hands it to a callback. The
   lock guards the stop flag, and the condition lets a stop cut a wait short. The other fields are
   set before the thread starts. */
struct _TestTimer {
  GMutex lock;
  GCond cond;
  gboolean stop;
  GPtrArray *items; /* sorted by time; borrowed pointers */
  guint64 (*time_of) (gpointer item);
  TestTimerFunc func;
  gpointer user_data;
  GThread *thread;
};

static gpointer
run (gpointer data)
{
  TestTimer *timer = data;
  gint64 start = g_get_monotonic_time ();
  g_mutex_lock (&timer->lock);
  for (guint next = 0; !timer->stop && next < timer->items->len;) {
    gpointer item = g_ptr_array_index (timer->items, next);
    /* Nanoseconds become the microseconds of the monotonic clock: 1500000000 is due 1500000 after
       the start. */
    gint64 due = start + (gint64) (timer->time_of (item) / 1000);
    if (g_get_monotonic_time () < due) {
      g_cond_wait_until (&timer->cond, &timer->lock, due);
      /* Goes back to check stop and clock again, as a wait can end early. */
      continue;
    }
    next++;
    /* Released during the callback so test_timer_stop can set the flag meanwhile. The callback
       must not stop its own timer, since the thread would then join itself. */
    g_mutex_unlock (&timer->lock);
    timer->func (item, timer->user_data);
    g_mutex_lock (&timer->lock);
  }
  g_mutex_unlock (&timer->lock);
  return NULL;
}

static gint
by_time (gconstpointer a, gconstpointer b, gpointer data)
{
  guint64 (*time_of) (gpointer item) = (guint64 (*) (gpointer)) data;
  guint64 ta = time_of (*(gpointer const *) a), tb = time_of (*(gpointer const *) b);
  /* Compared, not subtracted: a 64-bit difference may not fit a gint. */
  return ta < tb ? -1 : ta > tb;
}

TestTimer *
test_timer_start (GPtrArray *items, guint64 (*time_of) (gpointer item), TestTimerFunc func, gpointer user_data)
{
  TestTimer *timer = g_new0 (TestTimer, 1);
  g_mutex_init (&timer->lock);
  g_cond_init (&timer->cond);
  timer->items = g_ptr_array_copy (items, NULL, NULL);
  g_ptr_array_sort_with_data (timer->items, by_time, (gpointer) time_of);
  timer->time_of = time_of;
  timer->func = func;
  timer->user_data = user_data;
  timer->thread = g_thread_new ("crvtest-timer", run, timer);
  return timer;
}

void
test_timer_stop (TestTimer *timer)
{
  if (timer == NULL)
    return;
  g_mutex_lock (&timer->lock);
  timer->stop = TRUE;
  g_cond_broadcast (&timer->cond);
  g_mutex_unlock (&timer->lock);
  g_thread_join (timer->thread);
  g_ptr_array_unref (timer->items);
  g_mutex_clear (&timer->lock);
  g_cond_clear (&timer->cond);
  g_free (timer);
}
