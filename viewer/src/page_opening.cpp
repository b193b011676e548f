/*
 * Opens the web page, after copying a given .dot file into the dot folder so that the address can
 * name it. open_dot_file_or_page() does this at once on the calling thread;
 * schedule_delayed_open() has a timer run the same function on one background thread. That thread
 * and its io_context are created by the first delayed call.
 */
#include "page_opening.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>

#include "browser.hpp"
#include "crv_dots.hpp"
#include "error.hpp"
#include "log.hpp"
#include "utf8_text.hpp"

namespace crv {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

constexpr auto kOpenDelay = std::chrono::seconds(1);

// One worker thread with timers, built on first use and kept until the
// process ends (never destroyed, so an exit finds nothing to join).
class BackgroundRuntime {
 public:
  static BackgroundRuntime& get() {
    static auto* runtime = new BackgroundRuntime();
    return *runtime;
  }

  asio::io_context& context() { return context_; }

 private:
  // The guard keeps run() from returning while no timer is pending. context_ is declared before
  // work_ because the guard is made from it, and the thread starts once both exist.
  BackgroundRuntime() : work_(asio::make_work_guard(context_)) {
    std::thread([this] { context_.run(); }).detach();
  }

  asio::io_context context_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
};

// Returns the bare file name, which the caller puts into the page address. A path ending in a
// slash or in ".." has no usable name and is refused before anything is copied.
std::string copy_into_dot_dir(const CrvDots& dots, const fs::path& dot_file) {
  const auto name = dot_file.filename();
  if (name.empty() || name == "." || name == "..") {
    throw Error(fmt::format("{} names no file", log::quoted(dot_file)));
  }
  if (!is_valid_utf8(name.native())) {
    throw Error(fmt::format("The file name of {} is not valid UTF-8", log::quoted(dot_file)));
  }
  const auto destination = (dots.args.dotdir ? *dots.args.dotdir : default_dot_dir()) / name;
  log::info("Copying {} to {}", log::quoted(dot_file), log::quoted(destination));

  std::error_code failure;
  // Copying a file onto itself would truncate it.
  if (!fs::equivalent(dot_file, destination, failure)) {
    fs::copy_file(dot_file, destination, fs::copy_options::overwrite_existing, failure);
    if (failure) {
      throw CopyError(fmt::format("Failed to copy .dot file: {} (os error {})", failure.message(), failure.value()));
    }
  }
  return name.native();
}

void delayed_open_task(std::shared_ptr<CrvDots> dots) {
  // The handler holds the timer too, since destroying it would cancel the wait.
  auto timer = std::make_shared<asio::steady_timer>(BackgroundRuntime::get().context(), kOpenDelay);
  timer->async_wait([timer, dots = std::move(dots)](const boost::system::error_code&) mutable {
    try {
      // A false answer, meaning that there was nothing to open, starts another wait of one second;
      // an exception ends the task.
      if (!open_dot_file_or_page(*dots)) {
        delayed_open_task(std::move(dots));
      }
    } catch (const CopyError& failure) {
      std::fprintf(stderr, "%s\n", failure.what());
    } catch (const Error& failure) {
      log::error("Error opening dot file: {}", failure.what());
    }
  });
}

}  // namespace

// Works on bytes with plain ASCII ranges, so the locale has no influence: a blank becomes %20 and
// é, two bytes in UTF-8, becomes %C3%A9.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alphanumeric || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      fmt::format_to(std::back_inserter(out), "%{:02X}", byte);
    }
  }
  return out;
}

bool open_dot_file_or_page(const CrvDots& dots) {
  if (!dots.args.dot_file && !dots.args.open) {
    return false;
  }
  std::string url = dots.http_address;
  if (dots.args.dot_file) {
    // The copy happens while the address is built, so a failed copy throws before any page is
    // opened.
    url = fmt::format("{}?pipeline={}", dots.http_address, percent_encode(copy_into_dot_dir(dots, *dots.args.dot_file)));
  }
  log::info("Openning {}", url);
  open_url(url);
  return true;
}

void schedule_delayed_open(std::shared_ptr<CrvDots> dots) { delayed_open_task(std::move(dots)); }

}  // namespace crv
