/* CrvDiscoverer: each URI goes through a pipeline of the media decoder,
 * whose caps stop at the coded streams, with a fake sink per stream, until
 * it is PAUSED (or, live, until every stream has had a buffer), an error
 * or the time-out; what the pads, the bus and the queries say then is the
 * info. Asynchronous discovery runs one URI at a time on a worker thread
 * and signals on the main context that was current at start. */
#include "discoverer-private.h"

#include <corvane/pbutils/missing-plugins.h>

#include <string.h>

/* Finds out what a URI holds by building a short-lived pipeline, waiting on its bus, then reading
   pads and queries into an info object. The blocking and the queued entry points both end in
   discover(), and the busy flag lets one in at a time. Streaming threads fill the branches under
   the run's lock, while the object's lock covers the queue, the flags and the worker. A worker
   attaches its result to the main context taken at start; the callback there joins the worker,
   emits the signal and starts the next URI. */
#define POLL_SLICE (50 * CRV_MSECOND)
#define RAW_CAPS "video/x-raw(ANY); audio/x-raw(ANY); text/x-raw(ANY)"

struct _CrvDiscoverer {
  GObject parent;
  CrvClockTime timeout;
  gboolean use_cache;

  GMutex lock;
  gboolean busy;        /* a discovery runs */
  gboolean cancelled;   /* stop asked: the running one ends early */
  GMainContext *context; /* of start; NULL while stopped */
  GQueue pending;       /* URIs queued, first next */
  GThread *worker;
  /* Only compared, not followed: a result that no longer matches it is stale and gets dropped. */
  gpointer current;     /* the Result the worker fills in */
};

typedef struct { GObjectClass parent_class; } CrvDiscovererClass;

enum { PROP_0, PROP_TIMEOUT, PROP_USE_CACHE };
enum { SIGNAL_DISCOVERED, SIGNAL_FINISHED, N_SIGNALS };
static guint signals[N_SIGNALS];

G_DEFINE_TYPE (CrvDiscoverer, crv_discoverer, G_TYPE_OBJECT)

/* ---- one discovery --------------------------------------------------------- */

typedef struct {
  /* A bare pointer, since the pipeline holds the sink. It matches a probe to its branch and gives
     access to the pad at the end. */
  CrvElement *sink;
  CrvStructure *misc;
  CrvTagList *tags;   /* stream scope */
  /* Stands in for preroll when the source is live. */
  gboolean had_buffer;
} Branch;

typedef struct {
  CrvDiscoverer *discoverer;
  CrvElement *pipeline;
  CrvElement *decoder;
  /* Guards branches and no_more_pads, which callbacks from the decoder write while the waiting
     thread reads them. */
  GMutex lock;
  GPtrArray *branches;  /* Branch*, in pad order */
  gboolean no_more_pads;
} Run;

static void
branch_free (gpointer data)
{
  Branch *branch = data;
  g_clear_pointer (&branch->misc, crv_structure_free);
  g_clear_pointer (&branch->tags, crv_tag_list_unref);
  g_free (branch);
}

