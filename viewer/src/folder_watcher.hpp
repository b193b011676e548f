#pragma once

#include <cstdint>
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

using WatchResult = std::variant<WatchEvent, WatchError>;
using WatchHandler = std::function<void(const WatchResult&)>;

// Recursive folder watcher on inotify. The handler runs on the watcher's own
// thread, one result at a time, in the order of the kernel's notifications,
// and receives exactly those notifications: one event each, nothing of the
// watcher's own making.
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

  // Throws std::system_error when inotify cannot be set up.
  explicit FolderWatcher(WatchHandler handler);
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

  void run();
  void handle_events(const char* buffer, std::size_t size);
  std::optional<Change> resolve(const inotify_event& header, const char* name);

  // Rename pairing.
  std::optional<std::filesystem::path> pair_rename(std::uint32_t mask, std::uint32_t cookie);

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
  int inotify_fd_ = -1;
  int stop_fd_ = -1;
  std::mutex mutex_;  // guards folders_
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder path
  std::optional<HeldMove> held_move_;             // watcher thread only
  std::thread thread_;
};

}  // namespace crv
