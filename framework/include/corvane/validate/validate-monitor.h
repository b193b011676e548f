/* Monitors: watch an element, its pads and, for a bin, its children (also
 * those added later) and report what goes wrong. Each watched element
 * carries its monitor as the object datum "validate-monitor". */
#pragma once

#include <corvane/validate/validate-types.h>

G_BEGIN_DECLS

typedef enum {
  CRV_VALIDATE_VERBOSITY_NONE = 0,
  CRV_VALIDATE_VERBOSITY_POSITION = 1 << 1,
  CRV_VALIDATE_VERBOSITY_MESSAGES = 1 << 2,
  CRV_VALIDATE_VERBOSITY_PROPS_CHANGES = 1 << 3,
  CRV_VALIDATE_VERBOSITY_NEW_ELEMENTS = 1 << 4,
  CRV_VALIDATE_VERBOSITY_ALL = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4)
} CrvValidateVerbosityFlags;

GType crv_validate_verbosity_flags_get_type (void);
#define CRV_TYPE_VALIDATE_VERBOSITY_FLAGS (crv_validate_verbosity_flags_get_type ())

#define CRV_TYPE_VALIDATE_MONITOR (crv_validate_monitor_get_type ())
#define CRV_VALIDATE_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_VALIDATE_MONITOR, CrvValidateMonitor))
#define CRV_IS_VALIDATE_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_VALIDATE_MONITOR))
#define CRV_TYPE_VALIDATE_ELEMENT_MONITOR (crv_validate_element_monitor_get_type ())
#define CRV_VALIDATE_ELEMENT_MONITOR(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_VALIDATE_ELEMENT_MONITOR, CrvValidateElementMonitor))
#define CRV_IS_VALIDATE_ELEMENT_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_VALIDATE_ELEMENT_MONITOR))
#define CRV_TYPE_VALIDATE_BIN_MONITOR (crv_validate_bin_monitor_get_type ())
#define CRV_VALIDATE_BIN_MONITOR(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_VALIDATE_BIN_MONITOR, CrvValidateBinMonitor))
#define CRV_IS_VALIDATE_BIN_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_VALIDATE_BIN_MONITOR))
#define CRV_TYPE_VALIDATE_PAD_MONITOR (crv_validate_pad_monitor_get_type ())
#define CRV_VALIDATE_PAD_MONITOR(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_VALIDATE_PAD_MONITOR, CrvValidatePadMonitor))
#define CRV_IS_VALIDATE_PAD_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_VALIDATE_PAD_MONITOR))

GType crv_validate_monitor_get_type (void);
GType crv_validate_element_monitor_get_type (void);
GType crv_validate_bin_monitor_get_type (void);
GType crv_validate_pad_monitor_get_type (void);

/* A new monitor of the object: a bin monitor for a bin (its children and
 * theirs get monitors too), an element monitor for an element, a pad
 * monitor for a pad. parent is the monitor above, or NULL. A top-level
 * pipeline's monitor gets the scenario context when CRV_VALIDATE_SCENARIO
 * is set or a test file is in use. */
CrvValidateMonitor *crv_validate_monitor_factory_create (CrvObject *target, CrvValidateRunner *runner,
    CrvValidateMonitor *parent);

/* The watched object (a new reference), or NULL once it is gone. */
CrvObject *crv_validate_monitor_get_target (CrvValidateMonitor *monitor);
void crv_validate_monitor_set_media_descriptor (CrvValidateMonitor *monitor, gpointer media_descriptor);
gpointer crv_validate_monitor_get_media_descriptor (CrvValidateMonitor *monitor);

/* TRUE when the element's class metadata names it a decoder. */
gboolean crv_validate_element_monitor_is_decoder (CrvValidateElementMonitor *monitor);

/* The scenario driving the bin (a new reference), or NULL. */
CrvValidateScenario *crv_validate_bin_monitor_get_scenario (CrvValidateBinMonitor *monitor);

G_END_DECLS
