/* Test plugin "testsingle": a documented plugin with one feature and a
 * release date without a time. */
#include <corvane/corvane.h>

/* The instance struct puts its parent first and adds nothing, so a pointer to it is also a valid
   CrvElement pointer, which the GObject cast macros rely on. */
typedef struct { CrvElement parent; } CrvTestSingle;
typedef struct { CrvElementClass parent_class; } CrvTestSingleClass;
G_DEFINE_TYPE (CrvTestSingle, crv_test_single, CRV_TYPE_ELEMENT)

static void
crv_test_single_class_init (CrvTestSingleClass *klass)
{
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Single", "Testing/Audio/Sink",
      "The only feature of its plugin", "Corvane test suite");
}

static void crv_test_single_init (CrvTestSingle *self) { CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_SINK); }

static gboolean
plugin_init (CrvPlugin *plugin)
{
  /* This is the plugin's one registration, so its result serves as the result of plugin_init: a
     refused element makes the init fail. */
  return crv_element_register (plugin, "single", CRV_RANK_MARGINAL, crv_test_single_get_type ());
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testsingle", "A plugin with one feature", plugin_init,
    "1.2.3", "MIT", "crv-plugins-base", "Corvane test plugins", "https://corvane.invalid/tests", "2024-01-02")
