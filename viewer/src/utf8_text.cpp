#include "utf8_text.hpp"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace crv {
namespace {

// Bytes taken by the well-formed sequence at the front of text, or by its
// maximal ill-formed subpart (then *valid is false); text is not empty.
std::size_t next_sequence(std::string_view text, bool* valid) {
  const auto lead = static_cast<unsigned char>(text[0]);
  *valid = true;
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *valid = false;
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) {
      *valid = false;
      return i;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < low || byte > high) {
      *valid = false;
      return i;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// Where text has its first ill-formed sequence, or its size.
std::size_t valid_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Graph files are mostly ASCII: skip it thirty-two, then eight bytes at a time.
    for (; i + 32 <= text.size(); i += 32) {
      const auto* at = reinterpret_cast<const __m128i*>(text.data() + i);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1))) != 0) break;
    }
    for (std::uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (word & 0x8080808080808080ULL) break;
    }
    if (i >= text.size()) break;
    bool valid = true;
    const std::size_t taken = next_sequence(text.substr(i), &valid);
    if (!valid) return i;
    i += taken;
  }
  return text.size();
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return valid_prefix(text) == text.size(); }

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t valid = valid_prefix(bytes);
    text.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    bool ignored = false;
    bytes.remove_prefix(next_sequence(bytes, &ignored));
    text.append("\xEF\xBF\xBD");
  }
  return text;
}

}  // namespace crv
