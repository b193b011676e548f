#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct inotify_event;

namespace crv {

// One change in a watched tree; paths are absolute.
struct WatchEvent {
  enum class Kind { any, access, creation, modification, removal, other };
  enum class ModifyKind { any, data, metadata, name, other };
  enum class RenameMode { any, to, from, both, other };

  Kind kind = Kind::any;
  ModifyKind modify = ModifyKind::any;  // for a modification
  RenameMode rename = RenameMode::any;  // for a name change
  std::vector<std::filesystem::path> paths;
};

struct WatchError {
  std::string kind;
  std::vector<std::filesystem::path> paths;

  std::string describe() const;
};

// The watched root went away (deleted or moved out) or came back; while it
// is away nothing is reported, and once it is back its tree is watched again.
struct WatchRoot {
  bool present;
  std::filesystem::path path;
};

using WatchResult = std::variant<WatchEvent, WatchError, WatchRoot>;
using WatchHandler = std::function<void(const WatchResult&)>;

// Recursive folder watcher on inotify. One thread only drains the kernel's
// queue into a queue of ours, so that a slow handler never makes the kernel
// drop notifications; the handler runs on a second thread, one result at a
// time, in the order of the kernel's notifications, and receives exactly
// those notifications: one event each, nothing of the watcher's own making.
//
// Folders that join the tree (created in it or moved in) are watched, with
// their sub-folders, as soon as their arrival is read; what already lies in
// them is not reported. inotify watches one folder at a time, so an entry
// that reaches such a folder before its watch stands goes unseen. A folder
// renamed inside the tree keeps its watches, which report under the new name.
class FolderWatcher {
 public:
  // The size of one read of the kernel's notifications.
  static constexpr std::size_t kReadSize = 64 * 1024;

  // Throws std::system_error when inotify cannot be set up. While `hold`
  // (when given) answers true, notifications are drained but not handled.
  explicit FolderWatcher(WatchHandler handler, std::function<bool()> hold = {});
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;
  ~FolderWatcher();

  // Watches root and every folder below it (links followed, each folder
  // once). Throws std::system_error when root itself cannot be watched; a
  // sub-folder that cannot be watched is reported to the handler.
  void watch_recursive(const std::filesystem::path& root);

 private:
  // A notification with the path of the entry it concerns.
  struct Change {
    std::uint32_t mask;
    std::uint32_t cookie;
    std::filesystem::path path;
  };
  // The old-name half of a folder's rename, waiting for its new-name half.
  struct HeldMove {
    std::uint32_t cookie;
    std::filesystem::path from;
  };

  void drain();
  void run();
  std::deque<std::vector<char>> next_reads();
  void handle_events(const char* buffer, std::size_t size);
  std::optional<Change> resolve(const inotify_event& header, const char* name);

  // Rename pairing.
  std::optional<std::filesystem::path> pair_rename(std::uint32_t mask, std::uint32_t cookie);

  // The root going away and coming back.
  void lose_root();
  void recover_root();
  int add_root(const std::filesystem::path& folder, std::vector<WatchError>& errors);

  // Watch bookkeeping.
  std::vector<WatchError> update_watches(const Change& change, const std::optional<std::filesystem::path>& moved_from);
  void add_tree(const std::filesystem::path& folder, std::vector<WatchError>& errors);
  bool add_folder(const std::filesystem::path& folder, std::vector<WatchError>& errors);
  void move_tree(const std::filesystem::path& from, const std::filesystem::path& to);
  void forget_tree(const std::filesystem::path& folder);

  // Reporting.
  void report_change(const Change& change);
  void report(const WatchResult& result);

  WatchHandler handler_;
  std::function<bool()> hold_;
  int inotify_fd_ = -1;
  int stop_fd_ = -1;
  std::mutex mutex_;  // guards folders_
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder path
  std::filesystem::path root_;                    // set before the threads start
  int root_wd_ = -1;                              // handling thread once started
  bool root_lost_ = false;                        // handling thread only
  std::optional<HeldMove> held_move_;             // handling thread only

  std::mutex reads_mutex_;  // guards reads_ and stopping_
  std::condition_variable reads_changed_;
  std::deque<std::vector<char>> reads_;  // drained from the kernel, not yet handled
  bool stopping_ = false;

  std::thread drainer_;
  std::thread handler_thread_;
};

}  // namespace crv
