/* mediadecoder: a bin that decodes what a URI holds. It makes the source
 * for the URI's protocol and finds the type of its data, then plugs
 * elements by caps (demuxers, parsers, decoders: the highest rank whose
 * sink template takes the caps) until each stream has caps it may expose
 * (the "caps" property, raw media by default), and exposes those as
 * sometimes pads "src_%u". A stream that no element takes is reported by
 * a missing-decoder message of the playback utilities and left out; when no stream at all
 * can be exposed, an error follows. */
#include "playback.h"

#include <corvane/pbutils/missing-plugins.h>

#define DEFAULT_CAPS "video/x-raw(ANY); audio/x-raw(ANY); text/x-raw(ANY)"

enum { PROP_0, PROP_URI, PROP_CAPS, PROP_SOURCE, N_PROPS };
static GParamSpec *properties[N_PROPS];

struct _CrvMediaDecoder {
  CrvBin parent;
  gchar *uri;           /* with the object lock */
  CrvCaps *caps;        /* with the object lock */
  CrvElement *source;   /* from READY to PAUSED until back to READY */
  /* with the object lock: */
  guint pending;        /* type finding and elements still to announce their pads */
  guint exposed;        /* pads exposed in this run */
  guint next_pad;       /* number of the next "src_%u" */
  CrvCaps *missing_caps; /* of the first stream that found no element */
  gboolean async;       /* READY to PAUSED answered ASYNC and waits for the pads */
  GList *ghost_pads;    /* the exposed pads, to remove going back to READY */
};

G_DEFINE_TYPE (CrvMediaDecoder, crv_media_decoder, CRV_TYPE_BIN)

static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src_%u", CRV_PAD_SRC, CRV_PAD_SOMETIMES,
    CRV_STATIC_CAPS_ANY);

static void plug_pad (CrvMediaDecoder *decoder, CrvElement *owner, CrvPad *pad, CrvCaps *caps);

/* ---- end of the pads --------------------------------------------------- */

/* Called as each piece of work that may add pads ends: type finding, a
 * demuxer's "no-more-pads". */
static void
work_done (CrvMediaDecoder *decoder)
{
  CRV_OBJECT_LOCK (decoder);
  g_assert (decoder->pending > 0);
  gboolean last = --decoder->pending == 0;
  gboolean none = decoder->exposed == 0;
  gboolean was_async = last && decoder->async;
  if (last)
    decoder->async = FALSE;
  CrvCaps *missing = decoder->missing_caps ? crv_caps_ref (decoder->missing_caps) : NULL;
  CRV_OBJECT_UNLOCK (decoder);
  if (!last) {
    if (missing)
      crv_caps_unref (missing);
    return;
  }
  if (none) {
    gchar *text = missing ? crv_caps_to_string (missing) : g_strdup ("the stream");
    CRV_ELEMENT_ERROR (decoder, CORE, MISSING_PLUGIN, ("Your Corvane installation is missing a plug-in."),
        ("no suitable plugins found for %s", text));
    g_free (text);
  } else {
    crv_element_no_more_pads (CRV_ELEMENT (decoder));
    /* Every pad is out and linked by now: the change to PAUSED goes on
     * with the sinks behind them. */
    if (was_async)
      crv_element_post_message (CRV_ELEMENT (decoder),
          crv_message_new_async_done (CRV_OBJECT (decoder), CRV_CLOCK_TIME_NONE));
  }
  if (missing)
    crv_caps_unref (missing);
}

static void
post_missing_plugin (CrvMediaDecoder *decoder, CrvCaps *caps)
{
  CRV_OBJECT_LOCK (decoder);
  if (decoder->missing_caps == NULL)
    decoder->missing_caps = crv_caps_ref (caps);
  CRV_OBJECT_UNLOCK (decoder);
  crv_element_post_message (CRV_ELEMENT (decoder), crv_missing_decoder_message_new (CRV_ELEMENT (decoder), caps));
}

/* ---- exposing ----------------------------------------------------------- */

static void
expose (CrvMediaDecoder *decoder, CrvPad *pad)
{
  CRV_OBJECT_LOCK (decoder);
  gchar *name = g_strdup_printf ("src_%u", decoder->next_pad++);
  decoder->exposed++;
  CRV_OBJECT_UNLOCK (decoder);
  CrvPad *ghost = crv_ghost_pad_new (name, pad);
  g_free (name);
  crv_pad_set_active (ghost, TRUE);
  CRV_OBJECT_LOCK (decoder);
  decoder->ghost_pads = g_list_append (decoder->ghost_pads, g_object_ref (ghost));
  CRV_OBJECT_UNLOCK (decoder);
  crv_element_add_pad (CRV_ELEMENT (decoder), ghost);
}

