/* The playback element's base. On the way to PAUSED it builds one output
 * per kind of stream (a stream switch and a sink) and a mediadecoder for the
 * URI; of the decoded pads of each kind, the one that the selection and
 * "flags" name is linked to the output of its kind. The next item's decoder
 * replaces the current one in place, at the end of the item (gapless) or at
 * once (instant URI changes). */
#include "playback.h"

#include <corvane/pbutils/pbutils.h>
#include <string.h>

#define DEFAULT_FLAGS (CRV_PLAY_FLAG_VIDEO | CRV_PLAY_FLAG_AUDIO | CRV_PLAY_FLAG_TEXT | CRV_PLAY_FLAG_SOFT_VOLUME \
    | CRV_PLAY_FLAG_DEINTERLACE | CRV_PLAY_FLAG_SOFT_COLORBALANCE)
/* Linear volume up to the cube of the cubic scale's top, 10. */
#define VOLUME_MAX_LINEAR 1000.0

enum {
  PROP_0, PROP_URI, PROP_CURRENT_URI, PROP_SUBURI, PROP_CURRENT_SUBURI, PROP_FLAGS, PROP_AUDIO_SINK,
  PROP_VIDEO_SINK, PROP_VOLUME, PROP_MUTE, N_PROPS
};
static GParamSpec *properties[N_PROPS];

CRV_DEBUG_CATEGORY_STATIC (playbin_debug);

enum { SIGNAL_ABOUT_TO_FINISH, N_SIGNALS };
static guint signals[N_SIGNALS];

/* The kinds of output, in the order they are built. */
static const struct {
  CrvStreamType type;
  guint flag;
  const gchar *name;
  const gchar *default_sink;
} kinds[] = {
  { CRV_STREAM_TYPE_VIDEO, CRV_PLAY_FLAG_VIDEO, "video", "autovideosink" },
  { CRV_STREAM_TYPE_AUDIO, CRV_PLAY_FLAG_AUDIO, "audio", "autoaudiosink" },
  { CRV_STREAM_TYPE_TEXT, CRV_PLAY_FLAG_TEXT, "text", "fakesink" },
};
#define N_KINDS G_N_ELEMENTS (kinds)

typedef struct {
  CrvPlayStreamSwitch *sw; /* NULL: no chain */
  CrvElement *sink;
  GPtrArray *pads; /* with lock: the decoder's pads of this kind, as they came */
  gint playing;   /* with lock: the index among them of the pad linked, -1 none */
  gint wanted;    /* with lock: the index the selection asks for, -1 none */
  gboolean used;  /* with lock: a stream of the current item feeds it */
  gboolean ended; /* with lock: that stream has ended */
  gboolean sink_ended; /* with lock: the sink posted its EOS for the item */
} Output;

typedef struct {
  GMutex lock; /* the fields up to the chain, and each output's used and ended */
  GCond cond;  /* about-to-finish handlers ending */
  gchar *uri;
  guint uri_serial; /* counts the "uri" settings */
  gchar *current_uri;
  gchar *suburi;
  gchar *current_suburi;
  guint flags;
  CrvElement *audio_sink; /* the user's, one reference */
  CrvElement *video_sink;
  gdouble volume;
  gboolean mute;
  gboolean instant_uri;
  gboolean finishing; /* about-to-finish emitted for the current item */
  gboolean emitting;  /* ... and its handlers still run */
  gboolean next_ready; /* a new URI was set during about-to-finish */
  gboolean switching;  /* the switcher thread replaces the item */
  gboolean pads_complete; /* the decoder has announced all its pads */
  gdouble rate;        /* of the last seek or rate change taken */
  CrvStreamCollection *collection; /* the item's, as its demuxer announced it */
  GThread *switcher;

  /* The chain, changed by the state changes and the switcher thread, each
   * under chain_lock. The outputs stay from PAUSED down to READY. */
  GMutex chain_lock;
  CrvElement *decoder;
  Output outputs[N_KINDS];
} CrvPlayBinBasePrivate;

G_DEFINE_ABSTRACT_TYPE_WITH_CODE (CrvPlayBinBase, crv_play_bin_base, CRV_TYPE_PIPELINE,
    G_ADD_PRIVATE (CrvPlayBinBase)
    G_IMPLEMENT_INTERFACE (CRV_TYPE_STREAM_VOLUME, NULL))

GType
crv_play_flags_get_type (void)
{
  static gsize type = 0;
  static const GFlagsValue values[] = {
    { CRV_PLAY_FLAG_VIDEO, "Render the video stream", "video" },
    { CRV_PLAY_FLAG_AUDIO, "Render the audio stream", "audio" },
    { CRV_PLAY_FLAG_TEXT, "Render subtitles", "text" },
    { CRV_PLAY_FLAG_VIS, "Render visualisation when no video is present", "vis" },
    { CRV_PLAY_FLAG_SOFT_VOLUME, "Use software volume", "soft-volume" },
    { CRV_PLAY_FLAG_NATIVE_AUDIO, "Only use native audio formats", "native-audio" },
    { CRV_PLAY_FLAG_NATIVE_VIDEO, "Only use native video formats", "native-video" },
    { CRV_PLAY_FLAG_DOWNLOAD, "Attempt progressive download buffering", "download" },
    { CRV_PLAY_FLAG_BUFFERING, "Buffer demuxed/parsed data", "buffering" },
    { CRV_PLAY_FLAG_DEINTERLACE, "Deinterlace video if necessary", "deinterlace" },
    { CRV_PLAY_FLAG_SOFT_COLORBALANCE, "Use software color balance", "soft-colorbalance" },
    { CRV_PLAY_FLAG_FORCE_FILTERS, "Force audio/video filter(s) to be applied", "force-filters" },
    { CRV_PLAY_FLAG_FORCE_SW_DECODERS, "Force only software-based decoders (no effect for playbin3)",
      "force-sw-decoders" },
    { 0, NULL, NULL }
  };
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("CrvPlayFlags", values));
  return type;
}

