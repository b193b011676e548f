/*
 * Answers timer period requests from the resolution of the monotonic clock. Beginning or ending a
 * period only checks its range and changes no setting, so the two need no pairing here. The
 * precision request returns the period it chose, or 0 on failure, while the other calls return 0
 * on success.
 */
#include "crv-compat-timer.h"

#include <time.h>

/* The largest period the Windows call reports; no POSIX limit stands for it. */
#define PERIOD_MAX_MS 1000000u
#define ERROR_NO_CAN_DO 97u

guint
crv_compat_time_get_dev_caps (CrvCompatTimeCaps *caps)
{
  struct timespec resolution;
  guint64 ns;

  if (caps == NULL || clock_getres (CLOCK_MONOTONIC, &resolution) != 0)
    return ERROR_NO_CAN_DO;
  ns = (guint64) resolution.tv_sec * G_GUINT64_CONSTANT (1000000000) + (guint64) resolution.tv_nsec;
  /* Rounds up to whole milliseconds, with 1 as the least: 1 ns gives 1, 4000000 ns gives 4 and
     4000001 ns gives 5. */
  caps->period_min = MAX (1u, (guint) ((ns + 999999) / 1000000));
  caps->period_max = PERIOD_MAX_MS;
  return 0;
}

static guint
check_period (guint period_ms)
{
  CrvCompatTimeCaps caps;

  if (crv_compat_time_get_dev_caps (&caps) != 0)
    return ERROR_NO_CAN_DO;
  return period_ms >= caps.period_min && period_ms <= caps.period_max ? 0 : ERROR_NO_CAN_DO;
}

guint
crv_compat_time_begin_period (guint period_ms)
{
  return check_period (period_ms);
}

guint
crv_compat_time_end_period (guint period_ms)
{
  return check_period (period_ms);
}

guint
crv_compat_time_request_precision (void)
{
  CrvCompatTimeCaps caps;
  guint code = crv_compat_time_get_dev_caps (&caps);
  if (code != 0) {
    g_warning ("timeGetDevCaps() returned non-zero code %d", (gint) code);
    return 0;
  }
  guint period = MIN (caps.period_min < 2 ? 1 : caps.period_min, caps.period_max);
  code = crv_compat_time_begin_period (period);
  if (code != 0) {
    g_warning ("timeBeginPeriod() returned non-zero code %d", (gint) code);
    return 0;
  }
  return period;
}
