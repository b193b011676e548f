/* Clocks: the system clock (monotonic) that pipelines select, with waits
 * that an unschedule ends early. */
#pragma once

#include <corvane/crvobject.h>

G_BEGIN_DECLS

#define CRV_SECOND ((CrvClockTimeDiff) G_GINT64_CONSTANT (1000000000))
#define CRV_MSECOND ((CrvClockTimeDiff) (CRV_SECOND / G_GINT64_CONSTANT (1000)))
#define CRV_USECOND ((CrvClockTimeDiff) (CRV_SECOND / G_GINT64_CONSTANT (1000000)))
#define CRV_NSECOND ((CrvClockTimeDiff) (CRV_SECOND / G_GINT64_CONSTANT (1000000000)))

/* Printing a time as "%u:%02u:%02u.%09u". */
#define CRV_TIME_FORMAT "u:%02u:%02u.%09u"
#define CRV_TIME_ARGS(t) \
  CRV_CLOCK_TIME_IS_VALID (t) ? (guint) (((CrvClockTime) (t)) / (CRV_SECOND * 60 * 60)) : 99, \
  CRV_CLOCK_TIME_IS_VALID (t) ? (guint) ((((CrvClockTime) (t)) / (CRV_SECOND * 60)) % 60) : 99, \
  CRV_CLOCK_TIME_IS_VALID (t) ? (guint) ((((CrvClockTime) (t)) / CRV_SECOND) % 60) : 99, \
  CRV_CLOCK_TIME_IS_VALID (t) ? (guint) (((CrvClockTime) (t)) % CRV_SECOND) : 999999999

#define CRV_TYPE_CLOCK (crv_clock_get_type ())
#define CRV_CLOCK(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_CLOCK, CrvClock))
#define CRV_IS_CLOCK(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_CLOCK))
#define CRV_CLOCK_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_CLOCK, CrvClockClass))
#define CRV_TYPE_SYSTEM_CLOCK (crv_system_clock_get_type ())

typedef struct _CrvClockClass CrvClockClass;

typedef enum {
  CRV_CLOCK_OK = 0,
  CRV_CLOCK_EARLY = 1,
  CRV_CLOCK_UNSCHEDULED = 2,
  CRV_CLOCK_BUSY = 3,
  CRV_CLOCK_BADTIME = 4,
  CRV_CLOCK_ERROR = 5,
  CRV_CLOCK_UNSUPPORTED = 6,
  CRV_CLOCK_DONE = 7
} CrvClockReturn;

/* A single wait on a clock; unscheduling it wakes the waiter. */
typedef struct _CrvClockEntry CrvClockEntry;
typedef CrvClockEntry *CrvClockID;

struct _CrvClock {
  CrvObject object;
  /*< private >*/
  GMutex entries_lock;
  GCond entries_cond;
  GList *entries;
  gpointer _crv_reserved[4];
};

struct _CrvClockClass {
  CrvObjectClass parent_class;
  CrvClockTime (*get_internal_time) (CrvClock *clock);
};

GType crv_clock_get_type (void);
GType crv_system_clock_get_type (void);

/* The process-wide system clock (a new reference). */
CrvClock *crv_system_clock_obtain (void);

CrvClockTime crv_clock_get_time (CrvClock *clock);
CrvClockTime crv_clock_get_internal_time (CrvClock *clock);

CrvClockID crv_clock_new_single_shot_id (CrvClock *clock, CrvClockTime time);
/* Blocks until the entry's time or until it is unscheduled; jitter (may be
 * NULL) is the clock time minus the entry time at the end of the wait. */
CrvClockReturn crv_clock_id_wait (CrvClockID id, CrvClockTimeDiff *jitter);
void crv_clock_id_unschedule (CrvClockID id);
void crv_clock_id_unref (CrvClockID id);
CrvClockID crv_clock_id_ref (CrvClockID id);
CrvClockTime crv_clock_id_get_time (CrvClockID id);

/* Monotonic time in nanoseconds. */
CrvClockTime crv_util_get_timestamp (void);

G_END_DECLS
