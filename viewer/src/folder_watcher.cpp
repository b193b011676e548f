#include "folder_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "log.hpp"

namespace crv {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFolderMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_ONLYDIR;
// The root also tells when it is moved away; its deletion ends its watch.
constexpr std::uint32_t kRootMask = kFolderMask | IN_MOVE_SELF;

// How often a lost root or a held handling is looked at again.
constexpr auto kRecheck = std::chrono::milliseconds(100);

// The part of path below folder, when path is folder or lies under it.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
  auto rest = path.lexically_relative(folder);
  if (rest.empty() || *rest.begin() == "..") return std::nullopt;
  return rest;
}

// The folders in folder, links followed; whatever cannot be read is passed
// over (the tree changes while it is walked).
std::vector<fs::path> sub_folders(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code type_error;
    if (entry->is_directory(type_error)) found.push_back(entry->path());
  }
  return found;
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

}  // namespace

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

FolderWatcher::FolderWatcher(WatchHandler handler, std::function<bool()> hold)
    : handler_(std::move(handler)), hold_(std::move(hold)) {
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
  if (drainer_.joinable()) {
    {
      std::lock_guard lock(reads_mutex_);
      stopping_ = true;
    }
    reads_changed_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
    drainer_.join();
    handler_thread_.join();
  }
  ::close(stop_fd_);
  ::close(inotify_fd_);
}

void FolderWatcher::watch_recursive(const fs::path& root) {
  const fs::path folder = clean_root(root);
  std::vector<WatchError> errors;
  const int wd = add_root(folder, errors);
  if (wd < 0) {
    throw std::system_error(errno, std::generic_category(), fmt::format("watch {}", log::quoted(folder)));
  }
  for (const auto& failure : errors) report(failure);
  if (!drainer_.joinable()) {
    root_ = folder;
    root_wd_ = wd;
    handler_thread_ = std::thread([this] { run(); });
    drainer_ = std::thread([this] { drain(); });
  }
}

// Reads the kernel's queue as fast as it fills, whatever the handler does.
void FolderWatcher::drain() {
  pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  std::vector<char> buffer(kReadSize);
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      report(io_error(errno, {}));
      return;
    }
    if (fds[1].revents != 0) return;
    for (;;) {
      const ssize_t got = ::read(inotify_fd_, buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) report(io_error(errno, {}));
        break;
      }
      try {
        std::vector<char> read(buffer.begin(), buffer.begin() + got);
        std::lock_guard lock(reads_mutex_);
        reads_.push_back(std::move(read));
      } catch (const std::bad_alloc&) {
        report(WatchError{"out of memory: some changes were not reported", {}});
      }
      reads_changed_.notify_one();
    }
  }
}

// The reads that wait, once there are some and the handling is not held;
// empty when the watcher stops or when a lost root is to be looked at again.
std::deque<std::vector<char>> FolderWatcher::next_reads() {
  std::unique_lock lock(reads_mutex_);
  const auto stopping = [this] { return stopping_; };
  const auto ready = [this] { return stopping_ || !reads_.empty(); };
  for (;;) {
    if (stopping_) return {};
    const bool held = !reads_.empty() && hold_ && hold_();
    if (!reads_.empty() && !held) return std::exchange(reads_, {});
    if (held) {
      reads_changed_.wait_for(lock, kRecheck, stopping);
    } else if (root_lost_) {
      if (!reads_changed_.wait_for(lock, kRecheck, ready)) return {};
    } else {
      reads_changed_.wait(lock, ready);
    }
  }
}

void FolderWatcher::run() {
  for (;;) {
    auto reads = next_reads();
    {
      std::lock_guard lock(reads_mutex_);
      if (stopping_) return;
    }
    if (root_lost_) recover_root();
    for (const auto& read : reads) {
      try {
        handle_events(read.data(), read.size());
      } catch (const std::exception& failure) {
        // Out of memory and the like: the watcher goes on with the next events.
        report(WatchError{failure.what(), {}});
      }
    }
  }
}

void FolderWatcher::handle_events(const char* buffer, std::size_t size) {
  for (std::size_t offset = 0; offset < size;) {
    inotify_event header;
    std::memcpy(&header, buffer + offset, sizeof header);
    const char* name = buffer + offset + sizeof header;
    offset += sizeof header + header.len;

    // Paired before the path is resolved: a held folder that left the tree
    // must not lend its old name to this notification.
    const auto moved_from = pair_rename(header.mask, header.cookie);
    if (header.mask & IN_Q_OVERFLOW) {
      report(WatchError{"event queue overflow: some changes were not reported", {}});
      continue;
    }
    if (header.wd == root_wd_ && (header.mask & (IN_IGNORED | IN_MOVE_SELF))) {
      lose_root();
      continue;
    }
    const auto change = resolve(header, name);
    if (!change) continue;
    // The watches first, so that a folder's watch stands as early as can be.
    const auto errors = update_watches(*change, moved_from);
    report_change(*change);
    for (const auto& failure : errors) report(failure);
  }
}

