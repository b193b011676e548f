/* The transcoding pipeline: "decoder" (a mediadecoder for the input) and
 * "muxer" (a testmediamux for the output). Each stream the decoder exposes
 * goes to the next profile of its kind that still takes one: through a
 * test encoder when it is raw, straight to the muxer when it is coded and
 * already in the profile's format; other streams end in a fakesink, so
 * the decoder may go on with the rest. */
#include "transcoder-private.h"

/* Builds the links between decoder and muxer while the pipeline runs, led by an encoding profile.
   Setting the profile or avoid-reencoding recomputes the caps at which the decoder may stop
   decoding, and each usable pad that then appears claims a profile, which decides where it is
   linked. Claims are counted in uses under the lock and cleared on the way from READY to PAUSED,
   so a new run starts from zero. The instance init makes both child elements, and
   crv_transcoder_pipeline_make gives up if either one could not be made. */
struct _CrvTranscoderPipeline {
  CrvPipeline parent;
  CrvEncodingProfile *profile;
  CrvElement *decoder;
  CrvElement *muxer;
  GMutex lock;
  GHashTable *uses; /* CrvEncodingProfile* -> streams taken, with the lock */
  gboolean avoid_reencoding;
};

G_DEFINE_TYPE (CrvTranscoderPipeline, crv_transcoder_pipeline, CRV_TYPE_PIPELINE)

enum { PROP_0, PROP_PROFILE, PROP_AVOID_REENCODING };

/* The ANY features let raw streams match whatever kind of memory they are in. */
#define RAW_CAPS "video/x-raw(ANY); audio/x-raw(ANY)"

/* The caller frees the list but not the profiles in it, which stay owned by self->profile. A
   profile that is no container counts as a list of one, and no profile gives the empty list. */
static GList *
stream_profiles (CrvTranscoderPipeline *self)
{
  if (self->profile == NULL)
    return NULL;
  if (CRV_IS_ENCODING_CONTAINER_PROFILE (self->profile))
    return g_list_copy ((GList *) crv_encoding_container_profile_get_profiles (
        CRV_ENCODING_CONTAINER_PROFILE (self->profile)));
  return g_list_prepend (NULL, self->profile);
}

/* What the decoder may let out as it is. */
static void
update_decoder_caps (CrvTranscoderPipeline *self)
{
  CrvCaps *caps = crv_caps_from_string (RAW_CAPS);
  /* With avoid_reencoding off the list is empty and only raw caps go out, so coded streams are
     decoded further. With it on, each profile's format is added, and the merge takes over the caps
     it is given. */
  GList *profiles = self->avoid_reencoding ? stream_profiles (self) : NULL;
  for (GList *l = profiles; l; l = l->next)
    caps = crv_caps_merge (caps, crv_encoding_profile_get_format (l->data));
  g_list_free (profiles);
  g_object_set (self->decoder, "caps", caps, NULL);
  crv_caps_unref (caps);
}

/* Compares the kind of stream only, not its exact format. Still images count as video, and a
   container profile takes nothing. */
static gboolean
profile_takes (CrvEncodingProfile *profile, const gchar *media_type)
{
  if (CRV_IS_ENCODING_VIDEO_PROFILE (profile))
    return g_str_has_prefix (media_type, "video/") || g_str_has_prefix (media_type, "image/");
  return CRV_IS_ENCODING_AUDIO_PROFILE (profile) && g_str_has_prefix (media_type, "audio/");
}

/* The profile that takes a stream of these caps, counted as used. */
static CrvEncodingProfile *
claim_profile (CrvTranscoderPipeline *self, const CrvCaps *caps)
{
  /* Needs caps with at least one structure, which decoder_pad_added checks before it calls. */
  const gchar *media_type = crv_structure_get_name (crv_caps_get_structure (caps, 0));
  CrvEncodingProfile *chosen = NULL;
  GList *profiles = stream_profiles (self);
  /* Lookup and update share one hold of the lock, so two pads that arrive on different threads
     cannot both take the last place of a profile. */
  g_mutex_lock (&self->lock);
  for (GList *l = profiles; l && !chosen; l = l->next) {
    /* A profile that was not claimed yet is missing from the table, and the null that comes back
       reads as a count of 0. */
    guint used = GPOINTER_TO_UINT (g_hash_table_lookup (self->uses, l->data));
    guint presence = crv_encoding_profile_get_presence (l->data);
    /* A presence of 0 sets no limit, so such a profile takes all the streams of its kind that
       reach it. With a presence of 1 the first stream passes as 0 < 1, and the second fails as 1 <
       1 and moves on to the next profile. */
    if (profile_takes (l->data, media_type) && (presence == 0 || used < presence)) {
      chosen = l->data;
      g_hash_table_insert (self->uses, chosen, GUINT_TO_POINTER (used + 1));
    }
  }
  g_mutex_unlock (&self->lock);
  g_list_free (profiles);
  return chosen;
}