static CrvPlayBinBasePrivate *
priv_of (CrvPlayBinBase *self)
{
  return crv_play_bin_base_get_instance_private (self);
}

void
crv_play_bin_base_set_instant_uri (CrvPlayBinBase *self, gboolean instant)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  g_mutex_lock (&priv->lock);
  priv->instant_uri = instant;
  g_mutex_unlock (&priv->lock);
}

gboolean
crv_play_bin_base_get_instant_uri (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  g_mutex_lock (&priv->lock);
  gboolean instant = priv->instant_uri;
  g_mutex_unlock (&priv->lock);
  return instant;
}

/* ---- the current item ---------------------------------------------------- */

static void
set_current_uri (CrvPlayBinBase *self, const gchar *uri)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  g_mutex_lock (&priv->lock);
  g_free (priv->current_uri);
  priv->current_uri = g_strdup (uri);
  g_free (priv->current_suburi);
  priv->current_suburi = g_strdup (priv->suburi);
  priv->finishing = FALSE;
  priv->next_ready = FALSE;
  /* each item starts at the normal rate with the first stream of each kind */
  priv->rate = 1.0;
  for (guint i = 0; i < N_KINDS; i++) {
    priv->outputs[i].used = priv->outputs[i].ended = FALSE;
    priv->outputs[i].wanted = 0;
  }
  g_mutex_unlock (&priv->lock);
  g_object_notify_by_pspec (G_OBJECT (self), properties[PROP_CURRENT_URI]);
}

static gchar *
wanted_uri (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  g_mutex_lock (&priv->lock);
  gchar *uri = g_strdup (priv->uri);
  g_mutex_unlock (&priv->lock);
  return uri;
}

/* ---- the item's streams, by type ------------------------------------------ */

static CrvStream *
nth_stream_locked (CrvPlayBinBasePrivate *priv, CrvStreamType type, gint n)
{
  guint size = priv->collection != NULL ? crv_stream_collection_get_size (priv->collection) : 0;

  for (guint i = 0; i < size; i++) {
    CrvStream *stream = crv_stream_collection_get_stream (priv->collection, i);
    if ((crv_stream_get_stream_type (stream) & type) && n-- == 0)
      return stream;
  }
  return NULL;
}

/* The output kind of a stream type, -1 for none. */
static gint
kind_of (CrvStreamType type)
{
  for (guint i = 0; i < N_KINDS; i++)
    if (kinds[i].type & type)
      return (gint) i;
  return -1;
}

/* Where the collection's stream number index stands: its kind and its
 * index among the streams of that kind; FALSE for a kind not played. */
static gboolean
stream_place (CrvStreamCollection *collection, guint index, guint *kind, gint *n)
{
  gint counts[N_KINDS] = { 0 };

  for (guint i = 0; i <= index; i++) {
    gint k = kind_of (crv_stream_get_stream_type (crv_stream_collection_get_stream (collection, i)));
    if (k < 0)
      continue;
    if (i == index) {
      *kind = (guint) k;
      *n = counts[k];
      return TRUE;
    }
    counts[k]++;
  }
  return FALSE;
}

gint
crv_play_bin_base_count_streams (CrvPlayBinBase *self, CrvStreamType type)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gint count = 0;

  g_mutex_lock (&priv->lock);
  while (nth_stream_locked (priv, type, count) != NULL)
    count++;
  g_mutex_unlock (&priv->lock);
  return count;
}

gint
crv_play_bin_base_current_stream (CrvPlayBinBase *self, CrvStreamType type)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gint kind = kind_of (type);

  g_mutex_lock (&priv->lock);
  gint current = kind >= 0 ? priv->outputs[kind].playing : -1;
  g_mutex_unlock (&priv->lock);
  return current;
}

CrvTagList *
crv_play_bin_base_stream_tags (CrvPlayBinBase *self, CrvStreamType type, gint n)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  CrvTagList *tags = NULL;

  g_mutex_lock (&priv->lock);
  CrvStream *stream = n >= 0 ? nth_stream_locked (priv, type, n) : NULL;
  if (stream != NULL)
    tags = crv_stream_get_tags (stream);
  g_mutex_unlock (&priv->lock);
  return tags;
}

/* ---- decoded pads join the outputs --------------------------------------- */

/* The index of the pad an output is to play: the one the selection asks
 * for, when "flags" lets the kind play and the decoder has it; -1 none. */
static gint
target_locked (CrvPlayBinBasePrivate *priv, guint kind)
{
  const Output *output = &priv->outputs[kind];
  if (!(priv->flags & kinds[kind].flag) || output->wanted < 0 || (guint) output->wanted >= output->pads->len)
    return -1;
  return output->wanted;
}

/* The output's switch takes its stream from pad, or from none. */
/* The decoded pad the output plays, or NULL. */
static CrvPad *
output_peer (Output *output)
{
  CrvPad *sinkpad = crv_element_get_static_pad (CRV_ELEMENT (output->sw), "sink");
  CrvPad *peer = crv_pad_get_peer (sinkpad);
  crv_object_unref (sinkpad);
  return peer;
}

static void
link_output (Output *output, CrvPad *pad)
{
  CrvPad *sinkpad = crv_element_get_static_pad (CRV_ELEMENT (output->sw), "sink");
  CrvPad *peer = crv_pad_get_peer (sinkpad);
  if (peer) {
    crv_pad_unlink (peer, sinkpad);
    crv_object_unref (peer);
  }
  if (pad != NULL)
    crv_pad_link (pad, sinkpad);
  crv_object_unref (sinkpad);
}

/* The selection: the stream each output plays, in the collection's order. */
static void
post_selection (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gint playing[N_KINDS];
  g_mutex_lock (&priv->lock);
  CrvStreamCollection *collection = priv->collection ? crv_object_ref (priv->collection) : NULL;
  for (guint i = 0; i < N_KINDS; i++)
    playing[i] = priv->outputs[i].playing;
  g_mutex_unlock (&priv->lock);
  if (collection == NULL)
    return;
  CrvMessage *selected = crv_message_new_streams_selected (CRV_OBJECT (self), collection);
  for (guint i = 0; i < crv_stream_collection_get_size (collection); i++) {
    guint kind;
    gint n;
    if (stream_place (collection, i, &kind, &n) && playing[kind] == n)
      crv_message_streams_selected_add (selected, crv_stream_collection_get_stream (collection, i));
  }
  crv_element_post_message (CRV_ELEMENT (self), selected);
  crv_object_unref (collection);
}

