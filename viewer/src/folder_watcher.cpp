#include "folder_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "log.hpp"

namespace crv {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFolderMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_ONLYDIR;

// The part of path below folder, when path is folder or lies under it.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
  auto rest = path.lexically_relative(folder);
  if (rest.empty() || *rest.begin() == "..") return std::nullopt;
  return rest;
}

struct FolderEntries {
  std::vector<fs::path> folders;
  std::vector<fs::path> others;
};

// What folder holds, links followed; whatever cannot be read is passed over
// (the tree changes while it is walked).
FolderEntries read_folder(const fs::path& folder) {
  FolderEntries entries;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code type_error;
    (entry->is_directory(type_error) ? entries.folders : entries.others).push_back(entry->path());
  }
  return entries;
}

WatchEvent event(WatchEvent::Kind kind, fs::path path) {
  WatchEvent result;
  result.kind = kind;
  result.paths.push_back(std::move(path));
  return result;
}

WatchEvent modification(WatchEvent::ModifyKind modify, fs::path path,
                        WatchEvent::RenameMode rename = WatchEvent::RenameMode::any) {
  WatchEvent result = event(WatchEvent::Kind::modification, std::move(path));
  result.modify = modify;
  result.rename = rename;
  return result;
}

WatchError io_error(int code, fs::path path) {
  return WatchError{fmt::format("Io: {} (os error {})", std::strerror(code), code), {std::move(path)}};
}

// A root without a trailing separator and without "." or ".." components.
fs::path clean_root(const fs::path& root) {
  fs::path clean = fs::absolute(root).lexically_normal();
  if (!clean.has_filename() && clean.has_parent_path() && clean != clean.root_path()) {
    clean = clean.parent_path();
  }
  return clean;
}

// Whether the events from offset on hold the new-name half of the rename cookie.
bool moved_to_later(const char* buffer, std::size_t offset, std::size_t size, std::uint32_t cookie) {
  while (offset < size) {
    inotify_event header;
    std::memcpy(&header, buffer + offset, sizeof header);
    if ((header.mask & IN_MOVED_TO) && header.cookie == cookie) return true;
    offset += sizeof header + header.len;
  }
  return false;
}

}  // namespace

struct FolderWatcher::PendingMove {
  std::uint32_t cookie;
  fs::path from;
};

std::string WatchError::describe() const {
  std::string text = kind;
  if (!paths.empty()) {
    text += " about [";
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (i != 0) text += ", ";
      text += log::quoted(paths[i]);
    }
    text += "]";
  }
  return text;
}

FolderWatcher::FolderWatcher(WatchHandler handler) : handler_(std::move(handler)) {
  inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) {
    const int code = errno;
    ::close(inotify_fd_);
    throw std::system_error(code, std::generic_category(), "eventfd");
  }
}

FolderWatcher::~FolderWatcher() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
    thread_.join();
  }
  ::close(stop_fd_);
  ::close(inotify_fd_);
}

void FolderWatcher::watch_recursive(const fs::path& root) {
  const fs::path folder = clean_root(root);
  const int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(), kFolderMask);
  if (wd < 0) {
    throw std::system_error(errno, std::generic_category(), fmt::format("watch {}", log::quoted(folder)));
  }
  std::vector<WatchError> errors;
  {
    std::lock_guard lock(mutex_);
    folders_.emplace(wd, folder);
  }
  for (const auto& sub_folder : read_folder(folder).folders) add_tree(sub_folder, errors);
  for (const auto& failure : errors) report(failure);
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

int FolderWatcher::add_folder(const fs::path& folder, std::vector<WatchError>& errors) {
  const int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(), kFolderMask);
  if (wd < 0) {
    // A folder that vanished or turned into something else meanwhile is no error.
    if (errno != ENOENT && errno != ENOTDIR) errors.push_back(io_error(errno, folder));
    return -1;
  }
  std::lock_guard lock(mutex_);
  // The same folder again (through a link, or a link loop): watched once.
  return folders_.emplace(wd, folder).second ? wd : -1;
}

