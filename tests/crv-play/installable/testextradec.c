/* A decoder that is not installed at first: the crv-play tests' installer
 * helper copies this module into a plugin folder. Its caps go from the
 * extra test codec to raw audio; buffers pass unchanged. */
#include <corvane/corvane.h>
#include <corvane/crvbasetransform.h>

/* Presents a decoder to caps negotiation without decoding anything. The two caps strings serve
   both the pad templates and extra_transform_caps, so what the pads advertise and what negotiation
   answers stay in step. class_init adds the templates and hooks in the caps function; the base
   class does the rest. */
#define CODED_CAPS "audio/x-crv-extra"
#define RAW_CAPS "audio/x-raw, format=(string)S16LE, rate=(int)44100, channels=(int)2, layout=(string)interleaved"

/* Plain aliases of the base types, as the element needs no fields of its own. */
typedef CrvBaseTransform CrvTestExtraDec;
typedef CrvBaseTransformClass CrvTestExtraDecClass;
G_DEFINE_TYPE (CrvTestExtraDec, crv_test_extra_dec, CRV_TYPE_BASE_TRANSFORM)

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS (CODED_CAPS));
static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS (RAW_CAPS));

/* The direction names the pad that the given caps belong to, and the answer is for the opposite
   pad: sink gives raw audio, source gives the coded caps. The given caps do not affect the result.
   The caller owns the returned reference. */
static CrvCaps *
extra_transform_caps (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps, CrvCaps *filter)
{
  (void) trans;
  (void) caps;
  CrvCaps *other = crv_caps_from_string (direction == CRV_PAD_SINK ? RAW_CAPS : CODED_CAPS);
  if (filter) {
    /* The old caps are released after they served as input, and the intersection takes their
       place. The filter stays the caller's. */
    CrvCaps *both = crv_caps_intersect (other, filter);
    crv_caps_unref (other);
    other = both;
  }
  return other;
}

static void
crv_test_extra_dec_class_init (CrvTestExtraDecClass *klass)
{
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  crv_element_class_add_static_pad_template (element_class, &sink_template);
  crv_element_class_add_static_pad_template (element_class, &src_template);
  crv_element_class_set_static_metadata (element_class, "Extra test decoder", "Codec/Decoder/Audio",
      "Decodes the extra test codec", "Corvane developers");
  /* The one base class method replaced here, needed because input and output caps differ. */
  klass->transform_caps = extra_transform_caps;
}

static void
crv_test_extra_dec_init (CrvTestExtraDec *self)
{
  (void) self;
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, "testextradec", CRV_RANK_PRIMARY, crv_test_extra_dec_get_type ());
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testextradec",
    "A decoder installed by the tests", plugin_init, "1.29.2", "LGPL",
    "crv-plugins-bad", "Corvane bad plugins", "Unknown package origin", NULL)
