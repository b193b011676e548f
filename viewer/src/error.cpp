/*
 * Joins error texts into a chain, outermost first, and prints it: one cause is merely indented,
 * several are numbered from 0.
 */
#include "error.hpp"

#include <fmt/format.h>

namespace crv {

// Copies the cause's whole chain behind the new context, so the cause need not outlive this error.
Error::Error(std::string context, const Error& cause) : chain_{std::move(context)} {
  chain_.insert(chain_.end(), cause.chain_.begin(), cause.chain_.end());
}

namespace {

// Further lines of a cause line up under its first one.
std::string indent_continuation(const std::string& text, std::size_t indent) {
  std::string out;
  for (const char c : text) {
    out.push_back(c);
    if (c == '\n') {
      out.append(indent, ' ');
    }
  }
  return out;
}

}  // namespace

std::string format_error_chain(const Error& error) {
  const auto& chain = error.chain();
  std::string out = chain.front();
  if (chain.size() == 1) {
    return out;
  }
  out += "\n\nCaused by:";
  if (chain.size() == 2) {
    out += "\n    " + indent_continuation(chain[1], 4);
    return out;
  }
  for (std::size_t i = 1; i < chain.size(); ++i) {
    // Five columns for the number and two for ": " make the seven by which further lines are
    // indented.
    out += fmt::format("\n{:>5}: {}", i - 1, indent_continuation(chain[i], 7));
  }
  return out;
}

}  // namespace crv
