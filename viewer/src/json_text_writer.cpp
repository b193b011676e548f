#include "json_text_writer.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "utf8_text.hpp"

namespace crv {
namespace {

constexpr std::size_t kMaxEscapedWidth = 6;                // \u001f
constexpr std::size_t kStoreSlack = 16;                     // bytes are stored sixteen or eight at a time
constexpr std::size_t kThreadBufferSize = 4 * 1024 * 1024;  // kept for the thread's next text

// What each byte becomes inside a string, padded to eight bytes, and its
// width: writing the eight and moving by the width needs no branch, and
// escapes come every few bytes in graph text.
struct Escape {
  std::array<char, 8> bytes{};
  unsigned char width = 1;
};

constexpr std::array<Escape, 256> kEscapes = [] {
  constexpr char kHex[] = "0123456789abcdef";
  std::array<Escape, 256> table{};
  for (int c = 0; c < 256; ++c) {
    auto& escape = table[static_cast<std::size_t>(c)];
    const auto set = [&escape](std::string_view text) {
      std::copy(text.begin(), text.end(), escape.bytes.begin());
      escape.width = static_cast<unsigned char>(text.size());
    };
    switch (c) {
      case '"': set("\\\""); break;
      case '\\': set("\\\\"); break;
      case '\b': set("\\b"); break;
      case '\t': set("\\t"); break;
      case '\n': set("\\n"); break;
      case '\f': set("\\f"); break;
      case '\r': set("\\r"); break;
      default:
        if (c < 0x20) {
          const char text[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          set(std::string_view(text, sizeof text));
        } else {
          escape.bytes[0] = static_cast<char>(c);
        }
    }
  }
  return table;
}();

char* write_escaped_byte(char* to, char c) {
  const Escape& escape = kEscapes[static_cast<unsigned char>(c)];
  std::memcpy(to, escape.bytes.data(), escape.bytes.size());
  return to + escape.width;
}

// Copies the clean bytes [from, until), at most sixteen, with one store
// where sixteen bytes can be read; the output has room for the overshoot.
char* write_clean(char* to, const char* from, const char* until, const char* end) {
  if (end - from >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  } else {
    std::memcpy(to, from, static_cast<std::size_t>(until - from));
  }
  return to + (until - from);
}

// Sixteen bytes are scanned at once and every byte that needs an escape in
// them is handled from the one mask: graph text has an escape every few
// bytes, and scanning again behind each one would cost a load and a compare
// per escape.
char* write_escaped(char* to, std::string_view text) {
  const char* from = text.data();
  const char* const end = from + text.size();
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1F);
  while (end - from >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(chunk, below_space), chunk);
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, special)));
    if (hits == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
      to += 16;
      from += 16;
      continue;
    }
    const char* const chunk_start = from;
    do {
      const char* const hit = chunk_start + __builtin_ctz(hits);
      to = write_escaped_byte(write_clean(to, from, hit, end), *hit);
      from = hit + 1;
      hits &= hits - 1;
    } while (hits != 0);
    to = write_clean(to, from, chunk_start + 16, end);
    from = chunk_start + 16;
  }
  for (; from != end; ++from) to = write_escaped_byte(to, *from);
  return to;
}

}  // namespace

std::size_t JsonTextWriter::room(std::size_t raw_size, std::size_t string_size) {
  // A replaced byte takes three bytes, an escaped one up to six.
  return raw_size + kMaxEscapedWidth * string_size + kStoreSlack;
}

JsonTextWriter::JsonTextWriter(std::size_t raw_size, std::size_t string_size) {
  const std::size_t size = room(raw_size, string_size);
  thread_local std::unique_ptr<char[]> buffer(new char[kThreadBufferSize]);
  if (size <= kThreadBufferSize) {
    start_ = buffer.get();
  } else {
    own_.reset(new char[size]);
    start_ = own_.get();
  }
  end_ = start_;
}

JsonTextWriter& JsonTextWriter::raw(std::string_view text) {
  end_ = std::copy(text.begin(), text.end(), end_);
  return *this;
}

JsonTextWriter& JsonTextWriter::string(std::string_view text) {
  *end_++ = '"';
  end_ = is_valid_utf8(text) ? write_escaped(end_, text) : write_escaped(end_, utf8_lossy(text));
  *end_++ = '"';
  return *this;
}

JsonTextWriter& JsonTextWriter::number(std::uint64_t value) {
  end_ = std::to_chars(end_, end_ + 20, value).ptr;
  return *this;
}

}  // namespace crv
