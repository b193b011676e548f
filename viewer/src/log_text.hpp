#pragma once

#include <string>
#include <string_view>

namespace crv {

// Text with its control characters escaped (\n, \t, \r, \u{1b}, ...), so that
// text from outside never breaks a log event over several lines.
std::string escape_controls(std::string_view text);

// Appends text with its control characters escaped as above and, when
// quoting, its quotation marks and backslashes too, so that the quoted form
// can be read back unambiguously.
void append_escaped(std::string& out, std::string_view text, bool quoting);

}  // namespace crv