static gboolean
may_expose (CrvMediaDecoder *decoder, const CrvCaps *caps)
{
  CRV_OBJECT_LOCK (decoder);
  gboolean ok = crv_caps_can_intersect (caps, decoder->caps);
  CRV_OBJECT_UNLOCK (decoder);
  return ok;
}

/* ---- plugging ------------------------------------------------------------ */

static gboolean
is_demuxer (CrvElement *element)
{
  CrvElementFactory *factory = crv_element_get_factory (element);
  return factory && crv_element_factory_list_is_type (factory, CRV_ELEMENT_FACTORY_TYPE_DEMUXER);
}

/* The caps a new element's source pad will carry: its current ones, else
 * its template's. */
static CrvCaps *
pad_caps (CrvPad *pad)
{
  CrvCaps *caps = crv_pad_get_current_caps (pad);
  return caps ? caps : crv_pad_get_pad_template_caps (pad);
}

static void
on_pad_added (CrvElement *element, CrvPad *pad, CrvMediaDecoder *decoder)
{
  if (CRV_PAD_DIRECTION (pad) != CRV_PAD_SRC)
    return;
  CrvCaps *caps = pad_caps (pad);
  plug_pad (decoder, element, pad, caps);
  crv_caps_unref (caps);
}

static void
on_no_more_pads (CrvElement *element, CrvMediaDecoder *decoder)
{
  (void) element;
  work_done (decoder);
}

static gboolean
plug_source_pad (CrvElement *element, CrvPad *pad, gpointer data)
{
  CrvCaps *caps = pad_caps (pad);
  plug_pad (data, element, pad, caps);
  crv_caps_unref (caps);
  return TRUE;
}

static gboolean
has_sometimes_source_template (CrvElement *element)
{
  for (GList *l = crv_element_class_get_pad_template_list (CRV_ELEMENT_GET_CLASS (element)); l; l = l->next) {
    CrvPadTemplate *templ = l->data;
    if (CRV_PAD_TEMPLATE_DIRECTION (templ) == CRV_PAD_SRC && CRV_PAD_TEMPLATE_PRESENCE (templ) == CRV_PAD_SOMETIMES)
      return TRUE;
  }
  return FALSE;
}

static void
drop_element (CrvMediaDecoder *decoder, CrvElement *element)
{
  crv_element_set_state (element, CRV_STATE_NULL);
  crv_bin_remove (CRV_BIN (decoder), element);
}

/* Adds the element after pad, links and starts it; FALSE (and nothing
 * left behind) when it does not link. */
static gboolean
try_element (CrvMediaDecoder *decoder, CrvPad *pad, CrvElementFactory *factory)
{
  CrvElement *element = crv_element_factory_create (factory, NULL);
  if (element == NULL)
    return FALSE;
  crv_bin_add (CRV_BIN (decoder), element);
  CrvPad *sinkpad = crv_element_get_static_pad (element, "sink");
  gboolean linked = sinkpad && crv_pad_link (pad, sinkpad) == CRV_PAD_LINK_OK;
  if (sinkpad)
    g_object_unref (sinkpad);
  if (!linked) {
    drop_element (decoder, element);
    return FALSE;
  }
  gboolean dynamic = has_sometimes_source_template (element);
  if (dynamic) {
    CRV_OBJECT_LOCK (decoder);
    decoder->pending++;
    CRV_OBJECT_UNLOCK (decoder);
    g_signal_connect_object (element, "pad-added", G_CALLBACK (on_pad_added), decoder, 0);
    g_signal_connect_object (element, "no-more-pads", G_CALLBACK (on_no_more_pads), decoder, 0);
  }
  crv_element_sync_state_with_parent (element);
  crv_element_foreach_src_pad (element, plug_source_pad, decoder);
  return TRUE;
}

/* Each stream leaving a demuxer gets a queue of its own, so that one
 * thread feeding several streams never waits on one of them. */
static CrvElement *
queue_after (CrvMediaDecoder *decoder, CrvPad *pad)
{
  CrvElement *queue = crv_element_factory_make ("queue", NULL);
  if (queue == NULL)
    return NULL;
  crv_bin_add (CRV_BIN (decoder), queue);
  CrvPad *sinkpad = crv_element_get_static_pad (queue, "sink");
  crv_pad_link (pad, sinkpad);
  g_object_unref (sinkpad);
  crv_element_sync_state_with_parent (queue);
  return queue;
}

