/* Run state shared by the start-up, the bus handlers and the printers. */

#ifndef CRV_LAUNCH_H
#define CRV_LAUNCH_H

#include <corvane/corvane.h>
#include <glib.h>

typedef struct {
  CrvElement *pipeline;
  GMainLoop *loop;

  /* Read or written by the synchronous bus handler on framework threads:
   * atomic. */
  gint desired_state;           /* CrvState */
  gint exit_status;
  gint interrupting;

  /* Main loop only. */
  CrvClockTime start_time;
  gboolean is_live;
  gboolean buffering;
  gboolean prerolled;
  gboolean in_progress;
  gboolean eos_sent;
} LaunchRun;

typedef struct {
  gboolean tags;
  gboolean toc;
  gboolean verbose;
  gboolean quiet;
  gboolean messages;
  gboolean eos_on_shutdown;
  gchar **exclude;
} LaunchOptions;

extern LaunchRun launch_run;
extern LaunchOptions launch_options;

/* Requests PLAYING and records when it was asked for. */
void launch_go_to_playing (void);

CrvBusSyncReply launch_bus_sync_handler (CrvBus *bus, CrvMessage *message, gpointer data);
gboolean launch_bus_watch (CrvBus *bus, CrvMessage *message, gpointer data);

/* One tag of a list; data is a gboolean *, set (and the tags after it left
 * out) when the list cannot hand out a value it counts. */
void launch_print_tag (const CrvTagList *list, const gchar *tag, gpointer data);
void launch_print_toc_entry (CrvTocEntry *entry, guint depth);

/* A text that may be missing, as printed. */
static inline const gchar *
launch_or_null (const gchar *text)
{
  return text != NULL ? text : "(NULL)";
}

/* Progress and reports on standard output, left out with --quiet. */
#define LAUNCH_PRINT(...) G_STMT_START { \
    if (!launch_options.quiet) crv_print (__VA_ARGS__); \
  } G_STMT_END

#endif /* CRV_LAUNCH_H */
