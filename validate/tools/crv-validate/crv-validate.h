/* What the files of crv-validate-1.0 share. */
#pragma once

#include <corvane/corvane.h>
#include <corvane/validate/validate.h>

/* One run of the process (kept through a test file's restart). */
typedef struct {
  CrvElement *pipeline;
  GMainLoop *loop;
  gint exit_status;
  gboolean is_test_file; /* --set-test-file was given in this process */
  gboolean buffering;
} ValidateRun;

extern ValidateRun validate_run;

/* What the bus handler needs. */
typedef struct {
  GMainLoop *loop;
  CrvValidateMonitor *monitor;
} BusCallbackData;

void bus_callback (CrvBus *bus, CrvMessage *message, BusCallbackData *data);

/* The "set-subtitle" action type of playbin pipelines; registers once. */
void register_set_subtitle (void);
