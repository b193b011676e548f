// Encoding profiles: the text grammar, file extensions and equality.
#include <corvane/pbutils/pbutils.h>
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <string>

namespace {

// Checks encoding profiles by turning them into short texts and comparing those with expected
// ones. describe parses an input and joins the profile with its direct children, using
// describe_one for each and caps_text for the caps inside. The other tests compare profile objects
// directly, change their children, and build a profile from a discovered media file. Caps and
// profiles are reference counted, and caps_text consumes the reference it is given.
std::string caps_text (CrvCaps *caps)
{
  // Missing caps become "-", so that a profile without a format still gives a comparable text.
  if (caps == nullptr)
    return "-";
  gchar *text = crv_caps_to_string (caps);
  std::string result = text;
  g_free (text);
  crv_caps_unref (caps);
  return result;
}

// "<nick> <format>" plus " <restriction>->", "+preset", "|presence" as set.
std::string describe_one (CrvEncodingProfile *profile)
{
  std::string text = crv_encoding_profile_get_type_nick (profile);
  text += " ";
  // The getter's result is a reference of our own: caps_text releases it, and without a
  // restriction there is nothing to release.
  CrvCaps *restriction = crv_encoding_profile_get_restriction (profile);
  if (restriction)
    text += caps_text (restriction) + "->";
  text += caps_text (crv_encoding_profile_get_format (profile));
  if (crv_encoding_profile_get_preset (profile))
    text += std::string ("+") + crv_encoding_profile_get_preset (profile);
  // A presence of 0 is left out, so a text without "|" stands for 0.
  if (crv_encoding_profile_get_presence (profile))
    text += "|" + std::to_string (crv_encoding_profile_get_presence (profile));
  return text;
}

// A refused input becomes the text "NULL", which lets one table hold accepted and refused inputs
// alike. Children follow their container in list order, separated by " / ".
std::string describe (const char *input)
{
  CrvEncodingProfile *profile = crv_encoding_profile_from_string (input);
  if (profile == nullptr)
    return "NULL";
  std::string text = describe_one (profile);
  // A profile for a single stream has no child list, so the cast to a container is made just for
  // containers.
  if (CRV_IS_ENCODING_CONTAINER_PROFILE (profile))
    for (const GList *l = crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (profile)); l;
         l = l->next)
      text += " / " + describe_one (CRV_ENCODING_PROFILE (l->data));
  g_object_unref (profile);
  return text;
}

// Each test starts with the library initialised, since parsing and discovery are called straight
// away.
struct EncodingProfile : ::testing::Test {
  void SetUp () override { crv_init (nullptr, nullptr); }
};

// Each input is parsed and written out again by describe. For
// "video/webm:video/x-vp8|2:audio/x-vorbis+hq|1" the part before the first colon is the container,
// "|2" is the presence of the video child, and the audio child has preset "hq" and presence 1.
TEST_F (EncodingProfile, Grammar)
{
  // Expected texts use the library's own spelling of caps: "width=1920" comes back as
  // "width=(int)1920", with a space after each comma.
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
    { "application/ogg:video/x-theora:audio/x-vorbis",
      "container application/ogg / video video/x-theora / audio audio/x-vorbis" },
    { "video/mpegts:video/x-raw,width=1920,height=1080->video/x-h264:audio/x-ac3",
      "container video/mpegts / video video/x-raw, width=(int)1920, height=(int)1080->video/x-h264 / audio audio/x-ac3" },
    { "video/webm:video/x-vp8+mypreset:audio/x-vorbis",
      "container video/webm / video video/x-vp8+mypreset / audio audio/x-vorbis" },
    { "video/webm:video/x-vp8|2:audio/x-vorbis+hq|1",
      "container video/webm / video video/x-vp8|2 / audio audio/x-vorbis+hq|1" },
    // Colons inside quotes, brackets and caps features do not split.
    { "video/webm:video/x-vp8,profile=(string)\"a:b\"",
      "container video/webm / video video/x-vp8, profile=(string)a:b" },
    { "video/webm:video/x-raw(memory:System)->video/x-vp8",
      "container video/webm / video video/x-raw(memory:System)->video/x-vp8" },
    { "video/webm:audio/x-raw,rate=[8000,48000]->audio/x-vorbis",
      "container video/webm / audio audio/x-raw, rate=(int)[ 8000, 48000 ]->audio/x-vorbis" },
    { "video/webm:audio/x-raw,channels=<1,2>->audio/x-vorbis",
      "container video/webm / audio audio/x-raw, channels=(int)< 1, 2 >->audio/x-vorbis" },
    // One stream, a lone container, an extension.
    { "audio/x-vorbis", "audio audio/x-vorbis" },
    { "image/png", "video image/png" },
    { "video/webm", "container video/webm" },
    { "video/quicktime,variant=iso+fast", "container video/quicktime, variant=(string)iso+fast" },
    { "webm", "container video/webm / video video/x-vp8 / audio audio/x-vorbis" },
    { "OGG", "container application/ogg / video video/x-theora / audio audio/x-vorbis" },
    { "mp3", "audio audio/mpeg, mpegversion=(int)1, layer=(int)3" },
    // Texts that name no profile.
    { "", "NULL" },
    { "nosuchextension", "NULL" },
    { "text/x-raw", "NULL" },
    { "application/ogg:text/x-raw", "NULL" },
    { "application/ogg:", "NULL" },
    { "application/ogg:video/x-vp8|x", "NULL" },
    { "application/ogg:video/x-vp8|", "NULL" },
    { "application/ogg:video/x-vp8+", "NULL" },
    { "application/ogg:->video/x-vp8", "NULL" },
    { "application/ogg:video/x-raw,width=(int)abc->video/x-vp8", "NULL" },
    { "ANY", "NULL" },
    { "application/ogg:video/x-vp8,a=\"unclosed", "NULL" },
  };
  // The input is added to the failure output, as the expected text alone would not tell which of
  // the "NULL" rows failed.
  for (const Case &c : cases)
    EXPECT_EQ (describe (c.text), c.expected) << c.text;
}

