/* playbin3 and playbin: the two playback elements over the common base.
 * playbin3 announces its streams and can change items instantly. */
#include "playback.h"

/* Two element types derive from the common base and add no instance fields of their own, so what
   sets them apart is their class setup. The playbin3 class announces its streams and forwards one
   boolean to the base. The playbin class turns a property id into an index into track_kinds, and
   that into the stream type it passes to the base, which answers for counts, current tracks and
   tags. The order of the PROP2 ids, of track_kinds and of tags_of must therefore agree. */
typedef struct {
  CrvPlayBinBase parent;
} CrvPlayBin3;
typedef struct {
  CrvPlayBinBaseClass parent_class;
} CrvPlayBin3Class;

/* The aliases give G_DEFINE_TYPE the names it needs for a second type with the same layout. A
   field added to CrvPlayBin3 would appear in both elements. */
typedef CrvPlayBin3 CrvPlayBin2;
typedef CrvPlayBin3Class CrvPlayBin2Class;

/* Each use defines a get_type function and refers to a class_init and an init function under its
   prefix, so the empty init functions below have to stay. */
G_DEFINE_TYPE (CrvPlayBin3, crv_play_bin3, CRV_TYPE_PLAY_BIN_BASE)
G_DEFINE_TYPE (CrvPlayBin2, crv_play_bin2, CRV_TYPE_PLAY_BIN_BASE)

enum { PROP_0, PROP_INSTANT_URI };

static void
playbin3_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  if (id == PROP_INSTANT_URI)
    crv_play_bin_base_set_instant_uri (CRV_PLAY_BIN_BASE (object), g_value_get_boolean (value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

static void
playbin3_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  if (id == PROP_INSTANT_URI)
    g_value_set_boolean (value, crv_play_bin_base_get_instant_uri (CRV_PLAY_BIN_BASE (object)));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

static void
crv_play_bin3_class_init (CrvPlayBin3Class *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = playbin3_set_property;
  object_class->get_property = playbin3_get_property;
  g_object_class_install_property (object_class, PROP_INSTANT_URI,
      g_param_spec_boolean ("instant-uri", "Instantaneous URI change switching",
          "When enabled, URI changes are applied immediately", FALSE,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  /* Set in this class only; the playbin class keeps the value it inherits. */
  CRV_PLAY_BIN_BASE_CLASS (klass)->announces_streams = TRUE;
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Player Bin 3", "Generic/Bin/Player",
      "Autoplug and play media from an uri", "Corvane developers");
}

static void
crv_play_bin3_init (CrvPlayBin3 *self)
{
  (void) self;
}

/* playbin's track properties: counts and the current index of each kind,
 * and its tags by index. A new current index is logged and switches the
 * output of its kind. */
enum { PROP2_0, PROP2_N_VIDEO, PROP2_N_AUDIO, PROP2_N_TEXT, PROP2_CURRENT_VIDEO, PROP2_CURRENT_AUDIO,
  PROP2_CURRENT_TEXT };

/* Indexed by the distance of an id from the first of its run: PROP2_CURRENT_AUDIO is 5 and
   PROP2_CURRENT_VIDEO 4, so index 1 is audio. A new kind needs an id at the same place in both
   runs. */
static const struct {
  const gchar *name;
  CrvStreamType type;
} track_kinds[] = {
  { "video", CRV_STREAM_TYPE_VIDEO },
  { "audio", CRV_STREAM_TYPE_AUDIO },
  { "text", CRV_STREAM_TYPE_TEXT },
};

CRV_DEBUG_CATEGORY_STATIC (playbin2_debug);

static void
playbin2_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  if (id >= PROP2_CURRENT_VIDEO && id <= PROP2_CURRENT_TEXT) {
    CRV_CAT_INFO_OBJECT (playbin2_debug, object, "current-%s: %d", track_kinds[id - PROP2_CURRENT_VIDEO].name,
        g_value_get_int (value));
    /* GObject has checked the value against the property's range, so it is at least -1, but an
       index past the last stream still gets this far. */
    crv_play_bin_base_select_track (CRV_PLAY_BIN_BASE (object), track_kinds[id - PROP2_CURRENT_VIDEO].type,
        g_value_get_int (value));
  } else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

static void
playbin2_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvPlayBinBase *base = CRV_PLAY_BIN_BASE (object);

  /* The two runs lie side by side, ids 1 to 3 for the counts and 4 to 6 for the current tracks;
     PROP2_N_TEXT, 3 less 1, gives index 2. */
  if (id >= PROP2_N_VIDEO && id <= PROP2_N_TEXT)
    g_value_set_int (value, crv_play_bin_base_count_streams (base, track_kinds[id - PROP2_N_VIDEO].type));
  else if (id >= PROP2_CURRENT_VIDEO && id <= PROP2_CURRENT_TEXT)
    g_value_set_int (value, crv_play_bin_base_current_stream (base, track_kinds[id - PROP2_CURRENT_VIDEO].type));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

/* A class handler gets the instance and the signal's arguments but not which kind is meant, hence
   one function per kind. */
static CrvTagList *
video_tags (CrvPlayBinBase *self, gint n)
{
  return crv_play_bin_base_stream_tags (self, CRV_STREAM_TYPE_VIDEO, n);
}

static CrvTagList *
audio_tags (CrvPlayBinBase *self, gint n)
{
  return crv_play_bin_base_stream_tags (self, CRV_STREAM_TYPE_AUDIO, n);
}

static CrvTagList *
text_tags (CrvPlayBinBase *self, gint n)
{
  return crv_play_bin_base_stream_tags (self, CRV_STREAM_TYPE_TEXT, n);
}

static void
crv_play_bin2_class_init (CrvPlayBin2Class *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  GCallback tags_of[] = { G_CALLBACK (video_tags), G_CALLBACK (audio_tags), G_CALLBACK (text_tags) };

  object_class->set_property = playbin2_set_property;
  object_class->get_property = playbin2_get_property;
  for (guint i = 0; i < G_N_ELEMENTS (track_kinds); i++) {
    gchar *count = g_strdup_printf ("n-%s", track_kinds[i].name);
    gchar *current = g_strdup_printf ("current-%s", track_kinds[i].name);
    gchar *signal = g_strdup_printf ("get-%s-tags", track_kinds[i].name);

    /* Only the blurb is marked static: name and nick come from a string freed at the end of the
       pass, so GObject must make its own copy. */
    g_object_class_install_property (object_class, PROP2_N_VIDEO + i,
        g_param_spec_int (count, count, "Total number of streams of the kind", 0, G_MAXINT, 0,
            G_PARAM_READABLE | G_PARAM_STATIC_BLURB));
    g_object_class_install_property (object_class, PROP2_CURRENT_VIDEO + i,
        g_param_spec_int (current, current, "Currently playing stream of the kind (-1 none)", -1, G_MAXINT, -1,
            G_PARAM_READWRITE | G_PARAM_STATIC_BLURB));
    /* As an action signal it can be emitted by name from outside, like a method call that returns
       the tags. */
    g_signal_new_class_handler (signal, G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION,
        tags_of[i], NULL, NULL, NULL, CRV_TYPE_TAG_LIST, 1, G_TYPE_INT);
    g_free (count);
    g_free (current);
    g_free (signal);
  }
  /* Done before the first instance exists, so that the setter can log. */
  CRV_DEBUG_CATEGORY_INIT (playbin2_debug, "playbin", 0, "playback elements");
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Player Bin 2", "Generic/Bin/Player",
      "Autoplug and play media from an uri", "Corvane developers");
}

static void
crv_play_bin2_init (CrvPlayBin2 *self)
{
  (void) self;
}