/* Serves both as the signal handler and as a direct call from add_encoder. A null restriction is
   passed on too, so clearing it on the profile also clears it on the encoder. */
static void
restriction_changed (CrvEncodingProfile *profile, GParamSpec *pspec, CrvElement *encoder)
{
  (void) pspec;
  CrvCaps *restriction = crv_encoding_profile_get_restriction (profile);
  g_object_set (encoder, "restriction", restriction, NULL);
  if (restriction)
    crv_caps_unref (restriction);
}

/* The encoder of a raw stream for the profile, added and started. */
static CrvElement *
add_encoder (CrvTranscoderPipeline *self, CrvEncodingProfile *profile)
{
  CrvElement *encoder = crv_element_factory_make (
      CRV_IS_ENCODING_VIDEO_PROFILE (profile) ? "testvideoenc" : "testaudioenc", NULL);
  if (encoder == NULL)
    return NULL;
  CrvCaps *format = crv_encoding_profile_get_format (profile);
  g_object_set (encoder, "format", format, NULL);
  crv_caps_unref (format);
  /* The notify signal reports only later changes, so the present restriction is set by hand first. */
  restriction_changed (profile, NULL, encoder);
  /* The connection ends with the encoder, so a profile that lives longer does not call into a
     freed element. */
  g_signal_connect_object (profile, "notify::restriction-caps", G_CALLBACK (restriction_changed), encoder, 0);
  crv_bin_add (CRV_BIN (self), encoder);
  /* An element added to a running pipeline does not catch up with its state by itself and would
     not take data without this call. */
  crv_element_sync_state_with_parent (encoder);
  return encoder;
}

static void
decoder_pad_added (CrvElement *decoder, CrvPad *pad, CrvTranscoderPipeline *self)
{
  (void) decoder;
  CrvCaps *caps = crv_pad_get_current_caps (pad);
  /* A new pad may not have its caps set yet, so what it could produce is asked for instead. */
  if (caps == NULL)
    caps = crv_pad_query_caps (pad, NULL);
  /* Without a structure there is no media type to choose a profile by, so the pad is left
     unlinked. */
  if (caps == NULL || crv_caps_get_size (caps) == 0) {
    if (caps)
      crv_caps_unref (caps);
    return;
  }
  CrvEncodingProfile *profile = claim_profile (self, caps);
  /* The name belongs to the caps, which is why they are released only at the end of the function. */
  const gchar *media_type = crv_structure_get_name (crv_caps_get_structure (caps, 0));
  CrvPad *target = NULL;
  if (profile && (g_str_equal (media_type, "video/x-raw") || g_str_equal (media_type, "audio/x-raw"))) {
    CrvElement *encoder = add_encoder (self, profile);
    if (encoder) {
      CrvPad *encoder_src = crv_element_get_static_pad (encoder, "src");
      /* The encoder is joined to the muxer before the decoder's pad is linked to the encoder, so
         the first data already has a way out. */
      CrvPad *muxer_sink = crv_element_request_pad_simple (self->muxer, "sink_%u");
      crv_pad_link (encoder_src, muxer_sink);
      crv_object_unref (encoder_src);
      crv_object_unref (muxer_sink);
      target = crv_element_get_static_pad (encoder, "sink");
    }
  } else if (profile) {
    target = crv_element_request_pad_simple (self->muxer, "sink_%u");
  } else {
    CrvElement *drop = crv_element_factory_make ("fakesink", NULL);
    if (drop) {
      /* Without waiting for the clock the unwanted stream is thrown away as fast as it comes and
         does not hold back the others. */
      g_object_set (drop, "sync", FALSE, NULL);
      crv_bin_add (CRV_BIN (self), drop);
      crv_element_sync_state_with_parent (drop);
      target = crv_element_get_static_pad (drop, "sink");
    }
  }
  if (target) {
    crv_pad_link (pad, target);
    crv_object_unref (target);
  }
  crv_caps_unref (caps);
}

/* An EOS sent to the pipeline ends the output where it is: the muxer
 * writes what was transcoded so far and ends its streams. */
static gboolean
pipeline_send_event (CrvElement *element, CrvEvent *event)
{
  if (CRV_EVENT_TYPE (event) != CRV_EVENT_EOS)
    return CRV_ELEMENT_CLASS (crv_transcoder_pipeline_parent_class)->send_event (element, event);
  g_signal_emit_by_name (CRV_TRANSCODER_PIPELINE (element)->muxer, "finish");
  /* The event is owned by this function. The parent's handler takes it over in the other branch,
     but here it has to be released by hand. */
  crv_event_unref (event);
  return TRUE;
}

