#pragma once
// The command line of crv-dots-viewer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

namespace crv {

struct Args {
  std::string address = "127.0.0.1";  // -a 0.0.0.0 shares the graphs with the network
  std::uint16_t port = 3000;
  std::optional<std::filesystem::path> dotdir;
  std::optional<std::filesystem::path> dot_file;
  bool open = false;
  bool verbose = false;
};

// What the parser answers instead of Args: help, version or a usage error,
// with the text for each stream and the exit status.
struct ParseExit {
  int status;
  std::string out;
  std::string err;
};

std::variant<Args, ParseExit> parse_command_line(int argc, const char* const* argv);

// Parses the process's command line; help, version and usage errors end the
// process here (status 0, 0 and 2).
Args parse_args(int argc, const char* const* argv);

}  // namespace crv

template <>
struct fmt::formatter<crv::Args> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const crv::Args& args, fmt::format_context& ctx) const;
};
