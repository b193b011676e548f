/* The monitor classes' layout, shared by their files. */
#pragma once

#include "validate-private.h"

struct _CrvValidateMonitor {
  CrvObject parent;
  GWeakRef target;
  CrvValidateMonitor *parent_monitor; /* a reference, or NULL */
  CrvValidateRunner *runner;
  CrvValidateVerbosityFlags verbosity;
  gpointer media_descriptor;
};

typedef struct {
  CrvObjectClass parent_class;
  /* Called once the target and runner are set. */
  void (*setup) (CrvValidateMonitor *monitor);
  gboolean (*handles_states) (CrvValidateMonitor *monitor);
} CrvValidateMonitorClass;

#define CRV_VALIDATE_MONITOR_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_VALIDATE_MONITOR, CrvValidateMonitorClass))

struct _CrvValidateElementMonitor {
  CrvValidateMonitor parent;
  gboolean is_decoder;
  gulong pad_added_id;
};

typedef struct {
  CrvValidateMonitorClass parent_class;
} CrvValidateElementMonitorClass;

struct _CrvValidateBinMonitor {
  CrvValidateElementMonitor parent;
  gulong element_added_id;
  /* top-level pipelines only */
  CrvValidateScenario *scenario;
  CrvBus *bus;
  gulong sync_message_id;
  gulong queued_message_id;
};

typedef struct {
  CrvValidateElementMonitorClass parent_class;
} CrvValidateBinMonitorClass;

/* The monitor object's datum on every watched element and pad. */
#define CRV_VALIDATE_MONITOR_DATUM "validate-monitor"

/* The element of a monitor's target (new reference), or NULL. */
CrvElement *_crv_validate_monitor_get_element (CrvValidateMonitor *monitor);
void _crv_validate_monitor_attach (CrvValidateMonitor *monitor, CrvObject *target);
