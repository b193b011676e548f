/* A stored media description checked against a running pipeline: the
 * streams its demuxers announce must be the described ones, in caps and
 * in number. */
#include "validate-media-descriptor-private.h"

#include <string.h>

/* Follows a running pipeline through signals and reports, on its monitor, streams that the
   description does not list. The bin's "deep-element-added" leads to element_added, which picks
   out demuxers and connects to their new pads; each such pad is counted and its caps are looked up
   among the described streams. The Watch is the state these callbacks share. It is stored as data
   on the monitor and freed through watch_free. */
typedef struct {
  CrvValidateMonitor *monitor; /* not held: the watch lives on the monitor */
  CrvValidateMediaDescriptor *descriptor;
  GMutex lock;
  guint streams_seen;
  GWeakRef pipeline;   /* the watched bin, to let go of it with the monitor */
  gulong added_handler;
} Watch;

static void
watch_free (gpointer data)
{
  Watch *watch = data;
  /* Gives a strong reference, or NULL if the pipeline is gone or was never set. While it lives,
     the handler must be disconnected, since it would go on calling element_added with the freed
     watch. */
  GObject *pipeline = g_weak_ref_get (&watch->pipeline);
  if (pipeline) {
    g_signal_handler_disconnect (pipeline, watch->added_handler);
    g_object_unref (pipeline);
  }
  g_weak_ref_clear (&watch->pipeline);
  g_object_unref (watch->descriptor);
  g_mutex_clear (&watch->lock);
  g_free (watch);
}

static gboolean
described (const CrvValidateMediaInfo *info, const CrvCaps *caps)
{
  for (guint i = 0; i < info->streams->len; i++) {
    const CrvValidateMediaStream *stream = g_ptr_array_index (info->streams, i);
    /* Comparing parsed caps rather than text makes differences in spelling harmless. Text that
       yields no caps matches nothing. */
    CrvCaps *expected = stream->caps ? crv_caps_from_string (stream->caps) : NULL;
    gboolean equal = expected && crv_caps_is_equal (expected, caps);
    if (expected)
      crv_caps_unref (expected);
    if (equal)
      return TRUE;
  }
  return FALSE;
}

static void
check_caps (Watch *watch, CrvPad *pad, const CrvCaps *caps)
{
  if (described (_crv_validate_media_descriptor_info (watch->descriptor), caps))
    return;
  gchar *text = crv_caps_to_string (caps);
  crv_validate_report (CRV_VALIDATE_REPORTER (watch->monitor), CRV_VALIDATE_ISSUE_MEDIA_CAPS,
      "Stream %s has caps %s, which the media description does not list", CRV_PAD_NAME (pad), text);
  g_free (text);
}

/* Caps a stream changes to later. */
static CrvPadProbeReturn
caps_probe (CrvPad *pad, CrvPadProbeInfo *probe, gpointer user_data)
{
  CrvEvent *event = CRV_PAD_PROBE_INFO_EVENT (probe);
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_CAPS) {
    CrvCaps *caps;
    crv_event_parse_caps (event, &caps);
    check_caps (user_data, pad, caps);
  }
  return CRV_PAD_PROBE_OK;
}

static void
demuxer_pad_added (CrvElement *demuxer, CrvPad *pad, Watch *watch)
{
  (void) demuxer;
  guint expected = _crv_validate_media_descriptor_info (watch->descriptor)->streams->len;
  g_mutex_lock (&watch->lock);
  guint seen = ++watch->streams_seen;
  g_mutex_unlock (&watch->lock);
  /* Equality, not "greater than", gives a single report: with 2 described streams the third pad is
     reported and the fourth is silent. */
  if (seen == expected + 1)
    crv_validate_report (CRV_VALIDATE_REPORTER (watch->monitor), CRV_VALIDATE_ISSUE_MEDIA_STREAMS,
        "More than the %u described streams", expected);
  CrvCaps *caps = crv_pad_get_current_caps (pad);
  if (caps) {
    check_caps (watch, pad, caps);
    crv_caps_unref (caps);
  } else {
    /* The pad has no caps yet, so the check waits for the caps event. */
    crv_pad_add_probe (pad, CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, caps_probe, watch, NULL);
  }
}

static void
element_added (CrvBin *bin, CrvBin *sub_bin, CrvElement *element, Watch *watch)
{
  (void) bin;
  (void) sub_bin;
  /* The class is a path such as "Codec/Demuxer", so a substring search finds the demuxers. */
  const gchar *klass = crv_element_class_get_metadata (CRV_ELEMENT_GET_CLASS (element), CRV_ELEMENT_METADATA_KLASS);
  /* Nested bins announce an element once per level: watch it once. */
  if (klass && strstr (klass, "Demuxer") && !g_object_get_data (G_OBJECT (element), "validate-media-watched")) {
    g_object_set_data (G_OBJECT (element), "validate-media-watched", watch);
    g_signal_connect (element, "pad-added", G_CALLBACK (demuxer_pad_added), watch);
  }
}

void
_crv_validate_media_descriptor_watch (CrvValidateMonitor *monitor, CrvValidateMediaDescriptor *descriptor)
{
  CrvObject *target = crv_validate_monitor_get_target (monitor);
  if (target == NULL)
    return;
  Watch *watch = g_new0 (Watch, 1);
  watch->monitor = monitor;
  watch->descriptor = g_object_ref (descriptor);
  g_mutex_init (&watch->lock);
  g_weak_ref_init (&watch->pipeline, NULL);
  /* Elements added before this connection raise no signal here, so the watch has to be set up
     before the demuxer joins the bin. */
  if (CRV_IS_BIN (target)) {
    g_weak_ref_set (&watch->pipeline, target);
    watch->added_handler = g_signal_connect (target, "deep-element-added", G_CALLBACK (element_added), watch);
  }
  /* Ownership passes to the monitor: watch_free runs when the monitor goes away or when another
     watch is stored under the same key. */
  g_object_set_data_full (G_OBJECT (monitor), "validate-media-descriptor-watch", watch, watch_free);
  crv_object_unref (target);
}