/* Each decoded pad is kept with the others of its kind; the one the
 * selection names is linked. The others stay unlinked, and the demuxer
 * skips their streams until a seek starts them all again. */
static void
on_pad_added (CrvElement *decoder, CrvPad *pad, gpointer user_data)
{
  CrvPlayBinBasePrivate *priv = priv_of (CRV_PLAY_BIN_BASE (user_data));
  CrvCaps *caps = crv_pad_get_current_caps (pad);
  if (caps == NULL)
    caps = crv_pad_query_caps (pad, NULL);
  gint kind = kind_of (crv_stream_type_from_caps (caps));
  (void) decoder;
  if (caps)
    crv_caps_unref (caps);
  if (kind < 0)
    return;

  Output *output = &priv->outputs[kind];
  g_mutex_lock (&priv->lock);
  g_ptr_array_add (output->pads, crv_object_ref (pad));
  gint index = (gint) output->pads->len - 1;
  gboolean take = output->sw != NULL && output->playing < 0 && target_locked (priv, kind) == index;
  if (take) {
    output->playing = index;
    output->used = TRUE;
    output->sink_ended = FALSE;
  }
  g_mutex_unlock (&priv->lock);
  if (take)
    link_output (output, pad);
}

/* Outputs that the item leaves without a stream end at once, so that their
 * sinks preroll and count as ended; one that held the last item's end lets
 * it pass. */
static void
on_no_more_pads (CrvElement *decoder, gpointer user_data)
{
  CrvPlayBinBasePrivate *priv = priv_of (CRV_PLAY_BIN_BASE (user_data));
  (void) decoder;
  g_mutex_lock (&priv->lock);
  priv->pads_complete = TRUE;
  g_mutex_unlock (&priv->lock);
  if (CRV_PLAY_BIN_BASE_GET_CLASS (user_data)->announces_streams)
    post_selection (CRV_PLAY_BIN_BASE (user_data));
  for (guint i = 0; i < N_KINDS; i++) {
    Output *output = &priv->outputs[i];
    g_mutex_lock (&priv->lock);
    gboolean idle = output->sw != NULL && !output->used;
    g_mutex_unlock (&priv->lock);
    if (!idle)
      continue;
    crv_play_stream_switch_end (output->sw);
  }
}

static CrvElement *
make_decoder (CrvPlayBinBase *self, const gchar *uri)
{
  CrvElement *decoder = crv_element_factory_make ("mediadecoder", "decoder");
  if (decoder == NULL) {
    CRV_ELEMENT_ERROR (self, CORE, MISSING_PLUGIN, ("Missing element '%s' - check your Corvane installation.",
        "mediadecoder"), (NULL));
    return NULL;
  }
  g_object_set (decoder, "uri", uri, NULL);
  g_signal_connect_object (decoder, "pad-added", G_CALLBACK (on_pad_added), self, 0);
  g_signal_connect_object (decoder, "no-more-pads", G_CALLBACK (on_no_more_pads), self, 0);
  return crv_object_ref_sink (decoder);
}

/* ---- the chain --------------------------------------------------------- */

static void
drop_element (CrvPlayBinBase *self, CrvElement **slot)
{
  CrvElement *element = *slot;
  if (element == NULL)
    return;
  *slot = NULL;
  crv_element_set_state (element, CRV_STATE_NULL);
  crv_bin_remove (CRV_BIN (self), element);
  crv_object_unref (element);
}

/* The decoder goes, and with it the pads the outputs had of it. */
static void
drop_decoder (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  drop_element (self, &priv->decoder);
  g_mutex_lock (&priv->lock);
  priv->pads_complete = FALSE;
  for (guint i = 0; i < N_KINDS; i++) {
    g_ptr_array_set_size (priv->outputs[i].pads, 0);
    priv->outputs[i].playing = -1;
  }
  g_mutex_unlock (&priv->lock);
}

/* The user's sink for the kind, else the default one; a new reference. */
static CrvElement *
make_sink (CrvPlayBinBase *self, guint kind)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  CrvElement *sink = NULL;

  g_mutex_lock (&priv->lock);
  if (kinds[kind].type == CRV_STREAM_TYPE_AUDIO && priv->audio_sink)
    sink = crv_object_ref (priv->audio_sink);
  else if (kinds[kind].type == CRV_STREAM_TYPE_VIDEO && priv->video_sink)
    sink = crv_object_ref (priv->video_sink);
  g_mutex_unlock (&priv->lock);
  if (sink != NULL)
    return sink;
  gchar *name = g_strdup_printf ("%ssink", kinds[kind].name);
  sink = crv_element_factory_make (kinds[kind].default_sink, name);
  g_free (name);
  if (sink != NULL && g_object_class_find_property (G_OBJECT_GET_CLASS (sink), "sync"))
    g_object_set (sink, "sync", TRUE, NULL);
  return sink ? crv_object_ref_sink (sink) : NULL;
}

static gboolean on_stream_end (CrvPlayStreamSwitch *sw, gpointer user_data);

/* Builds the outputs and the decoder in READY, with chain_lock held. Every
 * kind has its output, so that "flags" can let a kind play later on; one
 * that plays nothing ends at once. */
