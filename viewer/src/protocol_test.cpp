/*
 * Pins the exact JSON text the writers produce and what read_incoming_message makes of received
 * text. The writer tests compare whole strings, so key order, spacing and escaping all count. The
 * reader tests run from two tables, one of accepted texts with their type and one of rejected
 * texts with the full error string, position included. A last test approaches the nesting limit
 * from both sides.
 */
#include "protocol.hpp"

#include <string>

#include <gtest/gtest.h>

namespace crv {
namespace {

TEST(ProtocolWriter, MessagesHaveSortedKeysInCompactForm) {
  // The argument holds a real newline, while the raw string expects a backslash and an n: the
  // escape has to appear in the message, or the frame would not be valid JSON.
  EXPECT_EQ(new_dot_message("a.dot", "digraph G {}\n", 1700000000123),
            R"({"content":"digraph G {}\n","creation_time":1700000000123,"name":"a.dot","type":"NewDot"})");
  // A creation time of 0 is still written, and the slash in the name stays unescaped.
  EXPECT_EQ(dot_removed_message("sub/a.dot", 0), R"({"creation_time":0,"name":"sub/a.dot","type":"DotRemoved"})");
  EXPECT_EQ(snapshot_message(), R"({"type":"Snapshot"})");
  EXPECT_EQ(snapshot_message().size(), 19u);
  // The largest 64-bit unsigned value must come out digit for digit; going through a signed
  // integer or a double would change it.
  EXPECT_EQ(new_dot_message("e.dot", "", 18446744073709551615u),
            R"({"content":"","creation_time":18446744073709551615,"name":"e.dot","type":"NewDot"})");
}

TEST(ProtocolWriter, EscapesOnlyQuotesBackslashesAndControls) {
  const std::string content = "a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f é ✓";
  EXPECT_EQ(new_dot_message("x/y.dot", content, 1),
            "{\"content\":\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é ✓\","
            "\"creation_time\":1,\"name\":\"x/y.dot\",\"type\":\"NewDot\"}");
}

TEST(ProtocolWriter, TextThatIsNotUtf8IsReplacedNotThrown) {
  // The byte 0xFF cannot occur in UTF-8, so it turns into the three bytes of U+FFFD and the rest
  // of the name survives.
  EXPECT_EQ(dot_removed_message("\xff.dot", 0), "{\"creation_time\":0,\"name\":\"\xEF\xBF\xBD.dot\",\"type\":\"DotRemoved\"}");
}

struct ReadCase {
  const char* text;
  IncomingMessageType type;
};

class ProtocolReaderAccepts : public testing::TestWithParam<ReadCase> {};

TEST_P(ProtocolReaderAccepts, Reads) { EXPECT_EQ(read_incoming_message(GetParam().text).type, GetParam().type); }

INSTANTIATE_TEST_SUITE_P(
    Messages, ProtocolReaderAccepts,
    testing::Values(ReadCase{R"({"type":"Hello"})", IncomingMessageType::Hello},
                    ReadCase{R"({"type":"Snapshot"})", IncomingMessageType::Snapshot},
                    ReadCase{" \n{ \"type\" :\r\n\t\"Snapshot\" }\n ", IncomingMessageType::Snapshot},
                    ReadCase{R"({"type":"Snapshot","from":"page","n":[1,2]})", IncomingMessageType::Snapshot},
                    ReadCase{R"({"a":{"b":[true,false,null,-1.5e+3,0,"\u00e9\"\\"]},"type":"Hello","z":{}})",
                             IncomingMessageType::Hello},
                    ReadCase{R"({"type":"Hel\u006co"})", IncomingMessageType::Hello},
                    ReadCase{R"({"x":"\ud83d\ude00","type":"Hello"})", IncomingMessageType::Hello}));

struct ErrorCase {
  std::string text;
  // Being a std::string, it makes the comparison with what() go by content; two char pointers
  // would be compared by address.
  std::string error;
};

class ProtocolReaderRejects : public testing::TestWithParam<ErrorCase> {};

TEST_P(ProtocolReaderRejects, WithTheMessageAndPosition) {
  try {
    read_incoming_message(GetParam().text);
    // Reached only when nothing was thrown. An exception of another type passes the handler below
    // and fails the test as well.
    FAIL() << "accepted " << GetParam().text;
  } catch (const MessageError& error) {
    EXPECT_EQ(error.what(), GetParam().error);
  }
}