static CrvPadProbeReturn
watch_sink_pad (CrvPad *pad, CrvPadProbeInfo *info, gpointer data)
{
  /* Called for buffers and downstream events of every branch. The branch is found through the sink
     that owns the pad, so the run is all the data the probe needs. */
  Run *run = data;
  g_mutex_lock (&run->lock);
  Branch *branch = NULL;
  CrvElement *sink = crv_pad_get_parent_element (pad);
  for (guint i = 0; i < run->branches->len && !branch; i++)
    if (((Branch *) g_ptr_array_index (run->branches, i))->sink == sink)
      branch = g_ptr_array_index (run->branches, i);
  if (sink)
    crv_object_unref (sink);
  if (branch && (info->type & CRV_PAD_PROBE_TYPE_BUFFER)) {
    branch->had_buffer = TRUE;
  } else if (branch && (info->type & CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) {
    CrvEvent *event = CRV_PAD_PROBE_INFO_EVENT (info);
    const CrvStructure *s = crv_event_get_structure (event);
    if (CRV_EVENT_TYPE (event) == CRV_EVENT_CUSTOM_DOWNSTREAM && s
        && crv_structure_has_name (s, CRV_TEST_MEDIA_MISC_EVENT)) {
      const GValue *misc = crv_structure_get_value (s, "misc");
      /* The first misc structure wins. It is copied because the event may be gone after the probe
         returns. */
      if (misc && G_VALUE_TYPE (misc) == CRV_TYPE_STRUCTURE && !branch->misc)
        branch->misc = crv_structure_copy (g_value_get_boxed (misc));
    } else if (CRV_EVENT_TYPE (event) == CRV_EVENT_TAG) {
      CrvTagList *tags = NULL;
      crv_event_parse_tag (event, &tags);
      /* Only stream-scope tags belong to the branch; global ones are collected from the bus. Later
         events replace earlier values of the same tag. */
      if (tags && crv_tag_list_get_scope (tags) == CRV_TAG_SCOPE_STREAM) {
        if (!branch->tags)
          branch->tags = crv_tag_list_new_empty ();
        crv_tag_list_insert (branch->tags, tags, CRV_TAG_MERGE_REPLACE);
      }
    }
  }
  g_mutex_unlock (&run->lock);
  return CRV_PAD_PROBE_OK;
}

static void
on_pad_added (CrvElement *decoder, CrvPad *pad, gpointer data)
{
  Run *run = data;
  (void) decoder;
  CrvElement *sink = crv_element_factory_make ("fakesink", NULL);
  if (!sink)
    return;
  /* The sink then takes buffers as they come instead of waiting for their time on the clock. */
  g_object_set (sink, "sync", FALSE, NULL);
  Branch *branch = g_new0 (Branch, 1);
  branch->sink = sink;
  /* The branch is recorded before the probe exists, so the first event already finds it. The lock
     is let go before linking, because linking can send events through the probe, which takes the
     same lock. */
  g_mutex_lock (&run->lock);
  g_ptr_array_add (run->branches, branch);
  g_mutex_unlock (&run->lock);

  CrvPad *sinkpad = crv_element_get_static_pad (sink, "sink");
  crv_pad_add_probe (sinkpad, CRV_PAD_PROBE_TYPE_BUFFER | CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watch_sink_pad, run,
      NULL);
  /* The sink has to be in the pipeline and brought to its state before the link, since a pad that
     is not active yet would refuse data. */
  crv_bin_add (CRV_BIN (run->pipeline), sink);
  crv_element_sync_state_with_parent (sink);
  crv_pad_link (pad, sinkpad);
  crv_object_unref (sinkpad);
}

static void
on_no_more_pads (CrvElement *decoder, gpointer data)
{
  Run *run = data;
  (void) decoder;
  g_mutex_lock (&run->lock);
  /* From here on the branch list is complete. Before that, a buffer on each known branch could
     just mean that a slower stream has not shown up. */
  run->no_more_pads = TRUE;
  g_mutex_unlock (&run->lock);
}

/* A live pipeline never prerolls: it is there once every stream flows. */
static gboolean
live_streams_flow (Run *run)
{
  g_mutex_lock (&run->lock);
  /* The length test matters: without branches the loop would not run, and the answer would be TRUE
     with nothing flowing. */
  gboolean all = run->no_more_pads && run->branches->len > 0;
  for (guint i = 0; i < run->branches->len && all; i++)
    all = ((Branch *) g_ptr_array_index (run->branches, i))->had_buffer;
  g_mutex_unlock (&run->lock);
  return all;
}

/* What stops at the coded streams: whatever a decoder takes, and raw media. */
static CrvCaps *
coded_caps (void)
{
  CrvCaps *caps = crv_caps_from_string (RAW_CAPS);
  GList *factories = crv_element_factory_list_get_elements (CRV_ELEMENT_FACTORY_TYPE_DECODER, CRV_RANK_MARGINAL);
  for (GList *l = factories; l; l = l->next) {
    for (const GList *t = crv_element_factory_get_static_pad_templates (l->data); t; t = t->next) {
      CrvStaticPadTemplate *templ = t->data;
      if (templ->direction != CRV_PAD_SINK)
        continue;
      CrvCaps *sink_caps = crv_static_caps_get (&templ->static_caps);
      /* Merging ANY would make the whole set ANY, and the decoder would then stop before demuxing.
         The merge takes over sink_caps, so only skipped caps are released here. */
      if (!crv_caps_is_any (sink_caps))
        caps = crv_caps_merge (caps, sink_caps);
      else
        crv_caps_unref (sink_caps);
    }
  }
  crv_plugin_feature_list_free (factories);
  return caps;
}

static gboolean
cancelled (CrvDiscoverer *discoverer)
{
  /* Takes the object's lock, so it must not be called with that lock held. */
  g_mutex_lock (&discoverer->lock);
  gboolean stop = discoverer->cancelled;
  g_mutex_unlock (&discoverer->lock);
  return stop;
}

static void
add_missing_detail (CrvDiscovererInfo *info, CrvMessage *message)
{
  gchar *detail = crv_missing_plugin_message_get_installer_detail (message);
  if (!detail)
    return;
  /* The loop stops before the closing NULL, which strcmp cannot take. Two streams that lack the
     same plugin give equal details, and one is kept. */
  for (guint i = 0; i + 1 < info->missing_details->len; i++)
    if (strcmp (g_ptr_array_index (info->missing_details, i), detail) == 0) {
      g_free (detail);
      return;
    }
  /* Goes in just before the closing NULL: at length 1 the first detail lands at index 0 and the
     NULL moves to index 1. */
  g_ptr_array_insert (info->missing_details, (gint) info->missing_details->len - 1, detail);
}

static void
merge_tags (CrvTagList **into, CrvTagList *tags)
{
  /* The list is made on first use, so info->tags stays NULL when no global tags arrive. */
  if (!*into)
    *into = crv_tag_list_new_empty ();
  crv_tag_list_insert (*into, tags, CRV_TAG_MERGE_REPLACE);
}

/* Waits for PAUSED (or flowing live streams); FALSE with the error, or
 * with error NULL on the time-out. A change that was done at once posts
 * no ASYNC_DONE: what is on the bus by then is all there is to read. */
static gboolean
wait_until_paused (Run *run, CrvDiscovererInfo *info, CrvStateChangeResult change, GError **error)
{
  /* The state change decides how the wait ends: a live pipeline needs buffers, an immediate
     success needs only an emptied bus, and the rest wait for ASYNC_DONE. A failed change is left
     to its error message or the time-out. */
  gboolean live = change == CRV_STATE_CHANGE_NO_PREROLL;
  gboolean paused = change == CRV_STATE_CHANGE_SUCCESS;
  CrvBus *bus = crv_element_get_bus (run->pipeline);
  /* Nanoseconds become the microseconds of the monotonic clock: 5 s is 5,000,000,000 / 1000 =
     5,000,000. */
  gint64 deadline = g_get_monotonic_time () + (gint64) (run->discoverer->timeout / 1000);
  gboolean done = FALSE, failed = FALSE;

  while (!done && !failed) {
    if (live && live_streams_flow (run))
      break;
    /* A cancelled run ends just like a time-out, with error left NULL. */
    if (g_get_monotonic_time () >= deadline || cancelled (run->discoverer)) {
      failed = TRUE;
      break;
    }
    /* The wait is cut into slices of 50 ms, because neither a cancel nor a buffer on a live branch
       posts a message that would wake it. An already paused pipeline uses 0 and just empties the
       bus. */
    CrvMessage *message = crv_bus_timed_pop (bus, paused ? 0 : POLL_SLICE);
    if (!message) {
      /* An empty bus ends the wait only when the pipeline was paused at once; otherwise the loop
         goes round to check the deadline again. */
      done = paused;
      continue;
    }
    switch ((gint) CRV_MESSAGE_TYPE (message)) {
      case CRV_MESSAGE_ERROR:
        crv_message_parse_error (message, error, NULL);
        failed = TRUE;
        break;
      case CRV_MESSAGE_ELEMENT:
        /* A missing plugin does not end the wait, since the other streams may still get there. */
        if (crv_is_missing_plugin_message (message))
          add_missing_detail (info, message);
        break;
      case CRV_MESSAGE_TAG: {
        CrvTagList *tags = NULL;
        crv_message_parse_tag (message, &tags);
        if (tags && crv_tag_list_get_scope (tags) == CRV_TAG_SCOPE_GLOBAL)
          merge_tags (&info->tags, tags);
        if (tags)
          crv_tag_list_unref (tags);
        break;
      }
      case CRV_MESSAGE_TOC: {
        CrvToc *toc = NULL;
        crv_message_parse_toc (message, &toc, NULL);
        /* The first toc wins and its reference moves to the info; later ones are dropped. */
        if (toc && !info->toc)
          info->toc = toc;
        else if (toc)
          crv_toc_unref (toc);
        break;
      }
      case CRV_MESSAGE_ASYNC_DONE:
        /* Only the pipeline's own message counts, as it speaks for all of its elements. */
        done = CRV_MESSAGE_SRC (message) == CRV_OBJECT (run->pipeline);
        break;
      default:
        break;
    }
    crv_message_unref (message);
  }
  crv_object_unref (bus);
  return !failed;
}

/* The media type that type finding gave, and the stream id of what it
 * passed on: the container's, when the decoder went on demuxing it. */
static CrvCaps *
found_type (Run *run, gchar **stream_id)
{
  CrvCaps *caps = NULL;
  CrvBin *bin = CRV_BIN (run->decoder);
  /* The decoder may still add or remove children, so the list is walked under its object lock. */
  CRV_OBJECT_LOCK (bin);
  for (GList *l = bin->children; l && !caps; l = l->next) {
    CrvElementFactory *factory = crv_element_get_factory (l->data);
    if (factory && g_strcmp0 (CRV_OBJECT_NAME (factory), "typefind") == 0) {
      g_object_get (l->data, "caps", &caps, NULL);
      CrvPad *src = crv_element_get_static_pad (l->data, "src");
      *stream_id = src ? crv_pad_get_stream_id (src) : NULL;
      if (src)
        crv_object_unref (src);
    }
  }
  CRV_OBJECT_UNLOCK (bin);
  return caps;
}

static CrvDiscovererStreamInfo *
branch_stream (Branch *branch)
{
  CrvPad *pad = crv_element_get_static_pad (branch->sink, "sink");
  CrvCaps *caps = crv_pad_get_current_caps (pad);
  CrvDiscovererStreamInfo *stream = _crv_discoverer_stream_info_new_for (caps, branch->tags);
  stream->stream_id = crv_pad_get_stream_id (pad);
  /* Copied, because the branch and the stream record each free their own. */
  stream->misc = branch->misc ? crv_structure_copy (branch->misc) : NULL;
  CrvEvent *toc_event = crv_pad_get_sticky_event (pad, CRV_EVENT_TOC);
  if (toc_event) {
    crv_event_parse_toc (toc_event, &stream->toc, NULL);
    crv_event_unref (toc_event);
  }
  if (caps)
    crv_caps_unref (caps);
  crv_object_unref (pad);
  return stream;
}

static void
add_to_list (CrvDiscovererInfo *info, CrvDiscovererStreamInfo *stream)
{
  /* The number is read before the append, so it equals the position in the list: 0 for a
     container, 1 for its first stream. */
  stream->stream_number = (gint) g_list_length (info->stream_list);
  info->stream_list = g_list_append (info->stream_list, g_object_ref (stream));
}

/* The stream topology: the container (when the type found was demuxed)
 * holding every stream, else the one stream. */
static void
collect_streams (Run *run, CrvDiscovererInfo *info)
{
  gchar *container_id = NULL;
  CrvCaps *type = found_type (run, &container_id);
  GPtrArray *streams = g_ptr_array_new_with_free_func (g_object_unref);

  /* The pipeline is still up here, so a probe could change the tags or misc of a branch while they
     are read. */
  g_mutex_lock (&run->lock);
  for (guint i = 0; i < run->branches->len; i++)
    g_ptr_array_add (streams, branch_stream (g_ptr_array_index (run->branches, i)));
  g_mutex_unlock (&run->lock);

  /* Two or more streams mean demuxing. A single one does too if its caps differ from the type
     found: application/ogg around audio/x-vorbis gives a container, while equal caps mean that the
     URI is the bare stream. */
  gboolean demuxed = streams->len != 1 || !type
      || !((CrvDiscovererStreamInfo *) g_ptr_array_index (streams, 0))->caps
      || !crv_caps_is_equal (type, ((CrvDiscovererStreamInfo *) g_ptr_array_index (streams, 0))->caps);
  if (demuxed && type) {
    CrvDiscovererContainerInfo *container = _crv_discoverer_container_info_new (type, info->tags);
    CrvDiscovererStreamInfo *top = CRV_DISCOVERER_STREAM_INFO (container);
    top->stream_id = g_strdup (container_id);
    top->toc = info->toc ? crv_toc_ref (info->toc) : NULL;
    add_to_list (info, top);
    for (guint i = 0; i < streams->len; i++) {
      CrvDiscovererStreamInfo *stream = g_ptr_array_index (streams, i);
      /* A plain back pointer: a counted one would form a cycle with container->streams, and
         neither side would be freed. */
      stream->previous = top;
      container->streams = g_list_append (container->streams, g_object_ref (stream));
      add_to_list (info, stream);
    }
    /* The reference from creation moves to the info; add_to_list took another one for the list. */
    info->stream_info = top;
  } else if (streams->len > 0) {
    /* The array drops its reference below, so the info needs one of its own. */
    info->stream_info = g_object_ref (g_ptr_array_index (streams, 0));
    add_to_list (info, info->stream_info);
  }
  g_ptr_array_unref (streams);
  g_free (container_id);
  if (type)
    crv_caps_unref (type);
}

static void
query_properties (Run *run, CrvDiscovererInfo *info)
{
  /* When the query fails or gives a negative value, the info keeps CRV_CLOCK_TIME_NONE. */
  gint64 duration = -1;
  if (crv_element_query_duration (run->pipeline, CRV_FORMAT_TIME, &duration) && duration >= 0)
    info->duration = (CrvClockTime) duration;
  CrvQuery *query = crv_query_new_seeking (CRV_FORMAT_TIME);
  if (crv_element_query (run->pipeline, query))
    crv_query_parse_seeking (query, NULL, &info->seekable, NULL, NULL);
  crv_query_unref (query);
}

static gboolean
uri_usable (CrvDiscovererInfo *info, const gchar *uri, GError **error)
{
  /* Both checks come before a pipeline is built, and a refusal by either gives URI_INVALID with an
     error set. */
  if (!crv_uri_is_valid (uri)) {
    g_set_error (error, CRV_RESOURCE_ERROR, CRV_RESOURCE_ERROR_NOT_FOUND, "Invalid URI \"%s\".", uri);
    info->result = CRV_DISCOVERER_URI_INVALID;
    return FALSE;
  }
  gchar *protocol = crv_uri_get_protocol (uri);
  gboolean supported = crv_uri_protocol_is_supported (CRV_URI_SRC, protocol);
  g_free (protocol);
  if (!supported) {
    g_set_error (error, CRV_RESOURCE_ERROR, CRV_RESOURCE_ERROR_NOT_FOUND, "No URI handler implemented for \"%s\".",
        uri);
    info->result = CRV_DISCOVERER_URI_INVALID;
  }
  return supported;
}

static CrvDiscovererInfo *
discover (CrvDiscoverer *discoverer, const gchar *uri, GError **error)
{
  CrvDiscovererInfo *info = _crv_discoverer_info_new (uri);
  if (!uri_usable (info, uri, error))
    return info;

  /* The callbacks get the address of this stack variable, so the pipeline has to be stopped before
     the function returns. */
  Run run = { discoverer, NULL, NULL, { 0 }, g_ptr_array_new_with_free_func (branch_free), FALSE };
  g_mutex_init (&run.lock);
  run.pipeline = crv_object_ref_sink (crv_pipeline_new ("discoverer"));
  run.decoder = crv_element_factory_make ("mediadecoder", "decoder");
  if (!run.decoder) {
    g_set_error (error, CRV_CORE_ERROR, CRV_CORE_ERROR_MISSING_PLUGIN, "The media decoder is missing.");
    info->result = CRV_DISCOVERER_ERROR;
  } else {
    CrvCaps *caps = coded_caps ();
    g_object_set (run.decoder, "uri", uri, "caps", caps, NULL);
    crv_caps_unref (caps);
    /* Connected before the state change, because pads can appear as soon as it begins. */
    g_signal_connect (run.decoder, "pad-added", G_CALLBACK (on_pad_added), &run);
    g_signal_connect (run.decoder, "no-more-pads", G_CALLBACK (on_no_more_pads), &run);
    crv_bin_add (CRV_BIN (run.pipeline), run.decoder);

    CrvStateChangeResult ret = crv_element_set_state (run.pipeline, CRV_STATE_PAUSED);
    info->live = ret == CRV_STATE_CHANGE_NO_PREROLL;
    /* A live source gives no data in PAUSED; without PLAYING no buffer would come and the wait
       would run into the time-out. */
    if (info->live)
      crv_element_set_state (run.pipeline, CRV_STATE_PLAYING);
    GError *failure = NULL;
    if (wait_until_paused (&run, info, ret, &failure)) {
      collect_streams (&run, info);
      query_properties (&run, info);
      /* A length above 1 means at least one detail besides the closing NULL. The streams that
         could be read are in the info even then. */
      info->result = info->missing_details->len > 1 ? CRV_DISCOVERER_MISSING_PLUGINS : CRV_DISCOVERER_OK;
    } else if (info->missing_details->len > 1) {
      info->result = CRV_DISCOVERER_MISSING_PLUGINS;
      g_propagate_error (error, failure);
    } else if (failure) {
      info->result = CRV_DISCOVERER_ERROR;
      g_propagate_error (error, failure);
    } else {
      /* Reached without an error message or missing plugin, so the caller's error stays unset. */
      info->result = CRV_DISCOVERER_TIMEOUT;
    }
    /* Stops the streaming threads, so that no probe or handler uses run afterwards. It must come
       before the branches and the lock are freed. */
    crv_element_set_state (run.pipeline, CRV_STATE_NULL);
  }
  crv_object_unref (run.pipeline);
  g_ptr_array_unref (run.branches);
  g_mutex_clear (&run.lock);
  return info;
}

/* ---- the object ------------------------------------------------------------------ */

static void
crv_discoverer_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  CrvDiscoverer *discoverer = CRV_DISCOVERER (object);
  switch (id) {
    case PROP_TIMEOUT:
      discoverer->timeout = g_value_get_uint64 (value);
      break;
    case PROP_USE_CACHE:
      discoverer->use_cache = g_value_get_boolean (value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
crv_discoverer_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvDiscoverer *discoverer = CRV_DISCOVERER (object);
  switch (id) {
    case PROP_TIMEOUT:
      g_value_set_uint64 (value, discoverer->timeout);
      break;
    case PROP_USE_CACHE:
      g_value_set_boolean (value, discoverer->use_cache);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
crv_discoverer_dispose (GObject *object)
{
  /* Dispose may run more than once; a second stop finds no context, worker or queue left to
     release. */
  crv_discoverer_stop (CRV_DISCOVERER (object));
  G_OBJECT_CLASS (crv_discoverer_parent_class)->dispose (object);
}

static void
crv_discoverer_finalize (GObject *object)
{
  /* The lock goes in finalize and not in dispose, because the stop made there still takes it. */
  g_mutex_clear (&CRV_DISCOVERER (object)->lock);
  G_OBJECT_CLASS (crv_discoverer_parent_class)->finalize (object);
}

static void
crv_discoverer_class_init (CrvDiscovererClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = crv_discoverer_set_property;
  object_class->get_property = crv_discoverer_get_property;
  object_class->dispose = crv_discoverer_dispose;
  object_class->finalize = crv_discoverer_finalize;
  /* The upper bound keeps the value within the signed arithmetic of the deadline. As a construct
     property it is set to 5 s unless the creator passes another. */
  g_object_class_install_property (object_class, PROP_TIMEOUT,
      g_param_spec_uint64 ("timeout", "timeout", "Time-out per URI in nanoseconds", 1, G_MAXINT64,
          5 * CRV_SECOND, G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_USE_CACHE,
      g_param_spec_boolean ("use-cache", "use cache", "Whether to use the discoverer's cache", FALSE,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  signals[SIGNAL_DISCOVERED] = g_signal_new ("discovered", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0,
      NULL, NULL, NULL, G_TYPE_NONE, 2, CRV_TYPE_DISCOVERER_INFO, G_TYPE_ERROR);
  signals[SIGNAL_FINISHED] = g_signal_new ("finished", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0,
      NULL, NULL, NULL, G_TYPE_NONE, 0);
}

static void
crv_discoverer_init (CrvDiscoverer *discoverer)
{
  g_mutex_init (&discoverer->lock);
  g_queue_init (&discoverer->pending);
}

CrvDiscoverer *
crv_discoverer_new (CrvClockTime timeout, GError **error)
{
  /* A time-out that came from a signed product of 0 or less is refused. */
  if ((gint64) timeout <= 0 || timeout == CRV_CLOCK_TIME_NONE) {
    g_set_error (error, CRV_CORE_ERROR, CRV_CORE_ERROR_FAILED, "The time-out must be above 0 (got %" G_GINT64_FORMAT ")",
        (gint64) timeout);
    return NULL;
  }
  return g_object_new (CRV_TYPE_DISCOVERER, "timeout", timeout, NULL);
}

CrvDiscovererInfo *
crv_discoverer_discover_uri (CrvDiscoverer *discoverer, const gchar *uri, GError **error)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER (discoverer) && uri, NULL);
  g_mutex_lock (&discoverer->lock);
  /* Read and set under one lock, so that of two callers just one finds it clear. The other gets an
     info with BUSY at once, and no error is set. */
  gboolean busy = discoverer->busy;
  discoverer->busy = TRUE;
  g_mutex_unlock (&discoverer->lock);
  if (busy) {
    CrvDiscovererInfo *info = _crv_discoverer_info_new (uri);
    info->result = CRV_DISCOVERER_BUSY;
    return info;
  }
  /* Runs without the lock, since the wait inside takes it to check for a cancel. */
  CrvDiscovererInfo *info = discover (discoverer, uri, error);
  g_mutex_lock (&discoverer->lock);
  discoverer->busy = FALSE;
  g_mutex_unlock (&discoverer->lock);
  return info;
}

/* ---- asynchronous discovery ------------------------------------------------------- */

typedef struct {
  /* A counted reference, which keeps the discoverer alive until the result is delivered or
     dropped. */
  CrvDiscoverer *discoverer;
  CrvDiscovererInfo *info;
  GError *error;
} Result;

static void start_next_locked (CrvDiscoverer *discoverer);

static void
result_free (Result *result)
{
  g_clear_object (&result->info);
  g_clear_error (&result->error);
  g_object_unref (result->discoverer);
  g_free (result);
}

static gboolean
deliver_result (gpointer data)
{
  Result *result = data;
  CrvDiscoverer *discoverer = result->discoverer;
  g_mutex_lock (&discoverer->lock);
  /* After a stop, current no longer points here, so the result is freed without a signal. */
  gboolean running = discoverer->current == result;
  if (running) {
    /* Once this callback is attached, the worker has only references to drop and does not take the
       lock again, so joining it with the lock held cannot deadlock. */
    g_thread_join (discoverer->worker);
    discoverer->worker = NULL;
    discoverer->current = NULL;
    discoverer->busy = FALSE;
  }
  g_mutex_unlock (&discoverer->lock);

  if (running) {
    /* Emitted without the lock, because a handler may call methods that take it. busy is already
       clear, so the handler may also run a blocking discovery. */
    g_signal_emit (discoverer, signals[SIGNAL_DISCOVERED], 0, result->info, result->error);
    g_mutex_lock (&discoverer->lock);
    gboolean drained = discoverer->context != NULL && g_queue_is_empty (&discoverer->pending);
    /* Covers a stop made by the handler too: start_next_locked then finds no context and does
       nothing. */
    if (!drained)
      start_next_locked (discoverer);
    g_mutex_unlock (&discoverer->lock);
    if (drained)
      g_signal_emit (discoverer, signals[SIGNAL_FINISHED], 0);
  }
  result_free (result);
  return G_SOURCE_REMOVE;
}

static gpointer
discover_in_worker (gpointer data)
{
  Result *result = data;
  CrvDiscoverer *discoverer = result->discoverer;
  g_mutex_lock (&discoverer->lock);
  /* A stop may have emptied the queue since the thread was made, so NULL is expected. The context
     gets its own reference, as a stop can release the discoverer's while the discovery runs. */
  gchar *uri = g_queue_pop_head (&discoverer->pending);
  GMainContext *context = discoverer->context ? g_main_context_ref (discoverer->context) : NULL;
  g_mutex_unlock (&discoverer->lock);

  if (!uri || !context) {
    /* stopped before it began */
    g_free (uri);
    if (context)
      g_main_context_unref (context);
    result_free (result);
    return NULL;
  }
  result->info = discover (discoverer, uri, &result->error);
  g_free (uri);
  GSource *source = g_idle_source_new ();
  g_source_set_callback (source, deliver_result, result, NULL);
  /* From here the callback owns result and may free it at once, so the worker must not touch it
     again. */
  g_source_attach (source, context);
  g_source_unref (source);
  g_main_context_unref (context);
  return NULL;
}

/* With the lock: the next queued URI goes to a worker unless one runs. */
static void
start_next_locked (CrvDiscoverer *discoverer)
{
  if (discoverer->busy || !discoverer->context || g_queue_is_empty (&discoverer->pending))
    return;
  Result *result = g_new0 (Result, 1);
  result->discoverer = g_object_ref (discoverer);
  discoverer->busy = TRUE;
  /* Clears the mark of an earlier stop, which would end the new run at its first check. */
  discoverer->cancelled = FALSE;
  discoverer->current = result;
  /* The worker begins by taking the lock held here, so it cannot go on before this field is set. */
  discoverer->worker = g_thread_new ("discoverer", discover_in_worker, result);
}

void
crv_discoverer_start (CrvDiscoverer *discoverer)
{
  g_return_if_fail (CRV_IS_DISCOVERER (discoverer));
  g_mutex_lock (&discoverer->lock);
  if (!discoverer->context) {
    /* The thread that calls start decides where the signals are emitted. A second start before a
       stop changes nothing. */
    discoverer->context = g_main_context_ref_thread_default ();
    start_next_locked (discoverer);
  }
  g_mutex_unlock (&discoverer->lock);
}

void
crv_discoverer_stop (CrvDiscoverer *discoverer)
{
  g_return_if_fail (CRV_IS_DISCOVERER (discoverer));
  g_mutex_lock (&discoverer->lock);
  /* The fields are taken out and cleared under the lock, so that stop and deliver_result cannot
     both join the same worker. */
  GMainContext *context = discoverer->context;
  discoverer->context = NULL;
  discoverer->cancelled = TRUE;
  GThread *worker = discoverer->worker;
  discoverer->worker = NULL;
  discoverer->current = NULL;
  g_queue_clear_full (&discoverer->pending, g_free);
  /* Let go before the join, because the worker needs this lock to notice the cancel; holding it
     would hang both. */
  g_mutex_unlock (&discoverer->lock);
  /* The worker's result still reaches the context, where it is dropped. */
  if (worker)
    g_thread_join (worker);
  g_mutex_lock (&discoverer->lock);
  /* Without a worker, busy may belong to a blocking discovery on another thread, which clears it
     itself. */
  if (worker)
    discoverer->busy = FALSE;
  g_mutex_unlock (&discoverer->lock);
  if (context)
    g_main_context_unref (context);
}

gboolean
crv_discoverer_discover_uri_async (CrvDiscoverer *discoverer, const gchar *uri)
{
  g_return_val_if_fail (CRV_IS_DISCOVERER (discoverer) && uri, FALSE);
  g_mutex_lock (&discoverer->lock);
  /* Before start the URI only waits in the queue. TRUE means queued, not usable: a bad URI is
     reported through the discovered signal. */
  g_queue_push_tail (&discoverer->pending, g_strdup (uri));
  start_next_locked (discoverer);
  g_mutex_unlock (&discoverer->lock);
  return TRUE;
}
