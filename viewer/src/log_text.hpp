#pragma once

#include <string>
#include <string_view>

namespace crv {

// Text with its control characters escaped (\n, \t, \r, \u{1b}, ...), so that
// text from outside never breaks a log event over several lines.
std::string escape_controls(std::string_view text);

}  // namespace crv