static CrvStateChangeResult
pipeline_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvTranscoderPipeline *self = CRV_TRANSCODER_PIPELINE (element);
  /* The counts are cleared before the parent's change starts the decoder, since pads may appear
     during that call and their claims would otherwise be wiped. */
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    g_mutex_lock (&self->lock);
    g_hash_table_remove_all (self->uses);
    g_mutex_unlock (&self->lock);
  }
  return CRV_ELEMENT_CLASS (crv_transcoder_pipeline_parent_class)->change_state (element, transition);
}

static void
pipeline_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  CrvTranscoderPipeline *self = CRV_TRANSCODER_PIPELINE (object);
  if (id == PROP_PROFILE) {
    /* The GValue holds its own reference, so setting the same profile again does not free it
       between these two steps. */
    g_clear_object (&self->profile);
    self->profile = g_value_dup_object (value);
    /* Only a container profile describes the output file as a whole, so for a single stream
       profile the muxer's format is set to null. */
    CrvCaps *container = self->profile && CRV_IS_ENCODING_CONTAINER_PROFILE (self->profile)
                             ? crv_encoding_profile_get_format (self->profile) : NULL;
    g_object_set (self->muxer, "format", container, NULL);
    if (container)
      crv_caps_unref (container);
    update_decoder_caps (self);
  } else if (id == PROP_AVOID_REENCODING) {
    self->avoid_reencoding = g_value_get_boolean (value);
    /* The decoder's caps depend on both properties, so each setter recomputes them and the order
       in which they are set does not matter. */
    update_decoder_caps (self);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
pipeline_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvTranscoderPipeline *self = CRV_TRANSCODER_PIPELINE (object);
  if (id == PROP_PROFILE)
    g_value_set_object (value, self->profile);
  else if (id == PROP_AVOID_REENCODING)
    g_value_set_boolean (value, self->avoid_reencoding);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

static void
pipeline_finalize (GObject *object)
{
  CrvTranscoderPipeline *self = CRV_TRANSCODER_PIPELINE (object);
  g_clear_object (&self->profile);
  g_hash_table_unref (self->uses);
  g_mutex_clear (&self->lock);
  G_OBJECT_CLASS (crv_transcoder_pipeline_parent_class)->finalize (object);
}

static void
crv_transcoder_pipeline_class_init (CrvTranscoderPipelineClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = pipeline_set_property;
  object_class->get_property = pipeline_get_property;
  object_class->finalize = pipeline_finalize;
  CRV_ELEMENT_CLASS (klass)->change_state = pipeline_change_state;
  CRV_ELEMENT_CLASS (klass)->send_event = pipeline_send_event;
  g_object_class_install_property (object_class, PROP_PROFILE, g_param_spec_object ("profile", "Profile",
      "The encoding profile in use", CRV_TYPE_ENCODING_PROFILE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_AVOID_REENCODING, g_param_spec_boolean ("avoid-reencoding",
      "Avoid re-encoding", "Copy the coded streams that the profile takes as they are", FALSE,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}

static void
crv_transcoder_pipeline_init (CrvTranscoderPipeline *self)
{
  g_mutex_init (&self->lock);
  /* Profiles are compared by address and the table holds no reference to them. The count is stored
     in the value pointer itself, so nothing needs freeing per entry. */
  self->uses = g_hash_table_new (NULL, NULL);
  self->decoder = crv_element_factory_make ("mediadecoder", "decoder");
  self->muxer = crv_element_factory_make ("testmediamux", "muxer");
  /* The bin takes over the new element, so the fields are borrowed pointers and finalize does not
     unref them. */
  if (self->decoder)
    crv_bin_add (CRV_BIN (self), self->decoder);
  if (self->muxer)
    crv_bin_add (CRV_BIN (self), self->muxer);
  if (self->decoder)
    g_signal_connect_object (self->decoder, "pad-added", G_CALLBACK (decoder_pad_added), self, 0);
}

CrvElement *
crv_transcoder_pipeline_make (const gchar *source_uri, const gchar *dest_path)
{
  /* The new object starts with a floating reference, and sinking it gives the caller a full one to
     release. */
  CrvTranscoderPipeline *self = g_object_ref_sink (g_object_new (CRV_TYPE_TRANSCODER_PIPELINE, "name", "transcodebin", NULL));
  if (self->decoder == NULL || self->muxer == NULL) {
    /* Dropping the only reference also frees whichever of the two elements was made. */
    crv_object_unref (self);
    return NULL;
  }
  g_object_set (self->decoder, "uri", source_uri, NULL);
  g_object_set (self->muxer, "location", dest_path, NULL);
  /* Neither property may have been set so far, so this gives the decoder its raw caps from the
     start. */
  update_decoder_caps (self);
  return CRV_ELEMENT (self);
}
