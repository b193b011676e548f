/*
 * Builds the JSON messages sent out and reads the type of those that come in. Outgoing text is
 * written piece by piece through JsonTextWriter, either into a string or straight into a frame.
 * Incoming text goes through Reader, a recursive descent parser that moves one position forward
 * over the text, checks the syntax of the whole message and keeps nothing but the type. The first
 * error throws MessageError with line and column, which ends the reading.
 */
#include "protocol.hpp"

#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "json_text_writer.hpp"
#include "log.hpp"

namespace crv {
namespace {

// Room for the keys, the punctuation and a number of twenty digits.
constexpr std::size_t kMessageFrame = 128;

}  // namespace

namespace {

// Shared by the string and the frame form, so both carry the same bytes.
JsonTextWriter& write_new_dot(JsonTextWriter& writer, std::string_view name, std::string_view content,
                              std::uint64_t creation_time) {
  return writer.raw("{\"content\":")
      .string(content)
      .raw(",\"creation_time\":")
      .number(creation_time)
      .raw(",\"name\":")
      .string(name)
      .raw(",\"type\":\"NewDot\"}");
}

}  // namespace

std::string new_dot_message(std::string_view name, std::string_view content, std::uint64_t creation_time) {
  JsonTextWriter writer(kMessageFrame, content.size() + name.size());
  return write_new_dot(writer, name, content, creation_time).text();
}

// Writes directly into the frame's memory instead of building a string first. The room is computed
// from the same sizes as in new_dot_message, and the callback returns the length actually written.
Frame new_dot_frame(std::string_view name, std::string_view content, std::uint64_t creation_time,
                    FrameArena& frames) {
  return frames.write(JsonTextWriter::room(kMessageFrame, content.size() + name.size()), [&](char* at) {
    JsonTextWriter writer(at);
    return write_new_dot(writer, name, content, creation_time).view().size();
  });
}

std::string dot_removed_message(std::string_view name, std::uint64_t creation_time) {
  return JsonTextWriter(kMessageFrame, name.size())
      .raw("{\"creation_time\":")
      .number(creation_time)
      .raw(",\"name\":")
      .string(name)
      .raw(",\"type\":\"DotRemoved\"}")
      .text();
}

std::string snapshot_message() { return "{\"type\":\"Snapshot\"}"; }

namespace {

// A JSON reader that knows only what IncomingMessage needs and reports what
// it stopped on with its position.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  IncomingMessage read() {
    skip_blanks();
    if (at_end()) {
      fail_after("EOF while parsing a value");
    }
    if (peek() != '{') {
      // describe_value() consumes the value before the position is taken, so the error points
      // behind it: a lone 7 is reported at column 1. A syntax error inside the value is thrown
      // first and takes its place.
      fail_after(fmt::format("invalid type: {}, expected struct IncomingMessage", describe_value()));
    }
    const auto message = read_object();
    skip_blanks();
    if (!at_end()) {
      fail_at("trailing characters");
    }
    return message;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++pos_;
    }
  }

  // The line and column of the character at `index`, counted from 1; at the
  // end of the text the column is that of the last character read.
  [[noreturn]] void fail(std::string_view message, std::size_t index, bool after) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    const auto column = index - line_start + (after ? 0 : 1);
    throw MessageError(fmt::format("{} at line {} column {}", message, line, column));
  }
  [[noreturn]] void fail_at(std::string_view message) const { fail(message, pos_, false); }
  [[noreturn]] void fail_after(std::string_view message) const { fail(message, pos_, true); }
  [[noreturn]] void fail_eof(std::string_view what) const {
    fail(fmt::format("EOF while parsing {}", what), text_.size(), true);
  }

  // Bounds the recursion between skip_value() and skip_container(), so deeply nested input gives
  // an error instead of using up the stack. The depth is lowered only on success, since a failure
  // ends the reader.
  void enter() {
    if (++depth_ > kMaxNesting) {
      fail_at("recursion limit exceeded");
    }
  }

  // Expects to stand on the opening brace. Members other than `type` are checked for syntax and
  // dropped, and they may repeat; a second `type` is refused as soon as its key is read.
  IncomingMessage read_object() {
    enter();
    ++pos_;  // {
    std::optional<IncomingMessageType> type;
    skip_blanks();
    if (!at_end() && peek() == '}') {
      ++pos_;
    } else {
      while (true) {
        if (at_end()) {
          fail_eof("an object");
        }
        if (peek() != '"') {
          fail_at("key must be a string");
        }
        const auto key = read_string();
        const bool is_type = key == "type";
        if (is_type && type) {
          fail_after("duplicate field `type`");
        }
        expect_colon();
        if (is_type) {
          type = read_type();
        } else {
          skip_value();
        }
        if (!next_member('}', "an object", "expected `,` or `}`")) {
          break;
        }
      }
    }
    --depth_;
    // Looked at only after the closing brace, so a syntax error anywhere in the object is reported
    // before a missing type.
    if (!type) {
      fail_after("missing field `type`");
    }
    return {*type};
  }

  void expect_colon() {
    skip_blanks();
    if (at_end()) {
      fail_eof("an object");
    }
    if (peek() != ':') {
      fail_at("expected `:`");
    }
    ++pos_;
    skip_blanks();
  }

  // After a member or element: true when a further one follows.
  bool next_member(char close, std::string_view what, std::string_view expected) {
    skip_blanks();
    if (at_end()) {
      fail_eof(what);
    }
    if (peek() == close) {
      ++pos_;
      return false;
    }
    if (peek() != ',') {
      fail_at(expected);
    }
    ++pos_;
    skip_blanks();
    if (!at_end() && peek() == close) {
      fail_at("trailing comma");
    }
    return true;
  }

  // The name is compared after its escapes are decoded, and case matters.
  IncomingMessageType read_type() {
    if (at_end()) {
      fail_eof("a value");
    }
    if (peek() != '"') {
      fail_at("expected value");
    }
    const auto name = read_string();
    if (name == "Hello") {
      return IncomingMessageType::Hello;
    }
    if (name == "Snapshot") {
      return IncomingMessageType::Snapshot;
    }
    fail_after(fmt::format("unknown variant `{}`, expected `Hello` or `Snapshot`", name));
  }

  // Expects blanks to be skipped already. The first character alone decides which kind of value is
  // read.
  void skip_value() {
    if (at_end()) {
      fail_eof("a value");
    }
    switch (peek()) {
      case '"': read_string(); return;
      case '{': skip_container('}', "an object", "expected `,` or `}`", true); return;
      case '[': skip_container(']', "a list", "expected `,` or `]`", false); return;
      case 't': read_literal("true"); return;
      case 'f': read_literal("false"); return;
      case 'n': read_literal("null"); return;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          read_number();
          return;
        }
        fail_at("expected value");
    }
  }

  // Handles objects and lists alike; `keyed` adds the key and colon before each value. The empty
  // container is settled first, because the loop demands at least one element.
  void skip_container(char close, std::string_view what, std::string_view expected, bool keyed) {
    enter();
    ++pos_;
    skip_blanks();
    if (!at_end() && peek() == close) {
      ++pos_;
    } else {
      do {
        if (at_end()) {
          fail_eof(what);
        }
        if (keyed) {
          if (peek() != '"') {
            fail_at("key must be a string");
          }
          read_string();
          expect_colon();
        }
        skip_value();
      } while (next_member(close, what, expected));
    }
    --depth_;
  }

  // Stops at the first character that differs. What follows the word is left to the caller: in a
  // list, the x of truex fails as a missing comma or bracket.
  void read_literal(std::string_view word) {
    for (const char c : word) {
      if (at_end()) {
        fail_eof("a value");
      }
      if (peek() != c) {
        fail_at("expected ident");
      }
      ++pos_;
    }
  }

  // Returns whether the number is an integer.
  bool read_number() {
    const auto digits = [this] {
      const auto start = pos_;
      while (!at_end() && peek() >= '0' && peek() <= '9') {
        ++pos_;
      }
      return pos_ - start;
    };
    const auto require_digits = [&] {
      if (at_end()) {
        fail_eof("a value");
      }
      if (digits() == 0) {
        fail_at("invalid number");
      }
    };
    if (peek() == '-') {
      ++pos_;
    }
    if (!at_end() && peek() == '0') {
      ++pos_;
      if (!at_end() && peek() >= '0' && peek() <= '9') {
        fail_at("invalid number");
      }
    } else {
      require_digits();
    }
    bool integer = true;
    if (!at_end() && peek() == '.') {
      ++pos_;
      integer = false;
      require_digits();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      integer = false;
      if (!at_end() && (peek() == '+' || peek() == '-')) {
        ++pos_;
      }
      require_digits();
    }
    return integer;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four digits of either case, the highest first: 00e9 gives 0xe9.
  char32_t read_hex4() {
    char32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) {
        fail_eof("a string");
      }
      const int digit = hex_digit(peek());
      if (digit < 0) {
        fail_at("invalid escape");
      }
      code = code * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    return code;
  }

  // Puts six bits into each following byte and the rest into the first: 0xe9 splits into 3 and
  // 0x29 and becomes c3 a9. Surrogates do not reach this method, as read_unicode_escape() joins or
  // refuses them.
  static void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
  }

  // Characters beyond 0xffff come as two escapes, a leading and a trailing surrogate; one without
  // the other is an error.
  char32_t read_unicode_escape() {
    char32_t code = read_hex4();
    if (code >= 0xdc00 && code <= 0xdfff) {
      fail_after("lone trailing surrogate in hex escape");
    }
    if (code >= 0xd800 && code <= 0xdbff) {
      // Near the end of the text the piece is shorter than two characters and simply does not
      // match.
      if (text_.substr(pos_, 2) != "\\u") {
        fail_after("lone leading surrogate in hex escape");
      }
      pos_ += 2;
      const char32_t low = read_hex4();
      if (low < 0xdc00 || low > 0xdfff) {
        fail_after("lone leading surrogate in hex escape");
      }
      // Each surrogate carries ten bits: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 =
      // 0x1f600.
      code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    return code;
  }

  // Expects to stand on the opening quote and ends behind the closing one, returning the decoded
  // text. Bytes from 0x80 up are copied without a UTF-8 check.
  std::string read_string() {
    ++pos_;  // "
    std::string out;
    while (true) {
      if (at_end()) {
        fail_eof("a string");
      }
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        fail_at("control character (\\u0000-\\u001F) found while parsing a string");
      }
      ++pos_;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_end()) {
        fail_eof("a string");
      }
      const char escape = peek();
      ++pos_;
      switch (escape) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': append_utf8(out, read_unicode_escape()); break;
        // Steps back first, so that the error names the column of the unknown escape character.
        default: --pos_; fail_at("invalid escape");
      }
    }
  }

  // Reads the value at the top level and names what it is.
  std::string describe_value() {
    const auto start = pos_;
    switch (peek()) {
      case '"': return fmt::format("string {}", log::quoted(read_string()));
      case '[': skip_value(); return "sequence";
      case 't': read_literal("true"); return "boolean `true`";
      case 'f': read_literal("false"); return "boolean `false`";
      case 'n': read_literal("null"); return "null";
      default: break;
    }
    if (peek() != '-' && !(peek() >= '0' && peek() <= '9')) {
      fail_at("expected value");
    }
    const bool integer = read_number();
    // strtod needs a terminated string, which a view into the text does not give.
    const std::string number(text_.substr(start, pos_ - start));
    if (integer) {
      // Integers are repeated as written, so a long one loses no digits; other numbers go through
      // double, and 1.50 prints as 1.5.
      return fmt::format("integer `{}`", number);
    }
    return fmt::format("floating point `{}`", std::strtod(number.c_str(), nullptr));
  }

  // Only a view: the text must outlive the Reader, which read_incoming_message() ensures by using
  // it within one expression.
  std::string_view text_;
  // Index of the next unread character, at most the length of the text.
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

IncomingMessage read_incoming_message(std::string_view text) { return Reader(text).read(); }

}  // namespace crv
