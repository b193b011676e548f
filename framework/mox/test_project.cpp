// Projects keep the encoding profiles they render with: in memory, in the
// project file, and through a load and a save again.
#include "mox-test-env.h"

#include "crv-test-temp-dir.h"

#include <string>

namespace {

// Tests that a project keeps its encoding profiles, both in memory and in its file. Folder
// supplies temporary files, and Loaded opens a project, runs the main loop until the load has
// signalled success or failure, and then holds project and timeline for the test. The tests cover
// replacing a profile by name, a save, load and second save that must agree byte for byte, and the
// messages for malformed profile lines.
const auto *env = ::testing::AddGlobalTestEnvironment (new mox_test::Library);

CrvEncodingProfile *
profile_of (const char *text)
{
  CrvEncodingProfile *profile = crv_encoding_profile_from_string (text);
  // Not an ASSERT, because that would need a void function. The caller owns the returned profile.
  EXPECT_NE (profile, nullptr) << text;
  return profile;
}

// Every field a profile has, so that a field the file forgets shows.
CrvEncodingProfile *
full_container ()
{
  CrvEncodingProfile *profile = profile_of (
      "video/webm:video/x-raw,width=640,height=480->video/x-vp8+fast|1:audio/x-raw,channels=1->audio/x-vorbis");
  crv_encoding_profile_set_name (profile, "web");
  // Quotes, a comma and a percent sign are in the text on purpose: the file format must carry them
  // through unchanged.
  crv_encoding_profile_set_description (profile, "for \"the\" page, 50%");
  // The head of the list is the video stream, as it comes first in the text above. The container
  // still owns it, so it is not released here.
  auto *video = static_cast<CrvEncodingProfile *> (
      crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (profile))->data);
  crv_encoding_profile_set_name (video, "picture");
  return profile;
}

struct Folder : crv_test::TempDir {
  Folder () : crv_test::TempDir ("mox-project-XXXXXX") {}
  std::string uri (const char *name) const
  {
    gchar *file = g_build_filename (path, name, nullptr);
    gchar *text = g_filename_to_uri (file, nullptr, nullptr);
    std::string uri = text;
    g_free (text);
    g_free (file);
    return uri;
  }
  std::string read (const char *name) const
  {
    gchar *file = g_build_filename (path, name, nullptr), *text = nullptr;
    g_file_get_contents (file, &text, nullptr, nullptr);
    // A file that cannot be read gives an empty string, which then fails the comparison in the
    // test.
    std::string contents = text ? text : "";
    g_free (text);
    g_free (file);
    return contents;
  }
  void write (const char *name, const std::string &text) const
  {
    gchar *file = g_build_filename (path, name, nullptr);
    g_file_set_contents (file, text.c_str (), -1, nullptr);
    g_free (file);
  }
};

// A project's timeline, extracted, with the outcome its load signalled.
struct Loaded {
  MOXProject *project;
  MOXTimeline *timeline = nullptr;
  bool done = false;
  std::string error;

  // An empty URI stands for a new project without a file.
  explicit Loaded (const std::string &uri) : project (mox_project_new (uri.empty () ? nullptr : uri.c_str ()))
  {
    // The signals are connected before the extraction starts the load, so an outcome signalled at
    // once is not missed. The unary plus turns the lambda into the plain function pointer that
    // G_CALLBACK can cast.
    g_signal_connect (project, "loaded", G_CALLBACK (+[] (MOXProject *, MOXTimeline *, Loaded *self) {
      self->done = true;
    }), this);
    g_signal_connect (project, "error-loading", G_CALLBACK (+[] (MOXProject *, MOXTimeline *, GError *e,
        Loaded *self) {
      self->done = true;
      self->error = e->message;
    }), this);
    timeline = MOX_TIMELINE (mox_asset_extract (MOX_ASSET (project), nullptr));
    // The loop below blocks until something happens, so without this timeout a load that signals
    // nothing would hang the test.
    guint guard = g_timeout_add_seconds (5, +[] (gpointer data) -> gboolean {
      static_cast<Loaded *> (data)->error = "no outcome signalled";
      static_cast<Loaded *> (data)->done = true;
      return G_SOURCE_REMOVE;
    }, this);
    while (!done)
      g_main_context_iteration (nullptr, TRUE);
    // A timeout that has fired has already removed itself, and its id must not be removed a second
    // time. The error text tells the two cases apart.
    if (error != "no outcome signalled")
      g_source_remove (guard);
  }
  ~Loaded ()
  {
    if (timeline)
      crv_object_unref (timeline);
    g_object_unref (project);
  }
  bool save (const std::string &uri)
  {
    return mox_project_save (project, timeline, uri.c_str (), nullptr, TRUE, nullptr);
  }
};