std::optional<FolderWatcher::Change> FolderWatcher::resolve(const inotify_event& header, const char* name) {
  std::lock_guard lock(mutex_);
  const auto found = folders_.find(header.wd);
  if (found == folders_.end()) return std::nullopt;
  if (header.mask & IN_IGNORED) {
    folders_.erase(found);
    return std::nullopt;
  }
  return Change{header.mask, header.cookie, header.len != 0 ? found->second / std::string(name) : found->second};
}

// The kernel queues the new-name half of a rename right after its old-name
// half, though not always within the same read; so a folder's old name is
// held until the next notification. When that one is not the other half, the
// folder has left the tree and its watches are dropped.
std::optional<fs::path> FolderWatcher::pair_rename(std::uint32_t mask, std::uint32_t cookie) {
  if (!held_move_) return std::nullopt;
  HeldMove held = std::move(*held_move_);
  held_move_.reset();
  if ((mask & IN_MOVED_TO) && cookie == held.cookie) return std::move(held.from);
  forget_tree(held.from);
  return std::nullopt;
}

// The root was deleted or moved away: what is left of its watches would
// report under paths that are no longer its own.
void FolderWatcher::lose_root() {
  forget_tree(root_);
  root_wd_ = -1;
  held_move_.reset();
  root_lost_ = true;
  report(WatchRoot{false, root_});
}

void FolderWatcher::recover_root() {
  std::vector<WatchError> errors;
  const int wd = add_root(root_, errors);
  if (wd < 0) return;  // not back yet
  root_wd_ = wd;
  root_lost_ = false;
  report(WatchRoot{true, root_});
  for (const auto& failure : errors) report(failure);
}

// Watches a root and the folders below it; the root's watch descriptor, or
// -1 with errno set when the root itself cannot be watched.
int FolderWatcher::add_root(const fs::path& folder, std::vector<WatchError>& errors) {
  const int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(), kRootMask);
  if (wd < 0) return -1;
  {
    std::lock_guard lock(mutex_);
    folders_.emplace(wd, folder);
  }
  for (const auto& sub_folder : sub_folders(folder)) add_tree(sub_folder, errors);
  return wd;
}

std::vector<WatchError> FolderWatcher::update_watches(const Change& change,
                                                      const std::optional<fs::path>& moved_from) {
  std::vector<WatchError> errors;
  if (!(change.mask & IN_ISDIR)) return errors;
  if (change.mask & IN_MOVED_FROM) {
    held_move_ = HeldMove{change.cookie, change.path};
  } else if ((change.mask & IN_MOVED_TO) && moved_from) {
    move_tree(*moved_from, change.path);
  } else if (change.mask & (IN_MOVED_TO | IN_CREATE)) {
    add_tree(change.path, errors);
  }
  return errors;
}

void FolderWatcher::add_tree(const fs::path& folder, std::vector<WatchError>& errors) {
  std::vector<fs::path> todo{folder};
  while (!todo.empty()) {
    const fs::path current = std::move(todo.back());
    todo.pop_back();
    // Read once the watch stands: a sub-folder made meanwhile is either found
    // here or announced by its own creation.
    if (!add_folder(current, errors)) continue;
    for (auto& sub_folder : sub_folders(current)) todo.push_back(std::move(sub_folder));
  }
}

bool FolderWatcher::add_folder(const fs::path& folder, std::vector<WatchError>& errors) {
  const int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(), kFolderMask);
  if (wd < 0) {
    // A folder that vanished or turned into something else meanwhile is no error.
    if (errno != ENOENT && errno != ENOTDIR) errors.push_back(io_error(errno, folder));
    return false;
  }
  std::lock_guard lock(mutex_);
  // The same folder again (through a link, or a link loop): watched once.
  return folders_.emplace(wd, folder).second;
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

void FolderWatcher::report_change(const Change& change) {
  using Kind = WatchEvent::Kind;
  using Modify = WatchEvent::ModifyKind;
  using Rename = WatchEvent::RenameMode;
  if (change.mask & IN_MOVED_FROM) report(modification(Modify::name, change.path, Rename::from));
  if (change.mask & IN_MOVED_TO) report(modification(Modify::name, change.path, Rename::to));
  if (change.mask & IN_CREATE) report(event(Kind::creation, change.path));
  if (change.mask & IN_DELETE) report(event(Kind::removal, change.path));
  if (change.mask & IN_MODIFY) report(modification(Modify::data, change.path));
  if (change.mask & IN_ATTRIB) report(modification(Modify::metadata, change.path));
}

void FolderWatcher::report(const WatchResult& result) {
  try {
    handler_(result);
  } catch (...) {
    // The watcher outlives a failing handler; the next event is handled afresh.
  }
}

}  // namespace crv
