/* Pad monitors: the data checks of what a source pad pushes. Sink pads
 * get a monitor too (the datum), but their data is checked on the pad
 * that pushed it, so each fault is reported once, on its culprit. */
#include "validate-monitor-private.h"

/* Checks the order and timing of what passes through a source pad. Setup installs one probe, which
   takes the lock and hands seeks, downstream events and buffers to their own handlers; these share
   the state kept here. Events move that state along and buffers are judged against it. A flushing
   seek is followed in stages: the seek records what was asked, a flush-stop marks the old data as
   gone, the next segment is compared with the request, and the first timed buffer may be compared
   too. */
struct _CrvValidatePadMonitor {
  CrvValidateMonitor parent;
  gulong probe_id;
  GMutex lock;
  /* with the lock */
  gboolean have_segment;
  gboolean eos;
  CrvSegment segment;
  CrvClockTime last_pts;
  /* a flushing seek that passed upstream */
  gboolean seek_expected;
  gboolean seek_flushed;     /* its flush-stop went down: the next segment answers it */
  gboolean check_first_buffer;
  gdouble seek_rate;
  CrvClockTime seek_start;   /* CRV_CLOCK_TIME_NONE: not set by the seek */
};

typedef struct {
  CrvValidateMonitorClass parent_class;
} CrvValidatePadMonitorClass;

G_DEFINE_TYPE (CrvValidatePadMonitor, crv_validate_pad_monitor, CRV_TYPE_VALIDATE_MONITOR)

#define REPORTER(monitor) CRV_VALIDATE_REPORTER (monitor)

static void
on_seek (CrvValidatePadMonitor *monitor, CrvEvent *event)
{
  gdouble rate;
  CrvFormat format;
  CrvSeekFlags flags;
  CrvSeekType start_type, stop_type;
  gint64 start, stop;
  crv_event_parse_seek (event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  /* Without a flush there is no flush-stop to separate old data from new, and the later checks
     compare times, so other seeks are not followed. */
  if (!(flags & CRV_SEEK_FLAG_FLUSH) || format != CRV_FORMAT_TIME)
    return;
  monitor->seek_expected = TRUE;
  monitor->seek_flushed = FALSE;
  monitor->seek_rate = rate;
  /* key-unit seeks may land before the position asked */
  monitor->check_first_buffer = !(flags & CRV_SEEK_FLAG_KEY_UNIT) && rate > 0 && start_type == CRV_SEEK_TYPE_SET;
  /* Playing backwards, or with a start that is not an absolute position, there is no start to
     compare; the segment's rate is still checked. */
  monitor->seek_start = rate > 0 && start_type == CRV_SEEK_TYPE_SET ? (CrvClockTime) start : CRV_CLOCK_TIME_NONE;
}

static void
on_segment (CrvValidatePadMonitor *monitor, CrvEvent *event)
{
  crv_event_copy_segment (event, &monitor->segment);
  monitor->have_segment = TRUE;
  /* A new segment may begin at an earlier time, so timestamps are not compared across segments. */
  monitor->last_pts = CRV_CLOCK_TIME_NONE;
  /* A segment that arrives between the seek and its flush-stop still belongs to the old position
     and must not be taken as the answer. */
  if (!monitor->seek_expected || !monitor->seek_flushed)
    return;
  const CrvSegment *s = &monitor->segment;
  gboolean start_differs = monitor->seek_start != CRV_CLOCK_TIME_NONE && s->start != monitor->seek_start;
  if (s->rate != monitor->seek_rate || start_differs)
    crv_validate_report (REPORTER (monitor), CRV_VALIDATE_ISSUE_SEEK_SEGMENT_MISMATCH,
        "Seek asked for rate %g from %" CRV_TIME_FORMAT ", the segment has rate %g from %" CRV_TIME_FORMAT,
        monitor->seek_rate, CRV_TIME_ARGS (monitor->seek_start), s->rate, CRV_TIME_ARGS (s->start));
  /* The seek stays pending only if its first buffer is to be checked as well; otherwise the
     segment settles it. */
  monitor->seek_expected = monitor->check_first_buffer;
}

static void
on_downstream_event (CrvValidatePadMonitor *monitor, CrvEvent *event)
{
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_STREAM_START:
      monitor->eos = FALSE;
      break;
    case CRV_EVENT_FLUSH_STOP:
      monitor->eos = FALSE;
      /* A flush discards the segment, so a buffer sent before a new one is reported. */
      monitor->have_segment = FALSE;
      if (monitor->seek_expected)
        monitor->seek_flushed = TRUE;
      break;
    case CRV_EVENT_SEGMENT:
      on_segment (monitor, event);
      break;
    case CRV_EVENT_EOS:
      monitor->eos = TRUE;
      break;
    default:
      break;
  }
}

