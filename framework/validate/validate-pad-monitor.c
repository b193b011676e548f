/* Pad monitors: the data checks of one pad. */
#include "validate-monitor-private.h"

struct _CrvValidatePadMonitor {
  CrvValidateMonitor parent;
};

typedef struct {
  CrvValidateMonitorClass parent_class;
} CrvValidatePadMonitorClass;

G_DEFINE_TYPE (CrvValidatePadMonitor, crv_validate_pad_monitor, CRV_TYPE_VALIDATE_MONITOR)

static void
crv_validate_pad_monitor_class_init (CrvValidatePadMonitorClass *klass)
{
  (void) klass;
}

static void
crv_validate_pad_monitor_init (CrvValidatePadMonitor *monitor)
{
  (void) monitor;
}

void
_crv_validate_pad_monitor_expect_seek (CrvValidatePadMonitor *monitor, gdouble rate, CrvClockTime start)
{
  (void) monitor;
  (void) rate;
  (void) start;
}
