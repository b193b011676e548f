#include "json_text_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace crv {
namespace {

std::string json_string(std::string_view text) {
  return JsonTextWriter(2, text.size()).string(text).text();
}

// A general JSON library as the reference for the escapes.
std::string reference_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonTextWriterTest, EscapesLikeAGeneralJsonLibrary) {
  std::string every_byte;
  for (int c = 1; c < 0x80; ++c) every_byte += static_cast<char>(c);
  const std::string cases[] = {
      "",
      "digraph G {}\n",
      "\"quoted\" \\back\\slash/ \b\f\n\r\t \x01\x1f\x7f",
      every_byte,
      "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80",
      // Escapes and multi-byte characters at every offset of a sixteen-byte stretch.
      [] {
        std::string text;
        for (int i = 0; i < 40; ++i) text += std::string(static_cast<std::size_t>(i % 17), 'a') + "\"\xC3\xA9\x1f\\";
        return text;
      }(),
      std::string("nul\0inside", 10),
      std::string(800'000, '\x01'),  // escaped, beyond the thread's buffer
  };
  for (const auto& text : cases) {
    EXPECT_EQ(json_string(text), reference_string(text)) << text.substr(0, 40);
  }
}

TEST(JsonTextWriterTest, EscapesRunsOfEveryLengthAndDensity) {
  // Escapes at every place of a sixteen-byte chunk, several per chunk, and
  // next to the end of the text, where fewer than sixteen bytes are left.
  const std::string_view pieces[] = {"a", "b", "\"", "\\", "\n", "\t", "\x01", "\xC3\xA9"};
  unsigned seed = 1;
  for (std::size_t length = 0; length < 80; ++length) {
    for (int round = 0; round < 20; ++round) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += pieces[(seed >> 16) % (round % 2 == 0 ? 2 : std::size(pieces))];
      }
      EXPECT_EQ(json_string(text), reference_string(text)) << text;
    }
  }
}

TEST(JsonTextWriterTest, ReplacesIllFormedUtf8AndWritesWholeTexts) {
  EXPECT_EQ(json_string("a\xff" "b"), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(JsonTextWriter(36, 1).raw("{\"n\":").number(18446744073709551615u).raw(",\"s\":").string("\n").raw("}")
                .text(),
            "{\"n\":18446744073709551615,\"s\":\"\\n\"}");
}

}  // namespace
}  // namespace crv