static gboolean
build_chain (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);

  for (guint i = 0; i < N_KINDS; i++) {
    Output *output = &priv->outputs[i];
    output->used = output->ended = output->sink_ended = FALSE;
    output->sink = make_sink (self, i);
    if (output->sink == NULL) {
      CRV_ELEMENT_ERROR (self, CORE, MISSING_PLUGIN, ("No %s sink to play the stream.", kinds[i].name), (NULL));
      return FALSE;
    }
    gchar *name = g_strdup_printf ("%sswitch", kinds[i].name);
    output->sw = crv_object_ref_sink (crv_play_stream_switch_new (name, on_stream_end, self));
    g_free (name);
    crv_bin_add (CRV_BIN (self), CRV_ELEMENT (output->sw));
    crv_bin_add (CRV_BIN (self), output->sink);
    if (!crv_element_link (CRV_ELEMENT (output->sw), output->sink)) {
      CRV_ELEMENT_ERROR (self, CORE, NEGOTIATION, ("Could not link the %s sink.", kinds[i].name), (NULL));
      return FALSE;
    }
  }

  gchar *uri = wanted_uri (self);
  if (uri == NULL) {
    CRV_ELEMENT_ERROR (self, RESOURCE, NOT_FOUND, ("No URI specified to play from."), (NULL));
    return FALSE;
  }
  priv->decoder = make_decoder (self, uri);
  if (priv->decoder != NULL) {
    crv_bin_add (CRV_BIN (self), priv->decoder);
    set_current_uri (self, uri);
  }
  g_free (uri);
  return priv->decoder != NULL;
}

static void
tear_down_chain (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  g_mutex_lock (&priv->lock);
  CrvStreamCollection *collection = g_steal_pointer (&priv->collection);
  g_mutex_unlock (&priv->lock);
  if (collection)
    crv_object_unref (collection);
  /* Sinks go down first, as a bin changes its children: a sink waiting in
   * preroll holds the streaming thread of its switch or of the decoder, and
   * stopping that thread's pad would wait on it for ever. */
  for (guint i = 0; i < N_KINDS; i++)
    if (priv->outputs[i].sink)
      crv_element_set_state (priv->outputs[i].sink, CRV_STATE_NULL);
  drop_decoder (self);
  for (guint i = 0; i < N_KINDS; i++) {
    Output *output = &priv->outputs[i];
    CrvElement *sw = CRV_ELEMENT (output->sw);
    drop_element (self, &sw);
    output->sw = NULL;
    drop_element (self, &output->sink);
  }
}

static void
join_switcher (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  g_mutex_lock (&priv->lock);
  GThread *switcher = g_steal_pointer (&priv->switcher);
  g_mutex_unlock (&priv->lock);
  if (switcher)
    g_thread_join (switcher);
}

/* ---- changing items in place ------------------------------------------- */

typedef struct {
  CrvPlayBinBase *self;
  gboolean gapless; /* at the end of the item, else at once */
} SwitchJob;

/* Every output gets its next segment where the outputs' last buffers ended
 * (gapless) or where the clock is now (instant). */
static void
set_next_bases (CrvPlayBinBase *self, gboolean gapless)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  CrvClockTime base = 0;
  if (gapless) {
    for (guint i = 0; i < N_KINDS; i++)
      if (priv->outputs[i].sw)
        base = MAX (base, crv_play_stream_switch_get_end_running_time (priv->outputs[i].sw));
  } else {
    base = crv_element_get_current_running_time (CRV_ELEMENT (self));
  }
  for (guint i = 0; i < N_KINDS; i++)
    if (priv->outputs[i].sw)
      crv_play_stream_switch_set_next_base (priv->outputs[i].sw, CRV_CLOCK_TIME_IS_VALID (base) ? base : 0);
}

/* To the outputs the current item feeds: the others keep what they had,
 * an end included, so that the pipeline's count of ended sinks stays. */
static void
push_to_outputs (CrvPlayBinBase *self, CrvEvent *(*make) (void))
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  for (guint i = 0; i < N_KINDS; i++) {
    g_mutex_lock (&priv->lock);
    gboolean fed = priv->outputs[i].sw != NULL && priv->outputs[i].used;
    g_mutex_unlock (&priv->lock);
    if (!fed)
      continue;
    CrvPad *srcpad = crv_element_get_static_pad (CRV_ELEMENT (priv->outputs[i].sw), "src");
    crv_pad_push_event (srcpad, make ());
    crv_object_unref (srcpad);
  }
}

static CrvEvent *
flush_stop (void)
{
  return crv_event_new_flush_stop (FALSE);
}

/* Replaces the decoder while the outputs keep their state. */
static gpointer
switch_item (gpointer data)
{
  SwitchJob *job = data;
  CrvPlayBinBase *self = job->self;
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gchar *uri = wanted_uri (self);

  g_mutex_lock (&priv->chain_lock);
  if (priv->decoder != NULL && uri != NULL) {
    if (!job->gapless)
      push_to_outputs (self, crv_event_new_flush_start);
    drop_decoder (self);
    if (!job->gapless)
      push_to_outputs (self, flush_stop);
    set_next_bases (self, job->gapless);
    priv->decoder = make_decoder (self, uri);
    if (priv->decoder != NULL) {
      crv_bin_add (CRV_BIN (self), priv->decoder);
      set_current_uri (self, uri);
      if (!crv_element_sync_state_with_parent (priv->decoder))
        CRV_ELEMENT_ERROR (self, CORE, STATE_CHANGE, ("Could not play \"%s\".", uri), (NULL));
    }
  }
  g_mutex_unlock (&priv->chain_lock);

  g_mutex_lock (&priv->lock);
  priv->switching = FALSE;
  g_mutex_unlock (&priv->lock);
  g_free (uri);
  g_free (job);
  return NULL;
}

/* Called with lock held; the caller joins an earlier switcher first. */
static void
start_switch_locked (CrvPlayBinBase *self, gboolean gapless)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  SwitchJob *job = g_new0 (SwitchJob, 1);
  job->self = self;
  job->gapless = gapless;
  priv->switching = TRUE;
  priv->switcher = g_thread_new ("playbin-switch", switch_item, job);
}

/* A stream of the item has ended. The application hears of the item's end
 * once, at its first stream, with no lock held, and may set the next URI;
 * then every stream's end is held and, once all have ended, the next item
 * follows. */