/* Exposes the stream of pad, or plugs the first fitting element after it;
 * a stream nothing takes stays unlinked. */
static void
plug_pad (CrvMediaDecoder *decoder, CrvElement *owner, CrvPad *pad, CrvCaps *caps)
{
  gboolean exposable = may_expose (decoder, caps);
  GList *all = NULL, *fitting = NULL;
  if (!exposable) {
    all = crv_element_factory_list_get_elements (CRV_ELEMENT_FACTORY_TYPE_DECODABLE, CRV_RANK_MARGINAL);
    fitting = crv_element_factory_list_filter (all, caps, CRV_PAD_SINK, FALSE);
  }
  CrvElement *queue = (exposable || fitting) && is_demuxer (owner) ? queue_after (decoder, pad) : NULL;
  CrvPad *from = queue ? crv_element_get_static_pad (queue, "src") : g_object_ref (pad);
  gboolean plugged = exposable;
  if (exposable)
    expose (decoder, from);
  for (GList *l = fitting; l && !plugged; l = l->next)
    plugged = try_element (decoder, from, l->data);
  g_object_unref (from);
  crv_plugin_feature_list_free (fitting);
  crv_plugin_feature_list_free (all);
  if (plugged)
    return;
  if (queue)
    drop_element (decoder, queue);
  post_missing_plugin (decoder, caps);
}

static void
on_have_type (CrvElement *typefind, guint probability, CrvCaps *caps, CrvMediaDecoder *decoder)
{
  (void) probability;
  CrvPad *srcpad = crv_element_get_static_pad (typefind, "src");
  plug_pad (decoder, typefind, srcpad, caps);
  g_object_unref (srcpad);
  work_done (decoder);
}

/* ---- the source ---------------------------------------------------------- */

static gboolean
build_source (CrvMediaDecoder *decoder)
{
  CRV_OBJECT_LOCK (decoder);
  gchar *uri = g_strdup (decoder->uri);
  CRV_OBJECT_UNLOCK (decoder);
  if (uri == NULL) {
    CRV_ELEMENT_ERROR (decoder, CORE, FAILED, ("No URI specified to play from."), (NULL));
    return FALSE;
  }
  GError *error = NULL;
  CrvElement *source = crv_element_make_from_uri (CRV_URI_SRC, uri, "source", &error);
  if (source == NULL) {
    /* An installer may have a source for the protocol. */
    gchar *protocol = crv_uri_get_protocol (uri);
    if (protocol != NULL)
      crv_element_post_message (CRV_ELEMENT (decoder), crv_missing_uri_source_message_new (CRV_ELEMENT (decoder),
          protocol));
    g_free (protocol);
    CRV_ELEMENT_ERROR (decoder, RESOURCE, NOT_FOUND, ("No URI handler implemented for \"%s\".", uri),
        ("%s", error ? error->message : ""));
    g_clear_error (&error);
    g_free (uri);
    return FALSE;
  }
  g_free (uri);
  CrvElement *typefind = crv_element_factory_make ("typefind", NULL);
  if (typefind == NULL) {
    g_object_unref (g_object_ref_sink (source));
    CRV_ELEMENT_ERROR (decoder, CORE, MISSING_PLUGIN, (NULL), ("no typefind element"));
    return FALSE;
  }
  crv_bin_add (CRV_BIN (decoder), source);
  crv_bin_add (CRV_BIN (decoder), typefind);
  crv_element_link (source, typefind);
  g_signal_connect_object (typefind, "have-type", G_CALLBACK (on_have_type), decoder, 0);
  CRV_OBJECT_LOCK (decoder);
  decoder->source = g_object_ref (source);
  decoder->pending = 1;
  decoder->exposed = 0;
  decoder->next_pad = 0;
  CRV_OBJECT_UNLOCK (decoder);
  g_object_notify_by_pspec (G_OBJECT (decoder), properties[PROP_SOURCE]);
  return TRUE;
}