/* The first buffer after a flushing seek holds the position it asked. */
static void
check_first_buffer (CrvValidatePadMonitor *monitor, CrvClockTime pts, CrvClockTime duration)
{
  if (!monitor->seek_expected || !monitor->seek_flushed || monitor->seek_start == CRV_CLOCK_TIME_NONE)
    return;
  monitor->seek_expected = FALSE;
  /* For a seek to 5 s, a buffer at 4.98 s lasting 0.04 s ends at 5.02 s and holds the position.
     One at 4.96 s of the same length ends exactly at 5 s and does not, as the end is exclusive.
     With no duration, starting at or before 5 s is enough. */
  gboolean holds = pts <= monitor->seek_start && (duration == CRV_CLOCK_TIME_NONE || pts + duration > monitor->seek_start);
  if (!holds && !(duration == 0 && pts == monitor->seek_start))
    crv_validate_report (REPORTER (monitor), CRV_VALIDATE_ISSUE_SEEK_FIRST_BUFFER_MISMATCH,
        "Seek to %" CRV_TIME_FORMAT ", first buffer at %" CRV_TIME_FORMAT " lasting %" CRV_TIME_FORMAT,
        CRV_TIME_ARGS (monitor->seek_start), CRV_TIME_ARGS (pts), CRV_TIME_ARGS (duration));
}

static void
on_buffer (CrvValidatePadMonitor *monitor, CrvBuffer *buffer)
{
  CrvClockTime pts = buffer->pts, duration = buffer->duration;
  if (monitor->eos) {
    crv_validate_report (REPORTER (monitor), CRV_VALIDATE_ISSUE_BUFFER_AFTER_EOS,
        "Buffer at %" CRV_TIME_FORMAT " pushed after the end of stream", CRV_TIME_ARGS (pts));
    return;
  }
  if (!monitor->have_segment) {
    crv_validate_report (REPORTER (monitor), CRV_VALIDATE_ISSUE_BUFFER_BEFORE_SEGMENT,
        "Buffer at %" CRV_TIME_FORMAT " pushed before any segment", CRV_TIME_ARGS (pts));
    return;
  }
  const CrvSegment *s = &monitor->segment;
  /* A buffer without a timestamp leaves the last timestamp as it was and a pending seek waiting
     for a later buffer. */
  if (pts == CRV_CLOCK_TIME_NONE || s->format != CRV_FORMAT_TIME)
    return;
  if (s->rate > 0 && monitor->last_pts != CRV_CLOCK_TIME_NONE && pts < monitor->last_pts)
    crv_validate_report (REPORTER (monitor), CRV_VALIDATE_ISSUE_TIMESTAMP_BACKWARDS,
        "Buffer at %" CRV_TIME_FORMAT " after one at %" CRV_TIME_FORMAT, CRV_TIME_ARGS (pts),
        CRV_TIME_ARGS (monitor->last_pts));
  /* Stored even after going backwards, so each buffer is compared with the one just before it: 3
     s, 1 s, 2 s gives one report, for 1 s. */
  monitor->last_pts = pts;
  CrvClockTime end = duration == CRV_CLOCK_TIME_NONE ? pts : pts + duration;
  /* With a segment from 10 s to 20 s, a buffer at 9 s lasting 1 s ends at 10 s and is outside;
     lasting 2 s it overlaps the start and passes. */
  gboolean before = pts < s->start && end <= s->start;
  /* A stop of -1 means no end. A buffer right at the stop is outside unless it lasts zero time. */
  gboolean after = s->stop != (guint64) -1 && pts >= s->stop && !(pts == s->stop && duration == 0);
  if (before || after)
    crv_validate_report (REPORTER (monitor), CRV_VALIDATE_ISSUE_TIMESTAMP_OUTSIDE_SEGMENT,
        "Buffer %" CRV_TIME_FORMAT " - %" CRV_TIME_FORMAT " outside the segment %" CRV_TIME_FORMAT " - %"
        CRV_TIME_FORMAT, CRV_TIME_ARGS (pts), CRV_TIME_ARGS (end), CRV_TIME_ARGS (s->start),
        CRV_TIME_ARGS (s->stop));
  check_first_buffer (monitor, pts, duration);
}