static gboolean
on_stream_end (CrvPlayStreamSwitch *sw, gpointer user_data)
{
  CrvPlayBinBase *self = user_data;
  CrvPlayBinBasePrivate *priv = priv_of (self);

  g_mutex_lock (&priv->lock);
  while (priv->emitting)
    g_cond_wait (&priv->cond, &priv->lock);
  for (guint i = 0; i < N_KINDS; i++)
    if (priv->outputs[i].sw == sw)
      priv->outputs[i].ended = TRUE;
  if (!priv->finishing) {
    priv->finishing = priv->emitting = TRUE;
    guint serial = priv->uri_serial;
    g_mutex_unlock (&priv->lock);
    g_signal_emit (self, signals[SIGNAL_ABOUT_TO_FINISH], 0);
    g_mutex_lock (&priv->lock);
    priv->emitting = FALSE;
    priv->next_ready = priv->uri_serial != serial && priv->uri != NULL;
    g_cond_broadcast (&priv->cond);
  }
  gboolean hold = priv->next_ready;
  gboolean all_ended = TRUE;
  for (guint i = 0; i < N_KINDS; i++)
    if (priv->outputs[i].used && !priv->outputs[i].ended)
      all_ended = FALSE;
  gboolean go = hold && all_ended && !priv->switching;
  GThread *previous = go ? g_steal_pointer (&priv->switcher) : NULL;
  g_mutex_unlock (&priv->lock);

  if (go) {
    if (previous)
      g_thread_join (previous);
    g_mutex_lock (&priv->lock);
    start_switch_locked (self, TRUE);
    g_mutex_unlock (&priv->lock);
  }
  return hold;
}

/* ---- the end of the item ----------------------------------------------- */

/* Records a sink's end; TRUE the first time every output's sink has ended. */
static gboolean
record_sink_end (CrvPlayBinBase *self, CrvObject *src)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gboolean all = TRUE, known = FALSE, fresh = FALSE;
  g_mutex_lock (&priv->lock);
  for (guint i = 0; i < N_KINDS; i++) {
    Output *output = &priv->outputs[i];
    if (output->sink == NULL)
      continue;
    if (CRV_OBJECT (output->sink) == src) {
      known = TRUE;
      fresh = !output->sink_ended;
      output->sink_ended = TRUE;
    }
    all = all && output->sink_ended;
  }
  g_mutex_unlock (&priv->lock);
  return known && fresh && all;
}

/* A demuxer's collection is the item's: playbin3 keeps it for the
 * selection and passes it on; playbin keeps streams to itself. */
static gboolean
take_collection (CrvPlayBinBase *self, CrvMessage *message)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  CrvStreamCollection *collection = NULL;
  crv_message_parse_stream_collection (message, &collection);
  if (collection == NULL)
    return FALSE;
  g_mutex_lock (&priv->lock);
  CrvStreamCollection *old = priv->collection;
  priv->collection = collection;
  g_mutex_unlock (&priv->lock);
  if (old)
    crv_object_unref (old);
  return CRV_PLAY_BIN_BASE_GET_CLASS (self)->announces_streams;
}

/* A demuxer took a rate change in place: every output plays at the new
 * rate from its next buffer on. The request ends here. */
static void
change_rate (CrvPlayBinBase *self, CrvMessage *message)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gdouble rate = 1.0;

  crv_structure_get_double (crv_message_get_structure (message), "rate", &rate);
  CRV_CAT_INFO_OBJECT (playbin_debug, self, "instant rate change: rate %.2f", rate);
  g_mutex_lock (&priv->lock);
  priv->rate = rate;
  g_mutex_unlock (&priv->lock);
  for (guint i = 0; i < N_KINDS; i++)
    if (priv->outputs[i].sw != NULL)
      crv_play_stream_switch_set_rate (priv->outputs[i].sw, rate);
}

static void
crv_play_bin_base_handle_message (CrvBin *bin, CrvMessage *message)
{
  CrvObject *src = CRV_MESSAGE_SRC (message);
  if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_INSTANT_RATE_REQUEST) {
    change_rate (CRV_PLAY_BIN_BASE (bin), message);
    crv_message_unref (message);
    return;
  }
  if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_STREAM_COLLECTION && src != CRV_OBJECT (bin)
      && !take_collection (CRV_PLAY_BIN_BASE (bin), message)) {
    crv_message_unref (message);
    return;
  }
  if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_EOS && src != NULL && src != CRV_OBJECT (bin)) {
    gboolean done = record_sink_end (CRV_PLAY_BIN_BASE (bin), src);
    crv_message_unref (message);
    if (done)
      crv_element_post_message (CRV_ELEMENT (bin), crv_message_new_eos (CRV_OBJECT (bin)));
    return;
  }
  CRV_BIN_CLASS (crv_play_bin_base_parent_class)->handle_message (bin, message);
}

/* ---- the selection --------------------------------------------------------- */

static gboolean
item_seekable (CrvPlayBinBase *self)
{
  CrvQuery *query = crv_query_new_seeking (CRV_FORMAT_TIME);
  gboolean seekable = FALSE;
  if (crv_element_query (CRV_ELEMENT (self), query))
    crv_query_parse_seeking (query, NULL, &seekable, NULL, NULL);
  crv_query_unref (query);
  return seekable;
}

/* The item's end is ours to count, not the pipeline's: after a flushing
 * seek every sink ends again (an instant change plays on after every sink
 * has ended once). */
static void
forget_sink_ends (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  g_mutex_lock (&priv->lock);
  for (guint i = 0; i < N_KINDS; i++)
    priv->outputs[i].sink_ended = FALSE;
  g_mutex_unlock (&priv->lock);
}

/* Links each output to the pad that the selection and "flags" name, then
 * starts every stream again where playback is, with a flushing seek, so
 * that the new ones join at that point and the old ones stop. Before the
 * decoder has all its pads the selection waits for them. FALSE, with
 * nothing changed, when an output would change but the item cannot seek,
 * or when no output would play any of the item's streams: nothing would
 * then pace the item, and the demuxer would find no stream taken. */
