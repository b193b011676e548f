/*
 * Runs is_valid_utf8 and utf8_lossy over one table of byte strings, so that both are held to the
 * same view of what is ill-formed. Valid entries must come back unchanged from the replacement.
 */
#include "utf8_text.hpp"

#include <gtest/gtest.h>

namespace crv {
namespace {

struct Utf8Case {
  const char* what;
  std::string bytes;
  bool valid;
  std::string lossy;
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ValidatesAndReplaces) {
  const auto& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.what;
  EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.what;
}

const std::string kReplacement = "\xEF\xBF\xBD";

// The number of replacements follows the maximal subparts. After E0 the next byte must be at least
// A0, so in E0 80 AF all three bytes are replaced singly, while the cut-off E2 82 is a correct
// beginning and gives one. The long entries test the block skipping: 40 letters are one block of
// 32 and one of 8, which puts FF right behind them, and 33 letters leave one to be read singly
// before C3 A9.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    testing::Values(
        Utf8Case{"empty", "", true, ""},
        Utf8Case{"ascii longer than a word", "digraph G { a -> b }\n", true, "digraph G { a -> b }\n"},
        Utf8Case{"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
                 "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Utf8Case{"ill-formed byte behind long ascii", std::string(40, 'a') + "\xFF" + std::string(40, 'b'), false,
                 std::string(40, 'a') + kReplacement + std::string(40, 'b')},
        Utf8Case{"characters behind long ascii", std::string(33, 'a') + "\xC3\xA9" + std::string(31, 'b'), true,
                 std::string(33, 'a') + "\xC3\xA9" + std::string(31, 'b')},
        Utf8Case{"largest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        Utf8Case{"lone continuation byte", "a\x80z", false, "a" + kReplacement + "z"},
        Utf8Case{"overlong slash", "\xC0\xAF", false, kReplacement + kReplacement},
        Utf8Case{"overlong three bytes", "\xE0\x80\xAF", false, kReplacement + kReplacement + kReplacement},
        Utf8Case{"surrogate", "\xED\xA0\x80", false, kReplacement + kReplacement + kReplacement},
        Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", false,
                 kReplacement + kReplacement + kReplacement + kReplacement},
        Utf8Case{"truncated at the end", "ok\xE2\x82", false, "ok" + kReplacement},
        Utf8Case{"truncated before ascii", "\xF0\x9F\x98z", false, kReplacement + "z"},
        Utf8Case{"latin-1 after eight ascii bytes", "abcdefgh\xE9", false, "abcdefgh" + kReplacement}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique: "latin-1 after" becomes "latin_1_after".
      std::string name = info.param.what;
      for (auto& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace crv
