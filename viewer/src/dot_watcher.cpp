/*
 * Turns notifications about the dot folder into messages for the connected pages. `watch_dot_dir`
 * starts a `FolderWatcher` whose callback passes each result to `on_watch_event`, which logs
 * errors and the coming and going of the root, and hands file events to `announce` or `withdraw`.
 * Both name a file by its path below the dot folder and skip paths that have no such name. The
 * callback runs on the watcher's threads, so the client list and the stored watcher are reached
 * under their mutexes.
 */
#include "dot_watcher.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <system_error>

#include "client_registry.hpp"
#include "crv_dots.hpp"
#include "dot_files.hpp"
#include "error.hpp"
#include "log.hpp"
#include "log_text.hpp"
#include "protocol.hpp"

namespace crv {
namespace fs = std::filesystem;

namespace {

std::string quoted_list(const std::vector<fs::path>& paths) {
  std::string text = "[";
  for (const auto& path : paths) {
    // The opening bracket counts as one character, so a longer text already holds a path.
    if (text.size() > 1) text += ", ";
    text += log::quoted(path);
  }
  return text + "]";
}

// The dot name to announce for path; nothing for a path that is not a dot
// file, or that lies outside the dot folder (which is logged).
std::optional<std::string> name_to_send(CrvDots& dots, const fs::path& path) {
  // Tested before the folder, so that other files are dropped without a log line.
  if (!is_dot_file(path)) return std::nullopt;
  auto name = dot_name(dots, path);
  if (!name) log::error("Not under the dot folder, not sent: {}", log::quoted(path));
  return name;
}

// Both halves of a rename come here, as the caller does not look at the rename mode. Under the old
// name there is normally nothing left to read, so that half ends in the log and only the new name
// yields a message. A failed read skips its own path and the loop goes on.
void announce(CrvDots& dots, const WatchEvent& event) {
  for (const auto& path : event.paths) {
    log::debug("File created: {}", log::quoted(path));
    const auto name = name_to_send(dots, path);
    if (!name) continue;
    log::debug("Sending {}", escape_controls(*name));
    auto content = read_utf8_file(path);
    if (const auto* failure = std::get_if<ReadError>(&content)) {
      log::error("Could not read file {}: {}", log::quoted(path), failure->describe());
      continue;
    }
    send_to_clients(dots, new_dot_message(*name, std::get<std::string>(content), creation_time_ms(path)),
                    ClientType::Viewer);
  }
}

void withdraw(CrvDots& dots, const WatchEvent& event) {
  log::debug("File removed: {}", quoted_list(event.paths));
  for (const auto& path : event.paths) {
    log::debug("File removed: {}", log::quoted(path));
    const auto name = name_to_send(dots, path);
    if (!name) continue;
    // Held until the last client has its message, so the list cannot change during the loop; it is
    // taken anew for each path.
    const std::lock_guard lock(dots.viewer_clients->mutex);
    const std::string message = dot_removed_message(*name, creation_time_ms(path));
    for (const auto& client : dots.viewer_clients->clients) {
      log::debug("Sending {} to client: {}", message, client.debug_text());
      client.post(message);
    }
  }
}

// Tests hold the handling of notifications while the file named here exists,
// to make more changes than the kernel's queue holds.
std::function<bool()> test_hold() {
  // Unset or empty gives an empty function, which the watcher takes as no hold at all.
  const char* file = std::getenv("CRV_DOTS_TEST_HOLD_EVENTS");
  if (file == nullptr || *file == '\0') return {};
  return [path = fs::path(file)] {
    std::error_code ignored;
    // The overload with an error code does not throw; a path that cannot be checked counts as
    // absent and lets the handling go on.
    return fs::exists(path, ignored);
  };
}

}  // namespace

void watch_dot_dir(const std::shared_ptr<CrvDots>& dots) {
  std::shared_ptr<FolderWatcher> watcher;
  try {
    // The callback's reference keeps the state alive as long as the watcher.
    watcher = std::make_shared<FolderWatcher>([dots](const WatchResult& result) { on_watch_event(*dots, result); },
                                              test_hold());
  } catch (const std::system_error& failure) {
    throw FatalError(fmt::format("Could not create dot_watcher: {}", failure.what()));
  }
  log::info("Watching dot files in {}", log::quoted(dots->crvdot_path));
  try {
    // The watcher's threads start in here, so notifications may be handled before the watcher is
    // stored below.
    watcher->watch_recursive(dots->crvdot_path);
  } catch (const std::system_error& failure) {
    throw FatalError(failure.what());
  }
  // Stored only once the watch stands: after a failure above, the local pointer destroys the
  // watcher and dots keeps what it had.
  const std::lock_guard lock(dots->dot_watcher.mutex);
  dots->dot_watcher.watcher = std::move(watcher);
}

void on_watch_event(CrvDots& dots, const WatchResult& result) {
  if (const auto* failure = std::get_if<WatchError>(&result)) {
    log::error("watch error: {}", failure->describe());
    return;
  }
  if (const auto* root = std::get_if<WatchRoot>(&result)) {
    if (root->present) {
      log::info("Watching dot files in {}", log::quoted(root->path));
    } else {
      log::warn("The dot folder {} went away; it is watched again once it is back", log::quoted(root->path));
    }
    return;
  }
  const auto& event = std::get<WatchEvent>(result);
  // Lets an event through when at least one path is a dot file; the others are sorted out path by
  // path later. The rename of a folder called sub ends here, so the files inside it are not
  // announced.
  if (std::none_of(event.paths.begin(), event.paths.end(), [](const fs::path& p) { return is_dot_file(p); })) {
    return;
  }
  // A file written in place brings creation and data events, which match neither branch. One
  // written under another name and then renamed to graph.dot is announced at the rename, when its
  // writer can have finished it.
  if (event.kind == WatchEvent::Kind::modification && event.modify == WatchEvent::ModifyKind::name) {
    announce(dots, event);
  } else if (event.kind == WatchEvent::Kind::removal) {
    withdraw(dots, event);
  }
}

std::optional<std::string> dot_name(const CrvDots& dots, const fs::path& path) {
  return dot_name_in(dots.crvdot_path, path);
}

}  // namespace crv