static CrvPadProbeReturn
on_probe (CrvPad *pad, CrvPadProbeInfo *info, gpointer data)
{
  (void) pad;
  CrvValidatePadMonitor *monitor = data;
  /* Seeks can come from another thread than the one pushing buffers, and both handlers use the
     same fields. */
  g_mutex_lock (&monitor->lock);
  if (info->type & CRV_PAD_PROBE_TYPE_BUFFER)
    on_buffer (monitor, CRV_PAD_PROBE_INFO_BUFFER (info));
  else if (info->type & CRV_PAD_PROBE_TYPE_EVENT_UPSTREAM && CRV_EVENT_TYPE (CRV_PAD_PROBE_INFO_EVENT (info)) == CRV_EVENT_SEEK)
    on_seek (monitor, CRV_PAD_PROBE_INFO_EVENT (info));
  else if (info->type & (CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | CRV_PAD_PROBE_TYPE_EVENT_FLUSH))
    on_downstream_event (monitor, CRV_PAD_PROBE_INFO_EVENT (info));
  g_mutex_unlock (&monitor->lock);
  /* The probe only observes: data goes on even when it was reported. */
  return CRV_PAD_PROBE_OK;
}

static void
pad_monitor_setup (CrvValidateMonitor *base)
{
  CrvValidatePadMonitor *monitor = CRV_VALIDATE_PAD_MONITOR (base);
  CrvObject *target = crv_validate_monitor_get_target (base);
  if (target == NULL)
    return;
  CrvPad *pad = CRV_PAD (target);
  /* a ghost pad's data is the data of the pad inside */
  if (CRV_PAD_DIRECTION (pad) == CRV_PAD_SRC && !CRV_IS_GHOST_PAD (pad))
    monitor->probe_id = crv_pad_add_probe (pad, CRV_PAD_PROBE_TYPE_BUFFER | CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM
        | CRV_PAD_PROBE_TYPE_EVENT_UPSTREAM | CRV_PAD_PROBE_TYPE_EVENT_FLUSH, on_probe, g_object_ref (monitor),
        g_object_unref);
  crv_object_unref (target);
}

static void
pad_monitor_finalize (GObject *object)
{
  g_mutex_clear (&CRV_VALIDATE_PAD_MONITOR (object)->lock);
  G_OBJECT_CLASS (crv_validate_pad_monitor_parent_class)->finalize (object);
}

static void
crv_validate_pad_monitor_class_init (CrvValidatePadMonitorClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = pad_monitor_finalize;
  ((CrvValidateMonitorClass *) klass)->setup = pad_monitor_setup;
}

static void
crv_validate_pad_monitor_init (CrvValidatePadMonitor *monitor)
{
  g_mutex_init (&monitor->lock);
  /* Zero is a valid time, so "not set" needs its own value. */
  monitor->last_pts = CRV_CLOCK_TIME_NONE;
  monitor->seek_start = CRV_CLOCK_TIME_NONE;
}
