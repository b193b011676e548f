#pragma once

#include <string>
#include <string_view>

namespace crv {

bool is_valid_utf8(std::string_view text);

// Text with every maximal ill-formed subsequence replaced by one U+FFFD, the
// replacement practice recommended by Unicode (and used by most decoders).
std::string utf8_lossy(std::string_view bytes);

}  // namespace crv
