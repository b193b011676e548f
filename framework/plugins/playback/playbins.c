/* playbin3 and playbin: the two playback elements over the common base.
 * playbin3 announces its streams and can change items instantly. */
#include "playback.h"

typedef struct {
  CrvPlayBinBase parent;
} CrvPlayBin3;
typedef struct {
  CrvPlayBinBaseClass parent_class;
} CrvPlayBin3Class;

typedef CrvPlayBin3 CrvPlayBin2;
typedef CrvPlayBin3Class CrvPlayBin2Class;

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
  CRV_PLAY_BIN_BASE_CLASS (klass)->announces_streams = TRUE;
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Player Bin 3", "Generic/Bin/Player",
      "Autoplug and play media from an uri", "Corvane developers");
}

static void
crv_play_bin3_init (CrvPlayBin3 *self)
{
  (void) self;
}

static void
crv_play_bin2_class_init (CrvPlayBin2Class *klass)
{
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Player Bin 2", "Generic/Bin/Player",
      "Autoplug and play media from an uri", "Corvane developers");
}

static void
crv_play_bin2_init (CrvPlayBin2 *self)
{
  (void) self;
}
