// crv-dots-viewer: serves the pipeline graphs of a watched folder as a web page.

#include <cstdio>
#include <cstdlib>

#include <boost/asio/io_context.hpp>

#include "args.hpp"
#include "crv_dots.hpp"
#include "error.hpp"
#include "log.hpp"
#include "page_opening.hpp"
#include "server.hpp"

namespace {

constexpr const char* kLogFilterVariable = "CRV_DOTS_LOG";

// Must run before anything is to be logged, and once only. A variable that is unset or does not
// parse gives way to the default filter, without a message.
void install_logging(bool verbose) {
  const char* directives = std::getenv(kLogFilterVariable);
  auto filter = directives ? crv::log::Filter::parse(directives) : std::nullopt;
  if (!filter) {
    filter = crv::log::Filter::parse(crv::log::default_log_filter(verbose));
  }
  try {
    crv::log::install(std::move(*filter), crv::log::color_from_environment());
  } catch (const std::logic_error& failure) {
    throw crv::FatalError(std::string("Unable to install global subscriber: ") + failure.what());
  }
}

// Logging needs the parsed verbose flag, and it is read before the arguments are moved into
// CrvDots. What create() and the server log then finds the logger installed.
void async_main(int argc, char** argv, boost::asio::io_context& system) {
  auto args = crv::parse_args(argc, argv);
  install_logging(args.verbose);
  auto dots = crv::CrvDots::create(std::move(args));
  crv::run_server(dots, system);
}

}  // namespace

// Each failure caught here ends in exit status 1 with its text on standard error. The handler for
// std::exception comes last, as it would also catch the CopyError meant for an earlier one.
int main(int argc, char** argv) {
  boost::asio::io_context system{1};
  try {
    async_main(argc, argv, system);
  } catch (const crv::Error& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s\n", crv::format_error_chain(failure).c_str());
    return 1;
  } catch (const crv::CopyError& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  } catch (const crv::FatalError& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  } catch (const std::exception& failure) {
    // Threads that cannot start and the like.
    std::fprintf(stderr, "Fatal error: %s\n", failure.what());
    return 1;
  }
  return 0;
}