// Positions name the character where the reader stopped, counted from 1, so an empty text gives
// column 0 and a newline starts a new line at column 0. In the duplicate case the first field and
// its comma fill columns 1 to 16 and the second key 17 to 22, hence column 22: the repeat is
// reported at the key, before its value is read. The last entry shows the same, as its second
// value, 1, would be an error of its own.
INSTANTIATE_TEST_SUITE_P(
    Errors, ProtocolReaderRejects,
    testing::Values(
        ErrorCase{"{}", "missing field `type` at line 1 column 2"},
        ErrorCase{R"({"other":1})", "missing field `type` at line 1 column 11"},
        ErrorCase{R"({"type":"Hello","type":"Hello"})", "duplicate field `type` at line 1 column 22"},
        ErrorCase{R"({"type":"snapshot"})", "unknown variant `snapshot`, expected `Hello` or `Snapshot` at line 1 column 18"},
        ErrorCase{R"({"type":1})", "expected value at line 1 column 9"},
        ErrorCase{R"({"type":true})", "expected value at line 1 column 9"},
        ErrorCase{R"({"type":null})", "expected value at line 1 column 9"},
        ErrorCase{R"({"type":["Hello"]})", "expected value at line 1 column 9"},
        ErrorCase{R"("Hello")", "invalid type: string \"Hello\", expected struct IncomingMessage at line 1 column 7"},
        ErrorCase{"5", "invalid type: integer `5`, expected struct IncomingMessage at line 1 column 1"},
        ErrorCase{"-2.5", "invalid type: floating point `-2.5`, expected struct IncomingMessage at line 1 column 4"},
        ErrorCase{"true", "invalid type: boolean `true`, expected struct IncomingMessage at line 1 column 4"},
        ErrorCase{"null", "invalid type: null, expected struct IncomingMessage at line 1 column 4"},
        ErrorCase{"[]", "invalid type: sequence, expected struct IncomingMessage at line 1 column 2"},
        ErrorCase{"hello", "expected value at line 1 column 1"},
        ErrorCase{"", "EOF while parsing a value at line 1 column 0"},
        ErrorCase{"  \n ", "EOF while parsing a value at line 2 column 1"},
        ErrorCase{R"({"type":"Hello"} x)", "trailing characters at line 1 column 18"},
        ErrorCase{R"({"type":"Hello"}{})", "trailing characters at line 1 column 17"},
        ErrorCase{R"({"type":"Hello")", "EOF while parsing an object at line 1 column 15"},
        ErrorCase{R"({"type":"Hel)", "EOF while parsing a string at line 1 column 12"},
        ErrorCase{R"({"type" "Hello"})", "expected `:` at line 1 column 9"},
        ErrorCase{R"({"type":"Hello",})", "trailing comma at line 1 column 17"},
        ErrorCase{R"({"type":"Hello" "x":1})", "expected `,` or `}` at line 1 column 17"},
        ErrorCase{R"({type:"Hello"})", "key must be a string at line 1 column 2"},
        ErrorCase{R"({"x":[1 2],"type":"Hello"})", "expected `,` or `]` at line 1 column 9"},
        ErrorCase{R"({"x":tru,"type":"Hello"})", "expected ident at line 1 column 9"},
        ErrorCase{R"({"x":01,"type":"Hello"})", "invalid number at line 1 column 7"},
        ErrorCase{R"({"x":1.,"type":"Hello"})", "invalid number at line 1 column 8"},
        ErrorCase{R"({"x":"\q","type":"Hello"})", "invalid escape at line 1 column 8"},
        ErrorCase{R"({"x":"\ud800","type":"Hello"})", "lone leading surrogate in hex escape at line 1 column 12"},
        ErrorCase{"{\"x\":\"a\nb\",\"type\":\"Hello\"}",
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
        ErrorCase{"{\n\"type\":\"Hello\",\n\"type\":1}", "duplicate field `type` at line 3 column 6"}));

TEST(ProtocolReader, DeepNestingIsAnErrorNotACrash) {
  // The brackets balance and the type is valid, so depth is the one reason to reject this text.
  const std::string deep = R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"type":"Hello"})";
  try {
    read_incoming_message(deep);
    FAIL() << "accepted a nesting of 100000";
  } catch (const MessageError& error) {
    // The prefix takes 5 columns and its object is level 1. The arrays in columns 6 to 132 reach
    // level 128, so the bracket in column 133 is the first one too deep.
    EXPECT_STREQ(error.what(), "recursion limit exceeded at line 1 column 133");
  }
  // The object uses one level itself, so kMaxNesting - 1 arrays make exactly 128, the deepest text
  // still read.
  const std::string allowed =
      R"({"x":)" + std::string(kMaxNesting - 1, '[') + std::string(kMaxNesting - 1, ']') + R"(,"type":"Hello"})";
  EXPECT_EQ(read_incoming_message(allowed).type, IncomingMessageType::Hello);
}

}  // namespace
}  // namespace crv
