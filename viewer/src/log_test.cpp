/*
 * Pins down the exact text of log lines, durations, escapes and error chains, and the decisions of
 * the filter. The line tests call format_line with a fixed time and explicit spans, so they need
 * neither an installed logger nor captured output. Filter decisions run as a table, one test per
 * row, each parsing its own directive list.
 */
#include "log.hpp"

#include <gtest/gtest.h>

#include "error.hpp"
#include "log_text.hpp"

namespace crv::log {
namespace {

using namespace std::chrono;

// The single digits in month, hour, minute and second places, and the 7 microseconds, show whether
// each part is padded with zeros.
const auto kTime = sys_days{year{2026} / 6 / 28} + hours{23} + minutes{4} + seconds{9} + microseconds{7};

// Covers a line without spans, then one with two nested spans, whose names come before the target
// and whose fields follow the event's own, outer before inner.
TEST(LogLine, LayoutWithoutColour) {
  EXPECT_EQ(format_line(kTime, Level::Info, {}, kTarget, "Instance x is single: true", {}, false),
            "2026-06-28T23:04:09.000007Z  INFO crv_dots_viewer: Instance x is single: true");
  const Fields outer{{"self", "CrvDots { .. }"}, {"client", "7"}};
  const Fields inner{{"addr", "8"}};
  EXPECT_EQ(format_line(kTime, Level::Trace, {{"add_client", outer}, {"remove_client", inner}}, kTarget, "close",
                        {{"time.busy", "1.20ms"}, {"time.idle", "3.00µs"}}, false),
            "2026-06-28T23:04:09.000007Z TRACE add_client:remove_client: crv_dots_viewer: close "
            "time.busy=1.20ms time.idle=3.00µs self=CrvDots { .. } client=7 addr=8");
  for (const auto& [level, name] : {std::pair{Level::Error, "ERROR"}, std::pair{Level::Warn, " WARN"},
                                    std::pair{Level::Debug, "DEBUG"}}) {
    // The time stamp takes 27 characters and a space follows, so the level starts at index 28. It
    // is padded on the left to five characters, hence " WARN".
    EXPECT_EQ(format_line(kTime, level, {}, "other", "m", {}, false).substr(28, 5), name);
  }
}

// Colour may add escapes but must not change the text: with the escapes removed, the line has to
// equal the uncoloured one.
TEST(LogLine, ColourEscapesAroundTheSameParts) {
  const auto line = format_line(kTime, Level::Warn, {}, kTarget, "message", {{"k", "v"}}, true);
  EXPECT_NE(line.find("\x1b[33m WARN\x1b[0m"), std::string::npos) << line;
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      // Each escape used here ends in 'm', so the index jumps to that letter and the loop's
      // increment steps past it.
      i = line.find('m', i);
    } else {
      plain.push_back(line[i]);
    }
  }
  EXPECT_EQ(plain, format_line(kTime, Level::Warn, {}, kTarget, "message", {{"k", "v"}}, false));
}

// The values fall on each side of the limits 10 and 100, which decide between two, one and no
// decimals; the last shows that seconds are not converted further.
TEST(LogLine, Durations) {
  EXPECT_EQ(format_duration(nanoseconds{7}), "7.00ns");
  EXPECT_EQ(format_duration(nanoseconds{4560}), "4.56µs");
  EXPECT_EQ(format_duration(microseconds{45600}), "45.6ms");
  EXPECT_EQ(format_duration(milliseconds{456}), "456ms");
  EXPECT_EQ(format_duration(milliseconds{1200}), "1.20s");
  EXPECT_EQ(format_duration(seconds{4000}), "4000s");
}

// The é is stored as bytes above 0x7f, which must pass through unescaped.
TEST(LogLine, QuotedForm) {
  EXPECT_EQ(quoted(std::string_view("C:\\a \"b\"\n\x1b")), R"("C:\\a \"b\"\n\u{1b}")");
  EXPECT_EQ(quoted(std::filesystem::path("/tmp/é")), "\"/tmp/é\"");
  // Received text keeps its quotes and backslashes; only controls are escaped.
  EXPECT_EQ(escape_controls("C:\\a \"b\"\n\t\r\x1b\x7f"), R"(C:\a "b"\n\t\r\u{1b}\u{7f})");
}

