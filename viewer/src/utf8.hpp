/*
 * Declares a UTF-8 check of a whole text; empty text passes.
 */
#pragma once

#include <string_view>

namespace crv {

bool is_valid_utf8(std::string_view text);

}  // namespace crv