TEST (ProjectProfiles, ANameAlreadyKeptIsReplacedWhereItStands)
{
  Loaded empty ("");
  CrvEncodingProfile *first = profile_of ("mp4"), *web = full_container (), *second = profile_of ("ogg");
  mox_project_add_encoding_profile (empty.project, first);
  mox_project_add_encoding_profile (empty.project, web);
  mox_project_add_encoding_profile (empty.project, second); // unnamed as the first
  const GList *kept = mox_project_list_encoding_profiles (empty.project);
  ASSERT_EQ (g_list_length (const_cast<GList *> (kept)), 2u);
  // The second unnamed profile takes the place of the first one at the head and is not appended,
  // so web stays in second position.
  EXPECT_EQ (kept->data, second);
  EXPECT_EQ (kept->next->data, web);
  // Releases the references this test got from profile_of; the project still lists two of the
  // profiles.
  for (auto *profile : { first, web, second })
    g_object_unref (profile);
}

TEST (ProjectProfiles, SurviveASaveAndALoadAndSaveToTheSameBytes)
{
  Folder folder;
  Loaded original ("");
  ASSERT_TRUE (original.save (folder.uri ("plain.moxp")));
  // rfind with position 0 matches only at the start of the text. The header stays at version 1
  // until there is a profile to write, and changes to 2 below.
  EXPECT_EQ (folder.read ("plain.moxp").rfind ("mox-project 1\n", 0), 0u) << "no profiles: the first version";

  CrvEncodingProfile *web = full_container (), *single = profile_of ("video/x-raw,framerate=30/1->video/x-h264");
  mox_project_add_encoding_profile (original.project, web);
  crv_encoding_profile_set_name (single, "single");
  mox_project_add_encoding_profile (original.project, single);
  ASSERT_TRUE (original.save (folder.uri ("one.moxp")));
  std::string text = folder.read ("one.moxp");
  EXPECT_EQ (text.rfind ("mox-project 2\n", 0), 0u) << text;

  Loaded again (folder.uri ("one.moxp"));
  ASSERT_EQ (again.error, "");
  const GList *kept = mox_project_list_encoding_profiles (again.project);
  ASSERT_EQ (g_list_length (const_cast<GList *> (kept)), 2u);
  EXPECT_TRUE (crv_encoding_profile_is_equal (static_cast<CrvEncodingProfile *> (kept->data), web)) << text;
  EXPECT_TRUE (crv_encoding_profile_is_equal (static_cast<CrvEncodingProfile *> (kept->next->data), single)) << text;
  auto *video = static_cast<CrvEncodingProfile *> (
      crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (kept->data))->data);
  EXPECT_STREQ (crv_encoding_profile_get_preset (video), "fast"); // equality leaves presets out
  ASSERT_TRUE (again.save (folder.uri ("two.moxp")));
  // Equal bytes also cover what the equality above ignores, and show that the order of the
  // profiles and the quoting of their texts are stable.
  EXPECT_EQ (folder.read ("two.moxp"), text);
  g_object_unref (web);
  g_object_unref (single);
}

TEST (ProjectProfiles, BadProfileLinesFailTheLoadNamingTheLine)
{
  const std::string profile = "encoding-profile, type=(string)container, format=(string)video/webm\n";
  const struct {
    const char *header;
    std::string lines;
    const char *message;
  } cases[] = {
    { "mox-project 1", profile, ":2: unknown line \"encoding-profile\"" },
    { "mox-project 4", profile, ": not a project file" },
    { "mox-project 2", "encoding-stream, type=(string)video, format=(string)video/x-vp8\n",
      ":2: an encoding stream needs a container before it" },
    { "mox-project 2", profile + "encoding-stream, type=(string)container, format=(string)video/webm\n",
      ":3: an encoding stream cannot be a container" },
    { "mox-project 2", "encoding-profile, type=(string)text, format=(string)text/x-raw\n",
      ":2: unknown encoding profile type \"text\"" },
    { "mox-project 2", "encoding-profile, type=(string)video\n", ":2: an encoding profile needs a format" },
    { "mox-project 2", "encoding-profile, type=(string)video, format=(string)\"video/x-vp8, width=(int\"\n",
      ":2: unreadable format caps" },
    { "mox-project 2", "encoding-profile, type=(string)video, format=(string)video/x-vp8, restriction=(string)ANY(\n",
      ":2: unreadable restriction caps" },
  };
  Folder folder;
  for (const auto &c : cases) {
    folder.write ("bad.moxp", std::string (c.header) + "\n" + c.lines);
    Loaded loaded (folder.uri ("bad.moxp"));
    // Searches within the error, since the expected text begins only at the colon and other text
    // may stand before it.
    EXPECT_NE (loaded.error.find (c.message), std::string::npos) << c.lines << " gave: " << loaded.error;
  }
}

} // namespace
