/*
 * Checks text by skipping ASCII runs in blocks, then decoding one longer sequence and returning to
 * the skipping. The first ill-formed sequence ends the check.
 */
#include "utf8.hpp"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace crv {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Graph files are mostly ASCII: skip it thirty-two, then eight bytes at a time.
    for (; i + 32 <= text.size(); i += 32) {
      const auto* at = reinterpret_cast<const __m128i*>(text.data() + i);
      // The mask collects the top bit of each byte, which is set only outside ASCII; the OR tests
      // both halves at once.
      if (_mm_movemask_epi8(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1))) != 0) {
        break;
      }
    }
    for (std::uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (word & 0x8080808080808080ULL) {
        break;
      }
    }
    if (i >= text.size()) {
      break;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      // The minimum is the smallest code point that needs this length; a lower result is an
      // overlong form.
      length = 2, code = lead & 0x1f, minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3, code = lead & 0x0f, minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end is invalid, and the loop below must not read past it.
    if (i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3f);
    }
    // C0 AF decodes to 0x2F, below 0x80, and is refused; so are surrogates and values above
    // U+10FFFF.
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace crv