/* Going back to READY undoes the run: every child and exposed pad goes. */
static void
tear_down (CrvMediaDecoder *decoder)
{
  CRV_OBJECT_LOCK (decoder);
  GList *ghosts = g_steal_pointer (&decoder->ghost_pads);
  g_clear_object (&decoder->source);
  g_clear_pointer (&decoder->missing_caps, crv_caps_unref);
  GList *children = g_list_copy_deep (CRV_BIN_CHILDREN (decoder), (GCopyFunc) g_object_ref, NULL);
  CRV_OBJECT_UNLOCK (decoder);
  for (GList *l = ghosts; l; l = l->next) {
    CrvPad *peer = crv_pad_get_peer (l->data);
    crv_pad_set_active (l->data, FALSE);
    /* what was linked to the pad is free for the next run's pads */
    if (peer) {
      crv_pad_unlink (l->data, peer);
      g_object_unref (peer);
    }
    crv_element_remove_pad (CRV_ELEMENT (decoder), l->data);
  }
  g_list_free_full (ghosts, g_object_unref);
  for (GList *l = children; l; l = l->next) {
    crv_element_set_state (l->data, CRV_STATE_NULL);
    crv_bin_remove (CRV_BIN (decoder), l->data);
  }
  g_list_free_full (children, g_object_unref);
}

static CrvStateChangeResult
decoder_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvMediaDecoder *decoder = CRV_MEDIA_DECODER (element);
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED && !build_source (decoder))
    return CRV_STATE_CHANGE_FAILURE;
  CrvStateChangeResult ret = CRV_ELEMENT_CLASS (crv_media_decoder_parent_class)->change_state (element, transition);
  /* PAUSED is reached once the pads are out and what follows them has
   * prerolled, unless the pads came out during the change itself. */
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED && ret == CRV_STATE_CHANGE_SUCCESS) {
    CRV_OBJECT_LOCK (decoder);
    decoder->async = decoder->pending > 0;
    if (decoder->async)
      ret = CRV_STATE_CHANGE_ASYNC;
    CRV_OBJECT_UNLOCK (decoder);
  }
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY
      || (transition == CRV_STATE_CHANGE_READY_TO_PAUSED && ret == CRV_STATE_CHANGE_FAILURE))
    tear_down (decoder);
  return ret;
}

/* ---- object --------------------------------------------------------------- */

static void
decoder_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvMediaDecoder *decoder = CRV_MEDIA_DECODER (object);
  CRV_OBJECT_LOCK (decoder);
  switch (prop_id) {
    case PROP_URI:
      g_free (decoder->uri);
      decoder->uri = g_value_dup_string (value);
      break;
    case PROP_CAPS: {
      CrvCaps *caps = g_value_get_boxed (value);
      crv_caps_unref (decoder->caps);
      decoder->caps = caps ? crv_caps_ref (caps) : crv_caps_from_string (DEFAULT_CAPS);
      break;
    }
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (decoder);
}

static void
decoder_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvMediaDecoder *decoder = CRV_MEDIA_DECODER (object);
  CRV_OBJECT_LOCK (decoder);
  switch (prop_id) {
    case PROP_URI:
      g_value_set_string (value, decoder->uri);
      break;
    case PROP_CAPS:
      g_value_set_boxed (value, decoder->caps);
      break;
    case PROP_SOURCE:
      g_value_set_object (value, decoder->source);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (decoder);
}

static void
decoder_finalize (GObject *object)
{
  CrvMediaDecoder *decoder = CRV_MEDIA_DECODER (object);
  g_free (decoder->uri);
  crv_caps_unref (decoder->caps);
  g_clear_pointer (&decoder->missing_caps, crv_caps_unref);
  g_list_free_full (decoder->ghost_pads, g_object_unref);
  g_clear_object (&decoder->source);
  G_OBJECT_CLASS (crv_media_decoder_parent_class)->finalize (object);
}

static void
crv_media_decoder_init (CrvMediaDecoder *decoder)
{
  decoder->caps = crv_caps_from_string (DEFAULT_CAPS);
}

static void
crv_media_decoder_class_init (CrvMediaDecoderClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  object_class->set_property = decoder_set_property;
  object_class->get_property = decoder_get_property;
  object_class->finalize = decoder_finalize;
  element_class->change_state = decoder_change_state;
  properties[PROP_URI] = g_param_spec_string ("uri", "URI", "URI of the media to decode", NULL,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_CAPS] = g_param_spec_boxed ("caps", "Caps",
      "The caps a stream may leave with; other streams are decoded further (default: raw media)",
      CRV_TYPE_CAPS, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_SOURCE] = g_param_spec_object ("source", "Source", "The source made for the URI",
      CRV_TYPE_ELEMENT, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (object_class, N_PROPS, properties);
  crv_element_class_add_static_pad_template (element_class, &src_template);
  crv_element_class_set_static_metadata (element_class, "Media decoder", "Generic/Bin/Decoder",
      "Decodes the streams of a URI into raw ones by plugging elements by caps", "Corvane developers");
}