// Equality covers the children, their order and their restrictions, not just the container format.
TEST_F (EncodingProfile, EqualityAndChildren)
{
  // a spells out what the extension "webm" stands for in b, so the two must be equal although they
  // were parsed from different texts.
  CrvEncodingProfile *a = crv_encoding_profile_from_string ("video/webm:video/x-vp8:audio/x-vorbis");
  CrvEncodingProfile *b = crv_encoding_profile_from_string ("webm");
  // The same two children as in a, the other way round.
  CrvEncodingProfile *reordered = crv_encoding_profile_from_string ("video/webm:audio/x-vorbis:video/x-vp8");
  CrvEncodingProfile *restricted = crv_encoding_profile_from_string ("video/webm:video/x-raw,width=2->video/x-vp8:audio/x-vorbis");
  EXPECT_TRUE (crv_encoding_profile_is_equal (a, b));
  EXPECT_FALSE (crv_encoding_profile_is_equal (a, reordered));
  EXPECT_FALSE (crv_encoding_profile_is_equal (a, restricted));

  // Setting the restriction makes them equal; clearing it undoes that.
  CrvEncodingProfile *video = CRV_ENCODING_PROFILE (
      crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (a))->data);
  // video is borrowed from a, so changing it changes a. The new caps are handed over to the setter
  // and not released here.
  crv_encoding_profile_set_restriction (video, crv_caps_from_string ("video/x-raw,width=2"));
  EXPECT_TRUE (crv_encoding_profile_is_equal (a, restricted));
  crv_encoding_profile_set_restriction (video, nullptr);
  EXPECT_TRUE (crv_encoding_profile_is_equal (a, b));

  // A container takes no container and no profile twice.
  CrvEncodingContainerProfile *container = CRV_ENCODING_CONTAINER_PROFILE (b);
  // The call is given a reference of its own, because reordered is still released at the end of
  // the test.
  EXPECT_FALSE (crv_encoding_container_profile_add_profile (container, CRV_ENCODING_PROFILE (g_object_ref (reordered))));
  // This is the video child the container already holds; offering the same object again must be
  // refused.
  gpointer held = crv_encoding_container_profile_get_profiles (container)->data;
  EXPECT_FALSE (crv_encoding_container_profile_add_profile (container, CRV_ENCODING_PROFILE (g_object_ref (held))));
  EXPECT_TRUE (crv_encoding_container_profile_add_profile (
      container, crv_encoding_profile_from_string ("audio/x-raw->audio/x-opus")));
  // Two children came from "webm" and one was added; the two refused profiles must not appear in
  // the count.
  EXPECT_EQ (g_list_length ((GList *) crv_encoding_container_profile_get_profiles (container)), 3u);
  // video and held are borrowed from a and b, so they are not released separately.
  for (CrvEncodingProfile *p : { a, b, reordered, restricted })
    g_object_unref (p);
}

} // namespace

namespace {

// Runs the path from a media file through the discoverer to a profile. The file is a text
// description behind a test header, which gives the streams without real encoded data.
TEST_F (EncodingProfile, FromDiscoveredMedia)
{
  gchar *dir = g_dir_make_tmp ("crv-encoding-profile-XXXXXX", nullptr);
  gchar *path = g_build_filename (dir, "in.webm", nullptr);
  const char *media = CRV_TEST_MEDIA_HEADER "\n"
      "container, caps=\"video/webm\", duration=(guint64)1000000000\n"
      "stream, caps=\"video/x-vp8, width=(int)320, height=(int)240\"\n"
      "stream, caps=\"audio/x-vorbis, rate=(int)44100, channels=(int)2\"\n"
      "stream, caps=\"application/x-subtitle\"\n";
  ASSERT_TRUE (g_file_set_contents (path, media, -1, nullptr));
  gchar *uri = g_filename_to_uri (path, nullptr, nullptr);
  // The discoverer gets a time limit, so a stalled discovery cannot hang the test.
  CrvDiscoverer *discoverer = crv_discoverer_new (5 * CRV_SECOND, nullptr);
  ASSERT_NE (discoverer, nullptr);
  CrvDiscovererInfo *info = crv_discoverer_discover_uri (discoverer, uri, nullptr);
  ASSERT_NE (info, nullptr);
  CrvEncodingProfile *profile = crv_encoding_profile_from_discoverer (info);
  ASSERT_NE (profile, nullptr);
  // The subtitle stream has no profile kind and is left out.
  EXPECT_EQ (describe_one (profile), "container video/webm");
  // Three streams were written and two children are expected, in the order of the file. The list
  // is borrowed from the profile, so it is read before the profile is released.
  const GList *children = crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (profile));
  ASSERT_EQ (g_list_length ((GList *) children), 2u);
  EXPECT_EQ (describe_one (CRV_ENCODING_PROFILE (children->data)), "video video/x-vp8, width=(int)320, height=(int)240");
  EXPECT_EQ (describe_one (CRV_ENCODING_PROFILE (children->next->data)),
      "audio audio/x-vorbis, rate=(int)44100, channels=(int)2");
  g_object_unref (profile);
  crv_discoverer_info_unref (info);
  g_object_unref (discoverer);
  // The directory must be empty before g_rmdir can remove it, so the file goes first.
  g_unlink (path);
  g_rmdir (dir);
  g_free (uri);
  g_free (path);
  g_free (dir);
}

} // namespace
