// The playback utilities: missing-plugin messages and the installer's
// result for each way a helper can end.
#include <corvane/pbutils/pbutils.h>
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <string>

namespace {

// Tests the installer call and the missing-plugin messages against small shell scripts and
// hand-made messages. The fixture gives each test its own temporary folder and starts with no
// helper set; helper writes a script there and points the environment variable at it. The variable
// belongs to the whole process, so it is cleared before and after each test.
struct Pbutils : ::testing::Test {
  gchar *folder = nullptr;

  void SetUp () override
  {
    crv_init (nullptr, nullptr);
    folder = g_dir_make_tmp ("crv-pbutils-XXXXXX", nullptr);
    // A helper set in the developer's environment would otherwise be run by the tests.
    g_unsetenv (CRV_INSTALL_PLUGINS_HELPER_VARIABLE);
  }

  void TearDown () override
  {
    g_unsetenv (CRV_INSTALL_PLUGINS_HELPER_VARIABLE);
    // The whole folder is removed at once, so a test need not track which scripts it wrote.
    gchar *command = g_strdup_printf ("rm -rf '%s'", folder);
    (void) !system (command);
    g_free (command);
    g_free (folder);
  }

  // A helper script with the body; installed as the helper.
  void helper (const std::string &body, int mode = 0755)
  {
    gchar *path = g_build_filename (folder, "helper", nullptr);
    std::string text = "#!/bin/sh\n" + body + "\n";
    // The file must exist before its mode can be changed, and the variable is set last, when the
    // script is ready. A second call in one test replaces the first script.
    ASSERT_TRUE (g_file_set_contents (path, text.c_str (), -1, nullptr));
    g_chmod (path, mode);
    g_setenv (CRV_INSTALL_PLUGINS_HELPER_VARIABLE, path, TRUE);
    g_free (path);
  }
};

// One valid detail, ended by nullptr as the call requires.
const gchar *const one_detail[] = { "element-foo", nullptr };

// Each body ends the script in a known way. Exit statuses must come back unchanged, including 7,
// which is cast here, while a script that kills itself has no exit status and must give CRASHED.
TEST_F (Pbutils, InstallerResults)
{
  struct Case {
    const char *body;
    CrvInstallPluginsReturn expected;
  } cases[] = {
    { "exit 0", CRV_INSTALL_PLUGINS_SUCCESS },
    { "exit 1", CRV_INSTALL_PLUGINS_NOT_FOUND },
    { "exit 2", CRV_INSTALL_PLUGINS_ERROR },
    { "exit 3", CRV_INSTALL_PLUGINS_PARTIAL_SUCCESS },
    { "exit 4", CRV_INSTALL_PLUGINS_USER_ABORT },
    { "exit 7", (CrvInstallPluginsReturn) 7 },
    { "kill -KILL $$", CRV_INSTALL_PLUGINS_CRASHED },
    // Standard input is /dev/null: a read ends at once.
    { "read line && exit 9; exit 0", CRV_INSTALL_PLUGINS_SUCCESS },
    // The details arrive as words of their own.
    { "[ \"$#\" = 1 ] && [ \"$1\" = element-foo ] || exit 9", CRV_INSTALL_PLUGINS_SUCCESS },
  };
  for (const auto &c : cases) {
    // The same path is rewritten for each case, so the variable points at the script of the
    // current case.
    helper (c.body);
    EXPECT_EQ (crv_install_plugins_sync (one_detail, nullptr), c.expected) << c.body;
  }
}

// Three ways to have no usable helper give the same result: the variable is unset, it names a path
// that does not exist, or it names a file that may not be executed.
TEST_F (Pbutils, InstallerWithoutAHelper)
{
  EXPECT_FALSE (crv_install_plugins_supported ());
  EXPECT_EQ (crv_install_plugins_sync (one_detail, nullptr), CRV_INSTALL_PLUGINS_HELPER_MISSING);
  g_setenv (CRV_INSTALL_PLUGINS_HELPER_VARIABLE, "/nonexistent/helper", TRUE);
  EXPECT_EQ (crv_install_plugins_sync (one_detail, nullptr), CRV_INSTALL_PLUGINS_HELPER_MISSING);
  // Mode 0644 leaves out the execute permission, so the spawn fails with an access error although
  // the file is there.
  helper ("exit 0", 0644);
  EXPECT_EQ (crv_install_plugins_sync (one_detail, nullptr), CRV_INSTALL_PLUGINS_HELPER_MISSING);
}

TEST_F (Pbutils, InvalidDetailsRunNothing)
{
  // A working helper is installed, so a run would return SUCCESS; INVALID shows that the details
  // were refused first.
  helper ("exit 0");
  const gchar *const empty[] = { nullptr };
  const gchar *const no_name[] = { "element-", nullptr };
  // The first entry is valid, which shows that the check goes on past it to the second.
  const gchar *const unknown[] = { "element-foo", "plugin-foo", nullptr };
  EXPECT_EQ (crv_install_plugins_sync (nullptr, nullptr), CRV_INSTALL_PLUGINS_INVALID);
  EXPECT_EQ (crv_install_plugins_sync (empty, nullptr), CRV_INSTALL_PLUGINS_INVALID);
  EXPECT_EQ (crv_install_plugins_sync (no_name, nullptr), CRV_INSTALL_PLUGINS_INVALID);
  EXPECT_EQ (crv_install_plugins_sync (unknown, nullptr), CRV_INSTALL_PLUGINS_INVALID);
}

// Each message is read back through both getters. The description comes from the stored name, and
// the detail is the type, a dash and the stored detail.
TEST_F (Pbutils, MissingPluginMessages)
{
  CrvElement *element = crv_element_factory_make ("bin", "owner");
  ASSERT_NE (element, nullptr);
  CrvCaps *caps = crv_caps_from_string ("audio/mpeg, mpegversion=(int)1, layer=(int)3");
  struct Case {
    CrvMessage *message;
    const char *description;
    const char *detail;
  } cases[] = {
    { crv_missing_element_message_new (element, "foosrc"), "Corvane element foosrc", "element-foosrc" },
    { crv_missing_decoder_message_new (element, caps), "MPEG-1 Layer 3 (MP3) decoder",
      "decoder-audio/mpeg, mpegversion=(int)1, layer=(int)3" },
    { crv_missing_uri_source_message_new (element, "rtsp"), "RTSP protocol source", "urisource-rtsp" },
    // Without a detail there is nothing to install, and the name stands.
    { crv_message_new_element (CRV_OBJECT (element),
          crv_structure_new ("missing-plugin", "type", G_TYPE_STRING, "element", "name", G_TYPE_STRING, "Thing",
              nullptr)), "Thing", nullptr },
  };
  for (const auto &c : cases) {
    ASSERT_TRUE (crv_is_missing_plugin_message (c.message));
    gchar *description = crv_missing_plugin_message_get_description (c.message);
    gchar *detail = crv_missing_plugin_message_get_installer_detail (c.message);
    EXPECT_STREQ (description, c.description);
    // EXPECT_STREQ treats two null pointers as equal, which the last case needs for its missing
    // detail.
    EXPECT_STREQ (detail, c.detail);
    g_free (description);
    g_free (detail);
    crv_message_unref (c.message);
  }
  // An element message with another structure name must not be taken for a missing-plugin message.
  CrvMessage *other = crv_message_new_element (CRV_OBJECT (element), crv_structure_new_empty ("other"));
  EXPECT_FALSE (crv_is_missing_plugin_message (other));
  crv_message_unref (other);
  crv_caps_unref (caps);
  crv_object_unref (element);
}

}  // namespace
