/* Timer resolution in place of the Windows multimedia timer calls. */

#ifndef CRV_COMPAT_TIMER_H
#define CRV_COMPAT_TIMER_H

#include <glib.h>

G_BEGIN_DECLS

typedef struct {
  guint period_min;             /* milliseconds */
  guint period_max;
} CrvCompatTimeCaps;

/* 0 on success. The periods are those of the monotonic clock, in whole
 * milliseconds: its resolution rounded up, at least 1. */
guint crv_compat_time_get_dev_caps (CrvCompatTimeCaps *caps);

/* 0 on success. Linux timers need no raised resolution: the calls only check
 * that the period lies within the capabilities. */
guint crv_compat_time_begin_period (guint period_ms);
guint crv_compat_time_end_period (guint period_ms);

/* What the console programs do at start: asks for the finest period the
 * capabilities allow (at least 1 ms) and returns it, or warns with the
 * failing call's code and returns 0. End it with crv_compat_time_end_period
 * when it is not 0. */
guint crv_compat_time_request_precision (void);

G_END_DECLS

#endif /* CRV_COMPAT_TIMER_H */