static gboolean
apply_selection (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gint targets[N_KINDS];
  gboolean changed = FALSE, plays = FALSE, offers = FALSE;
  gint64 position = -1;

  g_mutex_lock (&priv->chain_lock);
  g_mutex_lock (&priv->lock);
  gboolean ready = priv->decoder != NULL && priv->pads_complete;
  for (guint i = 0; i < N_KINDS; i++) {
    targets[i] = target_locked (priv, i);
    changed = changed || (priv->outputs[i].sw != NULL && targets[i] != priv->outputs[i].playing);
    plays = plays || targets[i] >= 0;
    offers = offers || priv->outputs[i].pads->len > 0;
  }
  gdouble rate = priv->rate;
  g_mutex_unlock (&priv->lock);
  if (!ready || !changed) {
    g_mutex_unlock (&priv->chain_lock);
    return TRUE;
  }
  if (offers && !plays) {
    g_mutex_unlock (&priv->chain_lock);
    CRV_CAT_INFO_OBJECT (playbin_debug, self, "streams not switched: nothing would play");
    return FALSE;
  }
  if (!item_seekable (self) || !crv_element_query_position (CRV_ELEMENT (self), CRV_FORMAT_TIME, &position)) {
    g_mutex_unlock (&priv->chain_lock);
    CRV_CAT_INFO_OBJECT (playbin_debug, self, "streams not switched: the item cannot seek");
    return FALSE;
  }
  /* The streams that lose their output are set flushing before any link
   * changes: a buffer of theirs then meets the flush, never the missing
   * link the demuxer would take for nobody taking any stream. The seek's
   * flush passes them all and ends it. */
  CrvPad *leaving[N_KINDS] = { NULL };
  for (guint i = 0; i < N_KINDS; i++) {
    Output *output = &priv->outputs[i];
    g_mutex_lock (&priv->lock);
    gboolean relink = output->sw != NULL && targets[i] != output->playing;
    g_mutex_unlock (&priv->lock);
    leaving[i] = relink ? output_peer (output) : NULL;
    if (leaving[i])
      crv_pad_set_flushing (leaving[i], TRUE);
  }
  for (guint i = 0; i < N_KINDS; i++) {
    Output *output = &priv->outputs[i];
    g_mutex_lock (&priv->lock);
    gboolean relink = output->sw != NULL && targets[i] != output->playing;
    CrvPad *pad = relink && targets[i] >= 0 ? crv_object_ref (g_ptr_array_index (output->pads, targets[i])) : NULL;
    if (relink) {
      output->playing = targets[i];
      output->used = targets[i] >= 0;
    }
    g_mutex_unlock (&priv->lock);
    if (relink)
      link_output (output, pad);
    if (pad)
      crv_object_unref (pad);
  }
  g_mutex_unlock (&priv->chain_lock);

  CRV_CAT_INFO_OBJECT (playbin_debug, self, "switching streams at %" CRV_TIME_FORMAT, CRV_TIME_ARGS (position));
  forget_sink_ends (self);
  CrvEvent *seek = rate >= 0
      ? crv_event_new_seek (rate, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH | CRV_SEEK_FLAG_ACCURATE, CRV_SEEK_TYPE_SET,
            position, CRV_SEEK_TYPE_NONE, -1)
      : crv_event_new_seek (rate, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH | CRV_SEEK_FLAG_ACCURATE, CRV_SEEK_TYPE_SET,
            0, CRV_SEEK_TYPE_SET, position);
  gboolean sought = CRV_ELEMENT_CLASS (crv_play_bin_base_parent_class)->send_event (CRV_ELEMENT (self), seek);
  if (!sought)
    CRV_CAT_WARNING_OBJECT (playbin_debug, self, "the seek of the switch failed");
  for (guint i = 0; i < N_KINDS; i++)
    if (leaving[i]) {
      if (!sought)
        crv_pad_set_flushing (leaving[i], FALSE);
      crv_object_unref (leaving[i]);
    }
  if (CRV_PLAY_BIN_BASE_GET_CLASS (self)->announces_streams)
    post_selection (self);
  return TRUE;
}

/* The wanted index of each kind, set and applied; the old ones come back
 * when the selection cannot be applied. */
static gboolean
select_indices (CrvPlayBinBase *self, const gint wanted[N_KINDS])
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gint old[N_KINDS];

  g_mutex_lock (&priv->lock);
  for (guint i = 0; i < N_KINDS; i++) {
    old[i] = priv->outputs[i].wanted;
    priv->outputs[i].wanted = wanted[i];
  }
  g_mutex_unlock (&priv->lock);
  if (apply_selection (self))
    return TRUE;
  g_mutex_lock (&priv->lock);
  for (guint i = 0; i < N_KINDS; i++)
    priv->outputs[i].wanted = old[i];
  g_mutex_unlock (&priv->lock);
  return FALSE;
}

void
crv_play_bin_base_select_track (CrvPlayBinBase *self, CrvStreamType type, gint n)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gint kind = kind_of (type);
  gint wanted[N_KINDS];

  if (kind < 0)
    return;
  g_mutex_lock (&priv->lock);
  for (guint i = 0; i < N_KINDS; i++)
    wanted[i] = priv->outputs[i].wanted;
  g_mutex_unlock (&priv->lock);
  wanted[kind] = MAX (n, -1);
  select_indices (self, wanted);
}

/* A select-streams event names the streams to play, by id: a kind none of
 * them has plays nothing. Ids the item does not have are left out; a list
 * with none it has is refused. */
static gboolean
select_streams (CrvPlayBinBase *self, GList *ids)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gint wanted[N_KINDS] = { -1, -1, -1 };
  gboolean known = FALSE;

  g_mutex_lock (&priv->lock);
  guint size = priv->collection != NULL ? crv_stream_collection_get_size (priv->collection) : 0;
  for (GList *l = ids; l != NULL; l = l->next)
    for (guint i = 0; i < size; i++) {
      CrvStream *stream = crv_stream_collection_get_stream (priv->collection, i);
      guint kind;
      gint n;
      if (g_strcmp0 (crv_stream_get_stream_id (stream), l->data) == 0 && stream_place (priv->collection, i, &kind, &n)) {
        wanted[kind] = n;
        known = TRUE;
      }
    }
  g_mutex_unlock (&priv->lock);
  if (!known) {
    CRV_CAT_INFO_OBJECT (playbin_debug, self, "select-streams refused: no stream of the item named");
    return FALSE;
  }
  return select_indices (self, wanted);
}

