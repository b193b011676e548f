/* Test plugin "testundoc": outside the documented modules but with an
 * origin that makes it documented, an old version, a release time without
 * a zone, and features of two kinds. */
#include <corvane/corvane.h>

typedef struct { CrvElement parent; } CrvTestOld;
typedef struct { CrvElementClass parent_class; } CrvTestOldClass;
G_DEFINE_TYPE (CrvTestOld, crv_test_old, CRV_TYPE_ELEMENT)

static CrvStaticPadTemplate old_src = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("audio/x-raw, rate=(int)48000"));

static void
crv_test_old_class_init (CrvTestOldClass *klass)
{
  /* The class advertises the same template from which crv_test_old_init makes its pad, so the
     pad's name, direction and caps agree with what the class announces. */
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &old_src);
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Old source", "Source/Audio",
      "An element of an old plugin", "Corvane test suite");
}

static void
crv_test_old_init (CrvTestOld *self)
{
  CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_SOURCE);
  crv_element_add_pad (CRV_ELEMENT (self), crv_pad_new_from_static_template (&old_src, "src"));
}

/* Ignores its arguments and suggests nothing, so registering it adds a type-find feature that
   recognises no data. */
static void
find_nothing (CrvTypeFind *find, gpointer data)
{
  (void) find;
  (void) data;
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  /* The chain stops at the first registration that fails, so the ones after it are not tried and
     plugin_init returns FALSE. Both element names share one GType and differ only in name and
     rank, the second rank being a bare number. */
  return crv_element_register (plugin, "oldsrc", CRV_RANK_NONE, crv_test_old_get_type ())
      && crv_element_register (plugin, "oldsrc2", 257, crv_test_old_get_type ())
      && crv_type_find_register (plugin, "oldtype", CRV_RANK_MARGINAL, find_nothing, "old", NULL, NULL, NULL);
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testundoc", "An old third-party plugin", plugin_init,
    "0.9.0", "Proprietary", "third-party-plugins", "Third party", "https://example.invalid/crv-plugins-rs",
    "2024-05-06T07:08")
