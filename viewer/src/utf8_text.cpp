#include "utf8_text.hpp"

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

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    bool valid = true;
    const std::size_t taken = next_sequence(bytes, &valid);
    if (valid) {
      text.append(bytes.substr(0, taken));
    } else {
      text.append("\xEF\xBF\xBD");
    }
    bytes.remove_prefix(taken);
  }
  return text;
}

}  // namespace crv
