/* Streaming tasks: a thread that calls a function over and over, under a
 * stream lock, until it is paused or stopped. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

typedef void (*CrvTaskFunction) (gpointer user_data);

typedef enum {
  CRV_TASK_STARTED,
  CRV_TASK_STOPPED,
  CRV_TASK_PAUSED
} CrvTaskState;

CrvTask *crv_task_new (CrvTaskFunction func, gpointer user_data, GDestroyNotify notify);
/* The lock held around each call (a pad's stream lock). */
void crv_task_set_lock (CrvTask *task, GRecMutex *mutex);
void crv_task_set_name (CrvTask *task, const gchar *name);
gboolean crv_task_start (CrvTask *task);
gboolean crv_task_pause (CrvTask *task);
gboolean crv_task_stop (CrvTask *task);
/* Waits for the thread to end; the task must be stopped, and this is never
 * called from the task's own thread. */
gboolean crv_task_join (CrvTask *task);
CrvTaskState crv_task_get_state (CrvTask *task);
/* Stops, joins and frees; called from the task's own thread it returns at
 * once and the thread frees the task when its function returns. */
void crv_task_free (CrvTask *task);

G_END_DECLS
