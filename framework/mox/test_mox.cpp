// The editing library's timeline description: reading, writing, reading back.
#include <gtest/gtest.h>

extern "C" {
#include <mox/mox.h>
}

#include <string>

namespace {

struct Library : ::testing::Environment {
  void SetUp () override { ASSERT_TRUE (mox_init ()); }
  void TearDown () override { mox_deinit (); }
};
const auto *env = ::testing::AddGlobalTestEnvironment (new Library);

struct Timeline {
  MOXTimeline *timeline = MOX_TIMELINE (g_object_ref_sink (mox_timeline_new ()));
  ~Timeline () { crv_object_unref (timeline); }
};

std::string
uri_of (MOXTimeline *timeline)
{
  gchar *uri = mox_command_line_formatter_get_timeline_uri (timeline);
  std::string text = uri;
  g_free (uri);
  return text;
}

struct RoundTrip {
  const char *description;
  const char *uri;
};

const RoundTrip round_trips[] = {
  { "", "mox:" },
  { "+track video +test-clip smpte", "mox: +track video +test-clip smpte start=0:00:00.000000000 duration=0:00:01.000000000" },
  { "+track audio restrictions=[audio/x-raw, rate=(int)48000] +test-clip snow duration=2.5 inpoint=1",
    "mox: +track audio restrictions=\"audio/x-raw, rate=(int)48000\" +test-clip snow start=0:00:00.000000000 "
    "duration=0:00:02.500000000 inpoint=0:00:01.000000000" },
  { "+test-clip a duration=1 +test-clip b duration=0:00:00.5 +test-clip c start=5 layer=1",
    "mox: +test-clip a start=0:00:00.000000000 duration=0:00:01.000000000 +test-clip b start=0:00:01.000000000 "
    "duration=0:00:00.500000000 +test-clip c start=0:00:05.000000000 duration=0:00:01.000000000 layer=1" },
  { "+test-clip \"two words\" set-duration 3",
    "mox: +test-clip \"two words\" start=0:00:00.000000000 duration=0:00:03.000000000" },
};

TEST (Description, WritesWhatItReadsAndReadsItBackTheSame)
{
  for (const auto &c : round_trips) {
    Timeline first;
    GError *error = nullptr;
    ASSERT_TRUE (mox_command_line_formatter_load (first.timeline, c.description, nullptr, &error))
        << c.description << ": " << (error ? error->message : "");
    std::string uri = uri_of (first.timeline);
    EXPECT_EQ (uri, c.uri) << c.description;
    Timeline second;
    ASSERT_TRUE (mox_command_line_formatter_load (second.timeline, uri.c_str () + 4, nullptr, nullptr)) << uri;
    EXPECT_EQ (uri_of (second.timeline), uri);
  }
}

TEST (Description, RefusesBadWordsNamingThem)
{
  const struct {
    const char *description;
    const char *message;
  } cases[] = {
    { "+frobnicate x", "Unknown command: +frobnicate" },
    { "stray", "Unknown command: stray" },
    { "+track subtitles", "Unknown track type: subtitles" },
    { "+track", "+track needs an argument" },
    { "+test-clip a start=soon", "Not a time for start: soon" },
    { "+test-clip a colour=red", "Unknown clip option: colour" },
    { "+test-clip \"a", "Unclosed quote or bracket in: \"a" },
    { "set-duration 2", "set-duration has no clip to set" },
    { "+test-clip a set-flavour 2", "The clip has no property flavour" },
    { "+clip /nonexistent/clip.crvm", "No such file: /nonexistent/clip.crvm" },
  };
  for (const auto &c : cases) {
    Timeline t;
    GError *error = nullptr;
    EXPECT_FALSE (mox_command_line_formatter_load (t.timeline, c.description, nullptr, &error)) << c.description;
    ASSERT_NE (error, nullptr) << c.description;
    EXPECT_STREQ (error->message, c.message);
    g_error_free (error);
  }
}

}  // namespace
