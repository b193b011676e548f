/* A thread that calls back at given times after its start, until stopped;
 * shared by the plugin's sources for what happens on the wall clock. */
#pragma once

#include <glib.h>

typedef struct _TestTimer TestTimer;
typedef void (*TestTimerFunc) (gpointer item, gpointer user_data);

/* items: pointers handed back in time order; time_of gives each one's time
 * in nanoseconds after the start. */
TestTimer *test_timer_start (GPtrArray *items, guint64 (*time_of) (gpointer item), TestTimerFunc func,
    gpointer user_data);
/* Ends the thread and waits for it; NULL is allowed. */
void test_timer_stop (TestTimer *timer);
