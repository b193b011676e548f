// Start and end of the library: the option group initialises it, the end
// may come more than once, and the version texts.
#include <corvane/corvane.h>
#include <gtest/gtest.h>

namespace {

TEST (Init, OptionGroupParseInitialisesAndDeinitIsIdempotent)
{
  // Has to come before the parse below, since parsing with the library's option group is what
  // initialises it.
  g_setenv ("CRV_PLUGIN_SYSTEM_PATH", "", TRUE);
  g_unsetenv ("CRV_PLUGIN_PATH");
  ASSERT_FALSE (crv_is_initialized ());

  GOptionContext *context = g_option_context_new ("- test");
  g_option_context_add_group (context, crv_init_get_option_group ());
  // Neither word is an option, so the parse leaves argc at 2; the null entry ends the vector.
  gchar *words[] = { (gchar *) "prog", (gchar *) "rest", nullptr };
  gchar **argv = words;
  gint argc = 2;
  GError *error = nullptr;
  ASSERT_TRUE (g_option_context_parse (context, &argc, &argv, &error));
  g_option_context_free (context);
  EXPECT_TRUE (crv_is_initialized ());
  EXPECT_EQ (argc, 2);

  CrvElement *pipeline = crv_pipeline_new (nullptr);
  ASSERT_NE (pipeline, nullptr);
  EXPECT_TRUE (CRV_IS_PIPELINE (pipeline));
  // The new pipeline's reference is floating: sinking it and dropping it releases the pipeline
  // before the library is shut down.
  crv_object_unref (g_object_ref_sink (pipeline));

  crv_deinit ();
  EXPECT_FALSE (crv_is_initialized ());
  crv_deinit ();
}

TEST (Init, Version)
{
  // nano starts at 9 because its expected value is 0, so a call that left it unwritten would show.
  guint major = 0, minor = 0, micro = 0, nano = 9;
  crv_version (&major, &minor, &micro, &nano);
  EXPECT_EQ (major, 1u);
  EXPECT_EQ (minor, 29u);
  EXPECT_EQ (micro, 2u);
  EXPECT_EQ (nano, 0u);
  gchar *text = crv_version_string ();
  EXPECT_STREQ (text, "Corvane 1.29.2");
  g_free (text);
}

}  // namespace