/* Every seek and selection is logged as asked, so that what a player
 * requested can be seen. A rate change in place goes to the demuxer, which
 * alone can say whether the streams may change rate without a flush. After
 * a flushing seek every sink ends again. */
static gboolean
crv_play_bin_base_send_event (CrvElement *element, CrvEvent *event)
{
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_SEEK) {
    CrvSeekFlags flags = 0;
    CrvSeekType start_type, stop_type;
    gint64 start, stop;
    gdouble rate;

    crv_event_parse_seek (event, &rate, NULL, &flags, &start_type, &start, &stop_type, &stop);
    CRV_CAT_INFO_OBJECT (playbin_debug, element,
        "seek: rate %.2f, flags 0x%x, start %d %" G_GINT64_FORMAT ", stop %d %" G_GINT64_FORMAT,
        rate, (guint) flags, (gint) start_type, start, (gint) stop_type, stop);
    if (flags & CRV_SEEK_FLAG_INSTANT_RATE_CHANGE) {
      gboolean accepted = CRV_ELEMENT_CLASS (crv_play_bin_base_parent_class)->send_event (element, event);
      if (!accepted)
        CRV_CAT_INFO_OBJECT (playbin_debug, element, "instant rate change refused");
      return accepted;
    }
    if (flags & CRV_SEEK_FLAG_FLUSH)
      forget_sink_ends (CRV_PLAY_BIN_BASE (element));
    gboolean accepted = CRV_ELEMENT_CLASS (crv_play_bin_base_parent_class)->send_event (element, event);
    if (accepted) {
      CrvPlayBinBasePrivate *priv = priv_of (CRV_PLAY_BIN_BASE (element));
      g_mutex_lock (&priv->lock);
      priv->rate = rate;
      g_mutex_unlock (&priv->lock);
    }
    return accepted;
  }
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_SELECT_STREAMS) {
    GList *streams = NULL;
    GString *ids = g_string_new (NULL);

    crv_event_parse_select_streams (event, &streams);
    for (GList *l = streams; l != NULL; l = l->next)
      g_string_append_printf (ids, "%s%s", ids->len > 0 ? ", " : "", (const gchar *) l->data);
    CRV_CAT_INFO_OBJECT (playbin_debug, element, "select-streams: %s", ids->str);
    g_string_free (ids, TRUE);
    crv_event_unref (event);
    gboolean selected = select_streams (CRV_PLAY_BIN_BASE (element), streams);
    g_list_free_full (streams, g_free);
    return selected;
  }
  return CRV_ELEMENT_CLASS (crv_play_bin_base_parent_class)->send_event (element, event);
}

/* ---- element ----------------------------------------------------------- */

static CrvStateChangeResult
crv_play_bin_base_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvPlayBinBase *self = CRV_PLAY_BIN_BASE (element);
  CrvPlayBinBasePrivate *priv = priv_of (self);

  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    g_mutex_lock (&priv->chain_lock);
    /* A preroll that failed leaves its chain behind in READY. */
    tear_down_chain (self);
    gboolean built = build_chain (self);
    if (built) {
      GList *children = crv_bin_list_children (CRV_BIN (self));
      for (GList *l = children; l; l = l->next)
        crv_element_set_state (l->data, CRV_STATE_READY);
      g_list_free_full (children, crv_object_unref);
    } else {
      tear_down_chain (self);
    }
    g_mutex_unlock (&priv->chain_lock);
    if (!built)
      return CRV_STATE_CHANGE_FAILURE;
  }

  CrvStateChangeResult result = CRV_ELEMENT_CLASS (crv_play_bin_base_parent_class)->change_state (element, transition);

  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY || transition == CRV_STATE_CHANGE_READY_TO_NULL) {
    join_switcher (self);
    g_mutex_lock (&priv->chain_lock);
    tear_down_chain (self);
    g_mutex_unlock (&priv->chain_lock);
  }
  return result;
}

/* ---- properties -------------------------------------------------------- */

static void
replace_sink (CrvElement **slot, CrvElement *sink)
{
  if (sink)
    crv_object_ref_sink (sink);
  if (*slot)
    crv_object_unref (*slot);
  *slot = sink;
}

/* With instant URI changes a URI set while playing (not from an
 * about-to-finish handler, whose change waits for the end of the item)
 * replaces the item at once. */
static void
set_uri (CrvPlayBinBase *self, const gchar *uri)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  gboolean playing = CRV_STATE (self) >= CRV_STATE_PAUSED;
  g_mutex_lock (&priv->lock);
  g_free (priv->uri);
  priv->uri = g_strdup (uri);
  priv->uri_serial++;
  gboolean now = playing && priv->instant_uri && !priv->emitting && uri != NULL;
  GThread *previous = now ? g_steal_pointer (&priv->switcher) : NULL;
  g_mutex_unlock (&priv->lock);
  if (!now)
    return;
  if (previous)
    g_thread_join (previous);
  g_mutex_lock (&priv->lock);
  start_switch_locked (self, FALSE);
  g_mutex_unlock (&priv->lock);
}

static void
crv_play_bin_base_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  CrvPlayBinBase *self = CRV_PLAY_BIN_BASE (object);
  CrvPlayBinBasePrivate *priv = priv_of (self);

  if (id == PROP_URI) {
    set_uri (self, g_value_get_string (value));
    return;
  }
  if (id == PROP_FLAGS) {
    /* the kinds it lets play change at once */
    g_mutex_lock (&priv->lock);
    priv->flags = g_value_get_flags (value);
    g_mutex_unlock (&priv->lock);
    CRV_CAT_INFO_OBJECT (playbin_debug, self, "flags: 0x%x", g_value_get_flags (value));
    apply_selection (self);
    return;
  }
  g_mutex_lock (&priv->lock);
  switch (id) {
    case PROP_SUBURI:
      g_free (priv->suburi);
      priv->suburi = g_value_dup_string (value);
      break;
    case PROP_AUDIO_SINK:
      replace_sink (&priv->audio_sink, g_value_get_object (value));
      break;
    case PROP_VIDEO_SINK:
      replace_sink (&priv->video_sink, g_value_get_object (value));
      break;
    case PROP_VOLUME:
      priv->volume = g_value_get_double (value);
      break;
    case PROP_MUTE:
      priv->mute = g_value_get_boolean (value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
      break;
  }
  g_mutex_unlock (&priv->lock);
}

