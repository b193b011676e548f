#pragma once

#include <string>
#include <string_view>

#include "utf8.hpp"

namespace crv {

// Text with every maximal ill-formed subsequence replaced by one U+FFFD, the
// replacement practice recommended by Unicode (and used by most decoders).
std::string utf8_lossy(std::string_view bytes);

}  // namespace crv
