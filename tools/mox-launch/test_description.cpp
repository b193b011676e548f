// The timeline description mox-launch-1.0 builds from its words.
#include <gtest/gtest.h>

extern "C" {
#include "mox-launcher.h"
}

#include <string>
#include <vector>

namespace {

// Takes ownership of the C string and frees it after copying it. A NULL result becomes "(none)",
// so the tables below can expect it like ordinary text.
std::string
take (gchar *text)
{
  std::string s = text ? text : "(none)";
  g_free (text);
  return s;
}

// Each row gives a word, the word before it and the expected text. The previous word decides
// whether an equals sign splits off a key: "start=2" stays bare after "x.crvm", but after "+clip"
// it is one value, and the "=" inside a value is enough to get it quoted. In "a=b=c" only the
// first "=" separates, which leaves the value "b=c" to be quoted.
TEST (QuoteDescriptionWord, QuotesOnlyWhatNeedsIt)
{
  const struct {
    const char *word, *previous, *expected;
  } cases[] = {
    { "+clip", nullptr, "+clip" },
    { "file:///a/b-c_d.e+f", "+clip", "file:///a/b-c_d.e+f" },
    { "/tmp/a b.crvm", "+clip", "\"/tmp/a b.crvm\"" },
    { "C:\\media\\clip.crvm", "+clip", "\"C:\\\\media\\\\clip.crvm\"" },
    { "say \"hi\"", "+clip", "\"say \\\"hi\\\"\"" },
    // After a command word the equals sign is part of the value.
    { "a=b c", "+clip", "\"a=b c\"" },
    { "start=2", "+clip", "\"start=2\"" },
    // After another word a key keeps its "=" and only the value is quoted.
    { "name=my clip", "x.crvm", "name=\"my clip\"" },
    { "start=2", "x.crvm", "start=2" },
    { "a=b=c", "x.crvm", "a=\"b=c\"" },
    // The first word and a command word never carry a key.
    { "name=x y", nullptr, "\"name=x y\"" },
    { "set-name", "x.crvm", "set-name" },
    { "my clip", "set-name", "\"my clip\"" },
    { "", "+clip", "" },
  };
  for (const auto &c : cases)
    EXPECT_EQ (take (quote_description_word (c.word, c.previous)), c.expected) << c.word;
}

// The spacing in the expected strings is exact, runs of blanks included. Type value 6 yields an
// audio clause and then a video clause, each with its caps as restrictions when they are given. A
// "+track" among the words suppresses both the clauses and the caps, and a lone program name gives
// NULL.
TEST (BuildTimelineDescription, AddsTrackClausesUnlessTheWordsHaveThem)
{
  const struct {
    std::vector<const char *> words;
    MOXTrackType types;
    const char *video_caps, *audio_caps, *expected;
  } cases[] = {
    { { "prog" }, (MOXTrackType) 6, nullptr, nullptr, "(none)" },
    { { "prog", "+clip", "C:\\m\\a.crvm" }, (MOXTrackType) 6, nullptr, nullptr,
      "mox: +track audio  +track video   +clip \"C:\\\\m\\\\a.crvm\"" },
    { { "prog", "+clip", "a.crvm" }, MOX_TRACK_TYPE_VIDEO, "video/x-raw, width=(int)64", nullptr,
      "mox: +track video  restrictions=[video/x-raw, width=(int)64]   +clip a.crvm" },
    { { "prog", "+clip", "a.crvm" }, MOX_TRACK_TYPE_AUDIO, nullptr, "audio/x-raw", 
      "mox: +track audio  restrictions=[audio/x-raw]   +clip a.crvm" },
    { { "prog", "+track", "video", "+clip", "a b" }, (MOXTrackType) 6, "video/x-raw", nullptr,
      "mox:  +track video +clip \"a b\"" },
    { { "prog", "+clip", "a.crvm", "name=x y" }, (MOXTrackType) 0, nullptr, nullptr,
      "mox:  +clip a.crvm name=\"x y\"" },
  };
  for (const auto &c : cases) {
    ParsedOptions options = {};
    options.track_types = c.types;
    // The casts drop const from string literals, so the builder must neither write to nor free the
    // caps or the words.
    options.video_track_caps = (gchar *) c.video_caps;
    options.audio_track_caps = (gchar *) c.audio_caps;
    std::vector<gchar *> words;
    for (const char *w : c.words)
      words.push_back ((gchar *) w);
    // The builder gets no count, so the list has to end with NULL as an argv does.
    words.push_back (nullptr);
    EXPECT_EQ (take (build_timeline_description (words.data (), &options)), c.expected) << c.words.size ();
  }
}

}  // namespace