std::vector<fs::path> FolderWatcher::add_tree(const fs::path& folder, std::vector<WatchError>& errors) {
  std::vector<fs::path> found;
  std::vector<fs::path> todo{folder};
  while (!todo.empty()) {
    const fs::path current = std::move(todo.back());
    todo.pop_back();
    if (add_folder(current, errors) < 0) continue;
    // Read once the watch stands, so nothing falls between the two.
    auto entries = read_folder(current);
    for (auto& sub_folder : entries.folders) todo.push_back(std::move(sub_folder));
    for (auto& other : entries.others) found.push_back(std::move(other));
  }
  return found;
}

// Whatever reached a folder that joined the tree before its watch existed
// went unseen: it is reported as arrived, so a file renamed in right away is
// not lost.
void FolderWatcher::report_arrivals(const std::vector<fs::path>& files) {
  for (const auto& file : files) {
    report(modification(WatchEvent::ModifyKind::name, file, WatchEvent::RenameMode::to));
  }
}

void FolderWatcher::move_tree(const fs::path& from, const fs::path& to) {
  std::lock_guard lock(mutex_);
  for (auto& [wd, path] : folders_) {
    if (auto rest = below(path, from)) path = (*rest == ".") ? to : to / *rest;
  }
}

void FolderWatcher::forget_tree(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (below(it->second, folder)) {
      ::inotify_rm_watch(inotify_fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

void FolderWatcher::report(const WatchResult& result) {
  try {
    handler_(result);
  } catch (...) {
    // The watcher outlives a failing handler; the next event is handled afresh.
  }
}

void FolderWatcher::run() {
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      report(io_error(errno, {}));
      return;
    }
    if (fds[1].revents != 0) return;
    for (;;) {
      const ssize_t got = ::read(inotify_fd_, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) report(io_error(errno, {}));
        break;
      }
      try {
        handle_events(buffer, static_cast<std::size_t>(got));
      } catch (const std::exception& failure) {
        // Out of memory and the like: the watcher goes on with the next events.
        report(WatchError{failure.what(), {}});
      }
    }
  }
}

void FolderWatcher::handle_events(const char* buffer, std::size_t size) {
  using Kind = WatchEvent::Kind;
  using Modify = WatchEvent::ModifyKind;
  using Rename = WatchEvent::RenameMode;

  // Folders whose new name, inside the tree, comes later in this buffer.
  std::vector<PendingMove> pending;
  for (std::size_t offset = 0; offset < size;) {
    inotify_event header;
    std::memcpy(&header, buffer + offset, sizeof header);
    const char* name = buffer + offset + sizeof header;
    offset += sizeof header + header.len;

    if (header.mask & IN_Q_OVERFLOW) {
      report(WatchError{"event queue overflow: some changes were not reported", {}});
      continue;
    }
    fs::path folder;
    {
      std::lock_guard lock(mutex_);
      const auto found = folders_.find(header.wd);
      if (found == folders_.end()) continue;
      if (header.mask & IN_IGNORED) {
        folders_.erase(found);
        continue;
      }
      folder = found->second;
    }
    const fs::path path = header.len != 0 ? folder / std::string(name) : folder;
    const bool is_folder = (header.mask & IN_ISDIR) != 0;
    std::vector<WatchError> errors;

    if (header.mask & IN_MOVED_FROM) {
      if (is_folder) {
        if (moved_to_later(buffer, offset, size, header.cookie)) {
          pending.push_back({header.cookie, path});
        } else {
          // Gone out of the tree: its changes must not show under the old name. (Should
          // the new name come in a later read after all, it is watched afresh then.)
          forget_tree(path);
        }
      }
      report(modification(Modify::name, path, Rename::from));
    }
    if (header.mask & IN_MOVED_TO) {
      if (is_folder) {
        const auto move = std::find_if(pending.begin(), pending.end(),
                                       [&](const PendingMove& m) { return m.cookie == header.cookie; });
        if (move != pending.end()) {
          move_tree(move->from, path);
          pending.erase(move);
        } else {
          report_arrivals(add_tree(path, errors));
        }
      }
      report(modification(Modify::name, path, Rename::to));
    }
    if (header.mask & IN_CREATE) {
      report(event(Kind::creation, path));
      if (is_folder) report_arrivals(add_tree(path, errors));
    }
    if (header.mask & IN_DELETE) report(event(Kind::removal, path));
    if (header.mask & IN_MODIFY) report(modification(Modify::data, path));
    if (header.mask & IN_ATTRIB) report(modification(Modify::metadata, path));
    for (const auto& failure : errors) report(failure);
  }
}

}  // namespace crv
