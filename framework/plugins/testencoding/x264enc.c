/* x264enc: the test video encoder for H.264, with the settings of B-frames
 * (pictures predicted from later ones) that an editor turns off when it
 * joins streams it passes untouched to streams it encodes. The stand-in
 * keeps the settings; buffers pass in presentation order as they came. */
#include "testencoding.h"

/* Adds three B-frame settings to the test video encoder by registering a subtype of it at run
   time. The parent type is looked up by name, so it must be registered first. Class setup then
   installs the properties and pad templates, and each new instance gets H.264 caps as its parent's
   format. The settings are only stored and handed back, under the parent's lock. */
#define DEFAULT_BFRAMES 3
/* The param spec enforces this bound: GObject turns away a value above 16 before the setter runs,
   so the setter has no check of its own. */
#define MAX_BFRAMES 16

typedef struct {
  /* Must stay the first member, since GObject treats a pointer to the instance as a pointer to its
     parent. */
  CrvTestEncoder parent;
  guint bframes;      /* with the parent's lock, as the settings below */
  gboolean b_adapt;
  gboolean b_pyramid;
} CrvX264Enc;

typedef struct {
  CrvTestEncoderClass parent_class;
} CrvX264EncClass;

enum { PROP_0, PROP_BFRAMES, PROP_B_ADAPT, PROP_B_PYRAMID };

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("video/x-raw; video/x-h264"));
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("video/x-h264"));

/* Uses the lock in the CrvTestEncoder part rather than one of its own, so the settings and the
   encoder's format are guarded together. */
static void
x264enc_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  CrvX264Enc *self = (CrvX264Enc *) object;
  g_mutex_lock (&self->parent.lock);
  switch (id) {
    case PROP_BFRAMES: self->bframes = g_value_get_uint (value); break;
    case PROP_B_ADAPT: self->b_adapt = g_value_get_boolean (value); break;
    case PROP_B_PYRAMID: self->b_pyramid = g_value_get_boolean (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
  g_mutex_unlock (&self->parent.lock);
}

static void
x264enc_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvX264Enc *self = (CrvX264Enc *) object;
  g_mutex_lock (&self->parent.lock);
  switch (id) {
    case PROP_BFRAMES: g_value_set_uint (value, self->bframes); break;
    case PROP_B_ADAPT: g_value_set_boolean (value, self->b_adapt); break;
    case PROP_B_PYRAMID: g_value_set_boolean (value, self->b_pyramid); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
  g_mutex_unlock (&self->parent.lock);
}

static void
x264enc_class_init (gpointer klass, gpointer data)
{
  (void) data;
  /* Both assignments view the same memory: each class structure begins with that of its parent. */
  GObjectClass *object_class = klass;
  CrvElementClass *element_class = klass;
  object_class->set_property = x264enc_set_property;
  object_class->get_property = x264enc_get_property;
  const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  /* The defaults given here only describe the properties. Without a CONSTRUCT flag GObject does
     not apply them, so x264enc_init must set the same values. */
  g_object_class_install_property (object_class, PROP_BFRAMES, g_param_spec_uint ("bframes", "B-Frames",
      "Number of B-frames between I- and P-frames", 0, MAX_BFRAMES, DEFAULT_BFRAMES, flags));
  g_object_class_install_property (object_class, PROP_B_ADAPT, g_param_spec_boolean ("b-adapt", "B-Adapt",
      "Automatically decide how many B-frames to use", TRUE, flags));
  g_object_class_install_property (object_class, PROP_B_PYRAMID, g_param_spec_boolean ("b-pyramid", "B-Pyramid",
      "Keep some B-frames as references", TRUE, flags));
  crv_element_class_add_static_pad_template (element_class, &sink_template);
  crv_element_class_add_static_pad_template (element_class, &src_template);
  crv_element_class_set_static_metadata (element_class, "Test H.264 encoder", "Codec/Encoder/Video",
      "Encodes raw video into H.264 caps it is given", "Corvane developers");
}

/* Runs after the parent's instance setup, so the caps set here replace whatever format that left.
   No lock is needed while nobody else can see the instance. */
static void
x264enc_init (GTypeInstance *instance, gpointer klass)
{
  (void) klass;
  CrvX264Enc *self = (CrvX264Enc *) instance;
  self->bframes = DEFAULT_BFRAMES;
  self->b_adapt = TRUE;
  self->b_pyramid = TRUE;
  crv_caps_take (&self->parent.format, crv_caps_new_empty_simple ("video/x-h264"));
}

gboolean
x264enc_register (CrvPlugin *plugin)
{
  /* Gives 0 while the test encoders are not registered; the check below then logs a critical
     warning and registration fails. */
  GType parent = g_type_from_name (CRV_TEST_VIDEO_ENC_TYPE_NAME);
  g_return_val_if_fail (parent != 0, FALSE);
  /* The sizes must be those of the derived structures, which have the parent's at their start. */
  return crv_element_register_variant (plugin, "x264enc", CRV_RANK_PRIMARY, parent, "CrvX264Enc",
      sizeof (CrvX264EncClass), x264enc_class_init, NULL, sizeof (CrvX264Enc), x264enc_init);
}
