/* Clocks. A wait sleeps on the clock's condition until its time comes or it
 * is unscheduled; unscheduling broadcasts, so flushing ends every wait. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

/* Turns the monotonic clock into nanosecond times and lets threads sleep until a chosen one. An
   entry pairs a target time with a counted reference to its clock, so the clock outlives the
   entries made on it. Waiting and unscheduling meet on the clock's entries_lock and entries_cond,
   which the entries of one clock share. A subclass supplies another time source by replacing the
   get_internal_time class method. */
struct _CrvClockEntry {
  gint refcount;
  CrvClock *clock; /* a reference */
  CrvClockTime time;
  gboolean unscheduled; /* with the clock's entries_lock */
};

G_DEFINE_TYPE (CrvClock, crv_clock, CRV_TYPE_OBJECT)

static CrvClockTime
system_time (void)
{
  /* GLib counts microseconds here, so a reading of 1500 becomes 1500000 ns. */
  return (CrvClockTime) g_get_monotonic_time () * 1000;
}

static CrvClockTime
crv_clock_default_internal_time (CrvClock *clock)
{
  (void) clock;
  return system_time ();
}

static void
crv_clock_finalize (GObject *object)
{
  CrvClock *clock = CRV_CLOCK (object);
  g_mutex_clear (&clock->entries_lock);
  g_cond_clear (&clock->entries_cond);
  G_OBJECT_CLASS (crv_clock_parent_class)->finalize (object);
}

static void
crv_clock_init (CrvClock *clock)
{
  g_mutex_init (&clock->entries_lock);
  g_cond_init (&clock->entries_cond);
}

static void
crv_clock_class_init (CrvClockClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_clock_finalize;
  klass->get_internal_time = crv_clock_default_internal_time;
}

CrvClockTime
crv_clock_get_internal_time (CrvClock *clock)
{
  g_return_val_if_fail (CRV_IS_CLOCK (clock), CRV_CLOCK_TIME_NONE);
  return CRV_CLOCK_GET_CLASS (clock)->get_internal_time (clock);
}

CrvClockTime
crv_clock_get_time (CrvClock *clock)
{
  return crv_clock_get_internal_time (clock);
}

typedef struct {
  CrvClock clock;
} CrvSystemClock;

typedef struct {
  CrvClockClass parent_class;
} CrvSystemClockClass;

G_DEFINE_TYPE (CrvSystemClock, crv_system_clock, CRV_TYPE_CLOCK)

static void
crv_system_clock_init (CrvSystemClock *clock)
{
  (void) clock;
}

static void
crv_system_clock_class_init (CrvSystemClockClass *klass)
{
  (void) klass;
}

CrvClock *
crv_system_clock_obtain (void)
{
  static gsize once = 0;
  static CrvClock *system_clock;
  if (g_once_init_enter (&once)) {
    system_clock = g_object_new (crv_system_clock_get_type (), "name", "CrvSystemClock", NULL);
    /* Sinking makes the floating reference the static variable's own, so the clock stays alive
       when callers drop theirs. */
    g_object_ref_sink (system_clock);
    g_once_init_leave (&once, 1);
  }
  return crv_object_ref (system_clock);
}

CrvClockID
crv_clock_new_single_shot_id (CrvClock *clock, CrvClockTime time)
{
  g_return_val_if_fail (CRV_IS_CLOCK (clock), NULL);
  CrvClockEntry *entry = g_new0 (CrvClockEntry, 1);
  entry->refcount = 1;
  entry->clock = crv_object_ref (clock);
  entry->time = time;
  return entry;
}

CrvClockID
crv_clock_id_ref (CrvClockID id)
{
  g_atomic_int_inc (&id->refcount);
  return id;
}

void
crv_clock_id_unref (CrvClockID id)
{
  if (id && g_atomic_int_dec_and_test (&id->refcount)) {
    crv_object_unref (id->clock);
    g_free (id);
  }
}

CrvClockTime
crv_clock_id_get_time (CrvClockID id)
{
  return id->time;
}

CrvClockReturn
crv_clock_id_wait (CrvClockID id, CrvClockTimeDiff *jitter)
{
  g_return_val_if_fail (id != NULL, CRV_CLOCK_ERROR);
  if (!CRV_CLOCK_TIME_IS_VALID (id->time))
    return CRV_CLOCK_BADTIME;
  CrvClock *clock = id->clock;
  CrvClockReturn result = CRV_CLOCK_OK;
  g_mutex_lock (&clock->entries_lock);
  /* The tests run again after each wake-up, since a broadcast meant for another entry of this
     clock ends the sleep too. */
  for (;;) {
    /* Tested before the time, so an entry unscheduled before its wait returns at once, even when
       it is already due. */
    if (id->unscheduled) {
      result = CRV_CLOCK_UNSCHEDULED;
      break;
    }
    CrvClockTime now = crv_clock_get_time (clock);
    if (now >= id->time) {
      /* Written on this path only: due at 5000 and seen at 5700 gives 700. */
      if (jitter)
        *jitter = (CrvClockTimeDiff) (now - id->time);
      break;
    }
    /* The system clock runs on the monotonic time, so its gap is a
     * monotonic deadline. */
    gint64 deadline = g_get_monotonic_time () + (gint64) ((id->time - now) / 1000) + 1;
    /* The division drops a part of a microsecond, so one is added: a gap of 2500 ns sleeps 3 us,
       not 2. */
    g_cond_wait_until (&clock->entries_cond, &clock->entries_lock, deadline);
  }
  g_mutex_unlock (&clock->entries_lock);
  return result;
}

void
crv_clock_id_unschedule (CrvClockID id)
{
  g_return_if_fail (id != NULL);
  CrvClock *clock = id->clock;
  g_mutex_lock (&clock->entries_lock);
  /* Set under the lock, so a waiter cannot test the flag and then miss the broadcast before it
     sleeps. */
  id->unscheduled = TRUE;
  g_cond_broadcast (&clock->entries_cond);
  g_mutex_unlock (&clock->entries_lock);
}

CrvClockTime
crv_util_get_timestamp (void)
{
  return system_time ();
}
