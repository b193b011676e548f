// The registry over the test plugins: order, lookups, blacklist, version
// check, factories and plugin details.
#include "crv-test-env.h"

#include <string>
#include <vector>

namespace {

// Checks what the registry reports about a fixed set of plugins, one of them a module that cannot
// be loaded: order, lookups by name and kind, version comparison, factory metadata and status
// texts. The environment is registered while globals are constructed, and its teardown shuts the
// library down after the last test. The tests all read the one registry that crv_registry_get
// returns, so what one test does to it can be seen by the next. Most lookups hand over a
// reference, which the test drops again.
struct Env : crv_test::PluginEnv {
  Env () : PluginEnv ("", CRV_TEST_PLUGIN_DIR) {}
  void TearDown () override { crv_deinit (); }
};
// The variable exists so that the registration runs before main; googletest owns the environment
// and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment (new Env);

// Copies the names, so the result stays valid after the caller frees the list. The callback fits
// the entries to their type, as a GList carries untyped pointers.
std::vector<std::string>
names (GList *list, const char *(*name) (gpointer))
{
  std::vector<std::string> out;
  for (GList *l = list; l; l = l->next)
    out.push_back (name (l->data));
  return out;
}

// These two give names() the untyped signature it needs; the caller must pick the one that fits
// the list's entries.
const char *plugin_name (gpointer p) { return crv_plugin_get_name (CRV_PLUGIN (p)); }
const char *object_name (gpointer o) { return CRV_OBJECT_NAME (o); }

TEST (Registry, PluginsInLoadOrder)
{
  GList *plugins = crv_registry_get_plugin_list (crv_registry_get ());
  // The comparison covers the order as well, so a new test plugin changes this list. The broken
  // module has a place in it under its file name, since it supplied no plugin name.
  EXPECT_EQ (names (plugins, plugin_name), (std::vector<std::string>{ "corebins", "libcrvtestbroken.so",
      "testcodecs", "testkinds", "testsingle", "testundoc" }));
  crv_plugin_list_free (plugins);
}

TEST (Registry, FeaturesOfAPluginInRegistrationOrder)
{
  GList *features = crv_registry_get_feature_list_by_plugin (crv_registry_get (), "testundoc");
  EXPECT_EQ (names (features, object_name), (std::vector<std::string>{ "oldsrc", "oldsrc2", "oldtype" }));
  crv_plugin_feature_list_free (features);
  // The built-in plugin has no module file, yet its features are listed in the same way.
  features = crv_registry_get_feature_list_by_plugin (crv_registry_get (), "corebins");
  EXPECT_EQ (names (features, object_name), (std::vector<std::string>{ "bin", "pipeline" }));
  crv_plugin_feature_list_free (features);
}

TEST (Registry, BrokenModuleIsABlacklistedEntry)
{
  // The entry of a failed module is reached through its full path. The lookup by plugin name
  // further down must not return it, even though the entry carries that very name.
  CrvPlugin *broken = crv_registry_lookup (crv_registry_get (), CRV_TEST_PLUGIN_DIR "/libcrvtestbroken.so");
  ASSERT_NE (broken, nullptr);
  EXPECT_TRUE (CRV_OBJECT_FLAGS (broken) & 0x20);
  EXPECT_STREQ (crv_plugin_get_name (broken), "libcrvtestbroken.so");
  gchar **errors = crv_plugin_get_status_errors (broken);
  ASSERT_NE (errors, nullptr);
  EXPECT_NE (std::string (errors[0]).find ("is not a Corvane plugin"), std::string::npos);
  g_strfreev (errors);
  crv_object_unref (broken);
  EXPECT_EQ (crv_registry_find_plugin (crv_registry_get (), "libcrvtestbroken.so"), nullptr);

  GError *error = nullptr;
  // Asking for the file again must report the module error and not hand out the blacklisted entry.
  EXPECT_EQ (crv_plugin_load_file (CRV_TEST_PLUGIN_DIR "/libcrvtestbroken.so", &error), nullptr);
  ASSERT_NE (error, nullptr);
  EXPECT_TRUE (g_error_matches (error, CRV_PLUGIN_ERROR, CRV_PLUGIN_ERROR_MODULE));
  g_error_free (error);
}

TEST (Registry, LoadingAKnownFileGivesThePlugin)
{
  GError *error = nullptr;
  CrvPlugin *plugin = crv_plugin_load_file (CRV_TEST_PLUGIN_DIR "/libcrvtestsingle.so", &error);
  ASSERT_NE (plugin, nullptr);
  CrvPlugin *found = crv_registry_find_plugin (crv_registry_get (), "testsingle");
  // Equal pointers show that loading a file already in the registry makes no second plugin object.
  // Each call still gives a reference of its own, hence two unrefs.
  EXPECT_EQ (plugin, found);
  crv_object_unref (found);
  crv_object_unref (plugin);
}

TEST (Registry, LookupsByKind)
{
  CrvRegistry *registry = crv_registry_get ();
  // The type narrows a lookup by name: propkinds is found as an element factory but not as a type
  // finder. It matches derived types too, as testdevices is also found under the general
  // CRV_TYPE_PLUGIN_FEATURE.
  const struct {
    const char *name;
    GType type;
    bool found;
  } cases[] = {
    { "propkinds", CRV_TYPE_ELEMENT_FACTORY, true },
    { "propkinds", CRV_TYPE_TYPE_FIND_FACTORY, false },
    { "testtype", CRV_TYPE_TYPE_FIND_FACTORY, true },
    { "testtracer", CRV_TYPE_TRACER_FACTORY, true },
    { "testdevices", CRV_TYPE_DEVICE_PROVIDER_FACTORY, true },
    { "CrvTestDynamic", CRV_TYPE_DYNAMIC_TYPE_FACTORY, true },
    { "testdevices", CRV_TYPE_PLUGIN_FEATURE, true },
    { "nosuchthing", CRV_TYPE_PLUGIN_FEATURE, false },
  };
  for (const auto &c : cases) {
    CrvPluginFeature *feature = crv_registry_find_feature (registry, c.name, c.type);
    EXPECT_EQ (feature != nullptr, c.found) << c.name;
    if (feature)
      crv_object_unref (feature);
  }
  // This lookup takes no type, so the class of the result is checked by name.
  CrvPluginFeature *any = crv_registry_lookup_feature (registry, "testtracer");
  ASSERT_NE (any, nullptr);
  EXPECT_STREQ (G_OBJECT_TYPE_NAME (any), "CrvTracerFactory");
  crv_object_unref (any);
}

// A version to ask for at least, and whether the plugin's 1.2.3 satisfies it.
struct VersionCase {
  guint major, minor, micro;
  bool ok;
};

class VersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P (VersionCheck, AgainstPluginVersion)
{
  CrvPluginFeature *feature = crv_registry_lookup_feature (crv_registry_get (), "single");  // plugin 1.2.3
  ASSERT_NE (feature, nullptr);
  const auto &c = GetParam ();
  EXPECT_EQ (crv_plugin_feature_check_version (feature, c.major, c.minor, c.micro), c.ok);
  crv_object_unref (feature);
}

// The parts are compared from major to micro, and the first difference decides: 0.9.9 passes
// because 0 is below 1, although 9 exceeds both 2 and 3, and 1.3.0 fails on its minor although its
// micro is lower.
INSTANTIATE_TEST_SUITE_P (Table, VersionCheck, ::testing::Values (
    VersionCase{ 1, 2, 3, true }, VersionCase{ 1, 2, 0, true }, VersionCase{ 0, 9, 9, true },
    VersionCase{ 1, 2, 4, false }, VersionCase{ 1, 3, 0, false }, VersionCase{ 2, 0, 0, false }));

TEST (ElementFactory, MetadataKeysInClassOrder)
{
  CrvElementFactory *factory = crv_element_factory_find ("propkinds");
  ASSERT_NE (factory, nullptr);
  gchar **keys = crv_element_factory_get_metadata_keys (factory);
  // The strings are copied here, which is why the key array can be freed before the comparison.
  std::vector<std::string> got (keys, keys + g_strv_length (keys));
  g_strfreev (keys);
  EXPECT_EQ (got, (std::vector<std::string>{ "long-name", "klass", "description", "author", "icon-name" }));
  EXPECT_STREQ (crv_element_factory_get_metadata (factory, "klass"), "Testing/Filter/Video");
  EXPECT_EQ (crv_plugin_feature_get_rank (CRV_PLUGIN_FEATURE (factory)), 257u);
  EXPECT_EQ (crv_element_factory_get_num_pad_templates (factory), 3u);
  // The list is const and is not freed here; it is read while the factory reference is still held.
  const GList *templates = crv_element_factory_get_static_pad_templates (factory);
  auto *first = static_cast<CrvStaticPadTemplate *> (templates->data);
  EXPECT_STREQ (first->name_template, "sink");
  CrvCaps *caps = crv_static_caps_get (&first->static_caps);
  gchar *text = crv_caps_to_string (caps);
  // The text must match to the character, including the written-out types, the order of the fields
  // and the split into two structures, the second of which is tied to a memory feature.
  EXPECT_STREQ (text, "video/x-raw, format=(string){ I420, NV12 }, width=(int)[ 1, 4096 ]; "
      "video/x-raw(memory:CrvTestMemory), format=(string)I420");
  g_free (text);
  crv_caps_unref (caps);
  crv_object_unref (factory);
}

TEST (ElementFactory, UriTypeAndProtocols)
{
  const struct {
    const char *factory;
    CrvURIType type;
    const char *first_protocol;
  } cases[] = {
    { "testurisrc", CRV_URI_SRC, "crvtest" },
    { "testurisink", CRV_URI_SINK, "crvout" },
    { "testurinone", CRV_URI_UNKNOWN, nullptr },
    { "propkinds", CRV_URI_UNKNOWN, nullptr },
  };
  for (const auto &c : cases) {
    CrvElementFactory *factory = crv_element_factory_find (c.factory);
    ASSERT_NE (factory, nullptr) << c.factory;
    EXPECT_EQ (crv_element_factory_get_uri_type (factory), c.type) << c.factory;
    const gchar *const *protocols = crv_element_factory_get_uri_protocols (factory);
    // Factories without protocols may return null, which must not be indexed. EXPECT_STREQ takes
    // two null pointers as equal, so those rows pass with a null first_protocol.
    EXPECT_STREQ (protocols ? protocols[0] : nullptr, c.first_protocol) << c.factory;
    crv_object_unref (factory);
  }
  GError *error = nullptr;
  // The scheme crvtest2 is not the first protocol of any row above, so finding a source for it
  // takes more than each factory's first entry. Reading the URI back shows that the new element
  // has received it.
  CrvElement *element = crv_element_make_from_uri (CRV_URI_SRC, "crvtest2://x", nullptr, &error);
  ASSERT_NE (element, nullptr);
  gchar *uri = crv_uri_handler_get_uri (CRV_URI_HANDLER (element));
  EXPECT_STREQ (uri, "crvtest2://x");
  g_free (uri);
  crv_object_unref (g_object_ref_sink (element));
}

TEST (ElementFactory, MakesElementsWithDefaultNames)
{
  CrvElement *a = crv_element_factory_make ("single", nullptr);
  CrvElement *b = crv_element_factory_make ("single", nullptr);
  CrvElement *named = crv_element_factory_make ("single", "mine");
  ASSERT_TRUE (a && b && named);
  // Default names count up from 0, so this holds only if nothing earlier in the process made an
  // unnamed "single" element. A new test that does so before this one would shift the numbers.
  EXPECT_STREQ (CRV_OBJECT_NAME (a), "single0");
  EXPECT_STREQ (CRV_OBJECT_NAME (b), "single1");
  EXPECT_STREQ (CRV_OBJECT_NAME (named), "mine");
  EXPECT_TRUE (g_object_is_floating (a));
  // The factory pointers are compared without taking ownership, and both elements must share one
  // factory object.
  EXPECT_EQ (crv_element_get_factory (a), crv_element_get_factory (b));
  for (CrvElement *e : { a, b, named })
    crv_object_unref (g_object_ref_sink (e));
  EXPECT_EQ (crv_element_factory_make ("abstractthing", nullptr), nullptr);
  EXPECT_EQ (crv_element_factory_make ("nosuchfactory", nullptr), nullptr);
}

TEST (ElementFactory, SkipDocumentationMark)
{
  CrvElementFactory *skipped = crv_element_factory_find ("skipped");
  CrvElementFactory *plain = crv_element_factory_find ("docuri");
  EXPECT_TRUE (crv_element_factory_get_skip_documentation (skipped));
  EXPECT_FALSE (crv_element_factory_get_skip_documentation (plain));
  // This key is optional: the key list of propkinds above does not contain it.
  EXPECT_STREQ (crv_element_factory_get_metadata (plain, "doc-uri"), "https://docs.corvane.invalid/docuri");
  crv_object_unref (skipped);
  crv_object_unref (plain);
}

TEST (Plugin, DescriptionsAndStatusTexts)
{
  // The release texts range from a date alone to a date with time and zone, and are compared as
  // text without normalizing. The built-in plugin has none, which EXPECT_STREQ accepts as null
  // against null.
  const struct {
    const char *name;
    const char *source;
    const char *release;
    const char *version;
  } cases[] = {
    { "testkinds", "crv-plugins-good", "2025-03-11T12:00Z", "1.29.2" },
    { "testsingle", "crv-plugins-base", "2024-01-02", "1.2.3" },
    { "testundoc", "third-party-plugins", "2024-05-06T07:08", "0.9.0" },
    { "corebins", "corvane", nullptr, "1.29.2" },
  };
  for (const auto &c : cases) {
    CrvPlugin *plugin = crv_registry_find_plugin (crv_registry_get (), c.name);
    ASSERT_NE (plugin, nullptr) << c.name;
    EXPECT_STREQ (crv_plugin_get_source (plugin), c.source);
    EXPECT_STREQ (crv_plugin_get_release_date_string (plugin), c.release);
    EXPECT_STREQ (crv_plugin_get_version (plugin), c.version);
    crv_object_unref (plugin);
  }
  CrvPlugin *core = crv_registry_find_plugin (crv_registry_get (), "corebins");
  EXPECT_EQ (crv_plugin_get_filename (core), nullptr);
  EXPECT_EQ (crv_plugin_get_status_infos (core), nullptr);
  crv_object_unref (core);

  CrvPlugin *kinds = crv_registry_find_plugin (crv_registry_get (), "testkinds");
  // Reported errors do not by themselves blacklist a plugin: testkinds carries an info, a warning
  // and an error and is still found by name, unlike the broken module.
  gchar **infos = crv_plugin_get_status_infos (kinds);
  gchar **warnings = crv_plugin_get_status_warnings (kinds);
  gchar **errors = crv_plugin_get_status_errors (kinds);
  EXPECT_STREQ (infos[0], "Test plugin loaded");
  EXPECT_STREQ (warnings[0], "Test plugin warns");
  EXPECT_STREQ (errors[0], "Test plugin reports an error");
  g_strfreev (infos);
  g_strfreev (warnings);
  g_strfreev (errors);
  EXPECT_STREQ (crv_plugin_get_filename (kinds), CRV_TEST_PLUGIN_DIR "/libcrvtestkinds.so");
  crv_object_unref (kinds);
}

TEST (OtherFeatures, TypeFinderTracerDeviceProvider)
{
  CrvPluginFeature *typefind = crv_registry_find_feature (crv_registry_get (), "testtype", CRV_TYPE_TYPE_FIND_FACTORY);
  // The extensions are not freed here and are read before the factory reference is dropped.
  const gchar *const *extensions = crv_type_find_factory_get_extensions (CRV_TYPE_FIND_FACTORY (typefind));
  ASSERT_NE (extensions, nullptr);
  EXPECT_STREQ (extensions[0], "tst");
  EXPECT_STREQ (extensions[1], "test");
  crv_object_unref (typefind);

  CrvPluginFeature *tracer = crv_registry_find_feature (crv_registry_get (), "testtracer", CRV_TYPE_TRACER_FACTORY);
  GType type = crv_tracer_factory_get_tracer_type (CRV_TRACER_FACTORY (tracer));
  // The factory supplies just a type; making an object from it and reading params back shows that
  // the type can be used and keeps its parameters.
  GObject *instance = G_OBJECT (g_object_new (type, "params", "verbosity=3", nullptr));
  gchar *params = nullptr;
  g_object_get (instance, "params", &params, nullptr);
  EXPECT_STREQ (params, "verbosity=3");
  g_free (params);
  g_object_unref (g_object_ref_sink (instance));
  crv_object_unref (tracer);

  CrvDeviceProviderFactory *devices = crv_device_provider_factory_find ("testdevices");
  EXPECT_STREQ (crv_device_provider_factory_get_metadata (devices, "long-name"), "Test devices");
  EXPECT_TRUE (crv_device_provider_factory_has_classes (devices, "Source/Audio"));
  EXPECT_FALSE (crv_device_provider_factory_has_classes (devices, "Sink"));
  crv_object_unref (devices);
  // The lookup by kind showed that the factory exists; a nonzero GType shows that the type itself
  // can be loaded.
  EXPECT_NE (crv_dynamic_type_factory_load ("CrvTestDynamic"), (GType) 0);
}

}  // namespace
