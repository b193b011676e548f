// The core options that crv_init takes out of the words it is handed, and
// what each of them sets.
#include <corvane/corvane.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands crv_init a mixed word list and checks both the words it leaves and the effect of those it
// takes, then gives crv_init_check an option that lacks its value. The first test needs a process
// in which nothing has initialized the library yet, which it asserts before the call.
TEST (Options, InitTakesOutTheCoreOptionsAndAppliesThem)
{
  g_setenv ("CRV_PLUGIN_SYSTEM_PATH", "", TRUE);
  // Cleared before crv_init, so that the plugin and the threshold found below come from the
  // options and not from the caller's environment.
  g_unsetenv ("CRV_PLUGIN_PATH");
  g_unsetenv ("CRV_DEBUG");
  ASSERT_FALSE (crv_is_initialized ());

  std::vector<std::string> given = { "prog", "--crv-debug=optcat:5", "keep", "--crv-debug-no-color", "--other",
    "--crv-plugin-path", CRV_TEST_PLUGIN_DIR, "-h", "--crv-debug", "optcat*:6,", "last" };
  std::vector<gchar *> words;
  for (auto &word : given)
    words.push_back (word.data ());
  words.push_back (nullptr);
  gchar **argv = words.data ();
  gint argc = (gint) given.size ();
  crv_init (&argc, &argv);
  ASSERT_TRUE (crv_is_initialized ());

  std::vector<std::string> left (argv, argv + argc);
  EXPECT_EQ (left, (std::vector<std::string> { "prog", "keep", "--other", "-h", "last" }));
  EXPECT_EQ (argv[argc], nullptr);

  // Later lists win, as CRV_DEBUG's entries do.
  CrvDebugCategory *category = crv_debug_category_new ("optcat", 0, "test");
  // The first list asks for 5 and the second, with its wildcard and trailing comma, for 6.
  EXPECT_EQ (crv_debug_category_get_threshold (category), CRV_LEVEL_LOG);
  EXPECT_FALSE (crv_debug_is_colored ());
  CrvPluginFeature *feature = crv_registry_lookup_feature (crv_registry_get (), "single");
  ASSERT_NE (feature, nullptr);
  crv_object_unref (feature);
}

TEST (Options, MissingValueIsAnError)
{
  gchar *words[] = { (gchar *) "prog", (gchar *) "--crv-debug", nullptr };
  gchar **argv = words;
  gint argc = 2;
  GError *error = nullptr;
  EXPECT_FALSE (crv_init_check (&argc, &argv, &error));
  ASSERT_NE (error, nullptr);
  EXPECT_NE (std::string (error->message).find ("--crv-debug"), std::string::npos) << error->message;
  g_error_free (error);
}

}  // namespace