// One row of the table: whether an event of this level and target passes the directive list.
struct FilterCase {
  const char* directives;
  const char* target;
  Level level;
  bool enabled;
};

class FilterTable : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, Decides) {
  // The list must parse before the filter is used, so the assertion ends the test when it does
  // not.
  const auto filter = Filter::parse(GetParam().directives);
  ASSERT_TRUE(filter) << GetParam().directives;
  EXPECT_EQ(filter->enabled(GetParam().target, GetParam().level), GetParam().enabled)
      << GetParam().directives << " " << GetParam().target;
}

// Beyond plain levels, the rows cover a target without any matching directive, a longer prefix
// overruling a shorter one, upper-case level names, blanks around the signs with a trailing comma,
// and a later default replacing an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Directives, FilterTable,
    testing::Values(FilterCase{"warn,crv_dots_viewer=info", "crv_dots_viewer", Level::Info, true},
                    FilterCase{"warn,crv_dots_viewer=info", "crv_dots_viewer", Level::Debug, false},
                    FilterCase{"warn,crv_dots_viewer=info", "beast", Level::Warn, true},
                    FilterCase{"warn,crv_dots_viewer=info", "beast", Level::Info, false},
                    FilterCase{"warn,crv_dots_viewer=trace", "crv_dots_viewer", Level::Trace, true},
                    FilterCase{"crv_dots_viewer=debug", "other", Level::Error, false},
                    FilterCase{"crv_dots_viewer=debug", "crv_dots_viewer::watch", Level::Debug, true},
                    FilterCase{"crv_dots_viewer=debug,crv_dots_viewer::watch=error", "crv_dots_viewer::watch",
                               Level::Warn, false},
                    FilterCase{"crv_dots_viewer", "crv_dots_viewer", Level::Trace, true},
                    FilterCase{"TRACE", "anything", Level::Trace, true},
                    FilterCase{"off", "crv_dots_viewer", Level::Error, false},
                    FilterCase{"info,crv_dots_viewer=off", "crv_dots_viewer", Level::Error, false},
                    FilterCase{" error , crv_dots_viewer = warn ,", "crv_dots_viewer", Level::Warn, true},
                    FilterCase{"debug,info", "x", Level::Debug, false}));

// The first two lists hold no directive at all; the others have an unknown level, an empty target,
// or a character that a target may not contain, such as a bracket, an inner blank or a semicolon.
TEST(Filter, InvalidListsAreRefused) {
  for (const char* text : {"", " , ", "x=loud", "=info", "crv[span]=info", "a b", "warn;info"}) {
    EXPECT_FALSE(Filter::parse(text)) << text;
  }
  EXPECT_EQ(default_log_filter(false), "warn,crv_dots_viewer=info");
  EXPECT_EQ(default_log_filter(true), "warn,crv_dots_viewer=trace");
}

}  // namespace
}  // namespace crv::log

namespace crv {
namespace {

// A single cause is only indented, while several are numbered from 0, and further lines of a cause
// are aligned under its first. what() gives the outermost message alone.
TEST(ErrorChain, OneCauseIsIndentedAndSeveralAreNumbered) {
  EXPECT_EQ(format_error_chain(Error("alone")), "alone");
  EXPECT_EQ(format_error_chain(Error("Couldn't bind adresss", Error("Address already in use (os error 98)"))),
            "Couldn't bind adresss\n\nCaused by:\n    Address already in use (os error 98)");
  const Error chain("top", Error("middle\nsecond line", Error("bottom")));
  EXPECT_EQ(format_error_chain(chain), "top\n\nCaused by:\n    0: middle\n       second line\n    1: bottom");
  EXPECT_STREQ(chain.what(), "top");
}

}  // namespace
}  // namespace crv