static void
crv_play_bin_base_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvPlayBinBasePrivate *priv = priv_of (CRV_PLAY_BIN_BASE (object));

  g_mutex_lock (&priv->lock);
  switch (id) {
    case PROP_URI:
      g_value_set_string (value, priv->uri);
      break;
    case PROP_CURRENT_URI:
      g_value_set_string (value, priv->current_uri);
      break;
    case PROP_SUBURI:
      g_value_set_string (value, priv->suburi);
      break;
    case PROP_CURRENT_SUBURI:
      g_value_set_string (value, priv->current_suburi);
      break;
    case PROP_FLAGS:
      g_value_set_flags (value, priv->flags);
      break;
    case PROP_AUDIO_SINK:
      g_value_set_object (value, priv->audio_sink);
      break;
    case PROP_VIDEO_SINK:
      g_value_set_object (value, priv->video_sink);
      break;
    case PROP_VOLUME:
      g_value_set_double (value, priv->volume);
      break;
    case PROP_MUTE:
      g_value_set_boolean (value, priv->mute);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
      break;
  }
  g_mutex_unlock (&priv->lock);
}

static void
crv_play_bin_base_dispose (GObject *object)
{
  CrvPlayBinBase *self = CRV_PLAY_BIN_BASE (object);
  CrvPlayBinBasePrivate *priv = priv_of (self);
  join_switcher (self);
  replace_sink (&priv->audio_sink, NULL);
  replace_sink (&priv->video_sink, NULL);
  G_OBJECT_CLASS (crv_play_bin_base_parent_class)->dispose (object);
}

static void
crv_play_bin_base_finalize (GObject *object)
{
  CrvPlayBinBasePrivate *priv = priv_of (CRV_PLAY_BIN_BASE (object));
  g_free (priv->uri);
  g_free (priv->current_uri);
  g_free (priv->suburi);
  g_free (priv->current_suburi);
  g_mutex_clear (&priv->lock);
  g_cond_clear (&priv->cond);
  g_mutex_clear (&priv->chain_lock);
  for (guint i = 0; i < N_KINDS; i++)
    g_ptr_array_unref (priv->outputs[i].pads);
  G_OBJECT_CLASS (crv_play_bin_base_parent_class)->finalize (object);
}

static void
crv_play_bin_base_class_init (CrvPlayBinBaseClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  const GParamFlags ro = G_PARAM_READABLE | G_PARAM_STATIC_STRINGS;

  object_class->set_property = crv_play_bin_base_set_property;
  object_class->get_property = crv_play_bin_base_get_property;
  object_class->dispose = crv_play_bin_base_dispose;
  object_class->finalize = crv_play_bin_base_finalize;
  CRV_ELEMENT_CLASS (klass)->change_state = crv_play_bin_base_change_state;
  CRV_ELEMENT_CLASS (klass)->send_event = crv_play_bin_base_send_event;
  CRV_DEBUG_CATEGORY_INIT (playbin_debug, "playbin", 0, "playback elements");
  CRV_BIN_CLASS (klass)->handle_message = crv_play_bin_base_handle_message;

  properties[PROP_URI] = g_param_spec_string ("uri", "URI", "URI of the media to play", NULL, rw);
  properties[PROP_CURRENT_URI] = g_param_spec_string ("current-uri", "Current URI",
      "The currently playing URI", NULL, ro);
  properties[PROP_SUBURI] = g_param_spec_string ("suburi", ".sub-URI", "Optional URI of a subtitle", NULL, rw);
  properties[PROP_CURRENT_SUBURI] = g_param_spec_string ("current-suburi", "Current .sub-URI",
      "The currently playing URI of a subtitle", NULL, ro);
  properties[PROP_FLAGS] = g_param_spec_flags ("flags", "Flags", "Flags to control behaviour",
      CRV_TYPE_PLAY_FLAGS, DEFAULT_FLAGS, rw);
  properties[PROP_AUDIO_SINK] = g_param_spec_object ("audio-sink", "Audio Sink",
      "the audio output element to use (NULL = default sink)", CRV_TYPE_ELEMENT, rw);
  properties[PROP_VIDEO_SINK] = g_param_spec_object ("video-sink", "Video Sink",
      "the video output element to use (NULL = default sink)", CRV_TYPE_ELEMENT, rw);
  properties[PROP_VOLUME] = g_param_spec_double ("volume", "Volume", "The audio volume, 1.0=100%",
      0.0, VOLUME_MAX_LINEAR, 1.0, rw);
  properties[PROP_MUTE] = g_param_spec_boolean ("mute", "Mute", "Mute the audio channel without changing the volume",
      FALSE, rw);
  g_object_class_install_properties (object_class, N_PROPS, properties);

  signals[SIGNAL_ABOUT_TO_FINISH] = g_signal_new ("about-to-finish", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 0);
}

static void
crv_play_bin_base_init (CrvPlayBinBase *self)
{
  CrvPlayBinBasePrivate *priv = priv_of (self);
  g_mutex_init (&priv->lock);
  g_cond_init (&priv->cond);
  g_mutex_init (&priv->chain_lock);
  priv->flags = DEFAULT_FLAGS;
  priv->volume = 1.0;
  priv->rate = 1.0;
  for (guint i = 0; i < N_KINDS; i++) {
    priv->outputs[i].pads = g_ptr_array_new_with_free_func (crv_object_unref);
    priv->outputs[i].playing = -1;
  }
}
