/*
 * Turns the command line into either an Args or a ParseExit that carries the text and status to
 * end with. parse_command_line has no side effects on the process, which lets tests call it
 * directly; parse_args wraps it, prints the text and exits. The port travels as text until it has
 * passed parse_port, and the two paths stay unset unless they were given. The formatter at the end
 * prints an Args on one line, with quoted strings and Some(...) or None for the paths.
 */
#include "args.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "log.hpp"

namespace crv {

namespace {

constexpr const char* kName = "crv-dots-viewer";
constexpr const char* kVersion = "0.1.0";
constexpr const char* kAbout =
    "Simple web server that watches a directory for Corvane `*.dot` files in a local path and serves them as a "
    "web page allowing you to browse them easily";

// CLI11 reads integers in any base ("0x10", "010"); the port is decimal only.
std::optional<std::uint16_t> parse_port(const std::string& text) {
  std::uint16_t port = 0;
  const auto* end = text.data() + text.size();
  const auto [rest, failure] = std::from_chars(text.data(), end, port);
  // The whole text must be digits that fit 16 bits: "70000" overflows, "0x10" stops at the x with
  // text left over, and "-1" fails because an unsigned from_chars takes no sign. "03000" gives
  // 3000.
  if (text.empty() || failure != std::errc() || rest != end) {
    return std::nullopt;
  }
  return port;
}

}  // namespace

std::variant<Args, ParseExit> parse_command_line(int argc, const char* const* argv) {
  CLI::App app(kAbout, kName);
  app.set_help_flag("-h,--help", "Print help");
  app.set_version_flag("-V,--version", fmt::format("{} {}", kName, kVersion), "Print version");

  Args args;
  // Kept as a string so that CLI11 does not convert it; the validator below judges the typed text.
  std::string port = std::to_string(args.port);
  std::string dotdir;
  std::string dot_file;
  app.add_option("-a,--address", args.address, "Server address")->type_name("ADDRESS")->default_str(args.address);
  app.add_option("-p,--port", port, "Server port")
      ->type_name("PORT")
      ->default_str(port)
      ->check(CLI::Validator(
          [](std::string& value) {
            return parse_port(value) ? std::string()
                                     : fmt::format("{} is not an integer from 0 to 65535", value);
          },
          ""));
  auto* dotdir_option =
      app.add_option("-d,--dotdir", dotdir, "Folder to monitor for new .dot files")->type_name("DOTDIR");
  // A positional's name is its value name already; a type name would print it twice.
  auto* dot_file_option =
      app.add_option("DOT_FILE", dot_file, "local .dot file to open, can be used to view  a specific `.dot` file")
          ->type_name("");
  app.add_flag("-o,--open", args.open, "Opens the served page in the default web browser");
  app.add_flag("-v,--verbose", args.verbose);

  try {
    // CLI11 reports help and version by exceptions that derive from ParseError, so their handlers
    // must stand before the general one or they would end as usage errors with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return ParseExit{0, app.help(), {}};
  } catch (const CLI::CallForAllHelp&) {
    return ParseExit{0, app.help(), {}};
  } catch (const CLI::CallForVersion& version) {
    return ParseExit{0, fmt::format("{}\n", version.what()), {}};
  } catch (const CLI::ParseError& failure) {
    return ParseExit{2, {}, fmt::format("error: {}\n\n{}\nFor more information, try '--help'.\n", failure.what(),
                                        CLI::Formatter().make_usage(&app, kName))};
  }

  // The text is either the default "3000" or one the validator accepted, so parse_port returns a
  // value here.
  args.port = *parse_port(port);
  // Tests whether the option was present, so that an absent one stays nullopt.
  if (dotdir_option->count() > 0) {
    args.dotdir = dotdir;
  }
  if (dot_file_option->count() > 0) {
    args.dot_file = dot_file;
  }
  return args;
}

Args parse_args(int argc, const char* const* argv) {
  auto parsed = parse_command_line(argc, argv);
  if (auto* args = std::get_if<Args>(&parsed)) {
    return std::move(*args);
  }
  const auto& exit = std::get<ParseExit>(parsed);
  // One of the two texts is empty: help and version fill out, usage errors fill err.
  std::fputs(exit.out.c_str(), stdout);
  std::fputs(exit.err.c_str(), stderr);
  std::fflush(stdout);
  std::exit(exit.status);
}

}  // namespace crv

namespace {

std::string optional_path(const std::optional<std::filesystem::path>& path) {
  return path ? fmt::format("Some({})", crv::log::quoted(*path)) : "None";
}

}  // namespace

fmt::format_context::iterator fmt::formatter<crv::Args>::format(const crv::Args& args,
                                                                 fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(),
                        "Args {{ address: {}, port: {}, dotdir: {}, dot_file: {}, open: {}, verbose: {} }}",
                        crv::log::quoted(args.address), args.port, optional_path(args.dotdir),
                        optional_path(args.dot_file), args.open, args.verbose);
}
