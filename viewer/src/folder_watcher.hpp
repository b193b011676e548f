#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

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
// thread, one result at a time, in the order of the kernel's notifications.
// Folders created, or moved or renamed inside the tree, are followed: a file
// renamed into a folder right after that folder's own rename is reported
// under the folder's new name, and the files already in a folder that joins
// the tree (created in it or moved in) when its watch is set are reported as
// renamed in.
class FolderWatcher {
 public:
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
  struct PendingMove;

  void run();
  void handle_events(const char* buffer, std::size_t size);
  // Watches folder and the folders below it; returns the other entries of
  // the folders it newly watched.
  std::vector<std::filesystem::path> add_tree(const std::filesystem::path& folder,
                                              std::vector<WatchError>& errors);
  void report_arrivals(const std::vector<std::filesystem::path>& files);
  int add_folder(const std::filesystem::path& folder, std::vector<WatchError>& errors);
  void move_tree(const std::filesystem::path& from, const std::filesystem::path& to);
  void forget_tree(const std::filesystem::path& folder);
  void report(const WatchResult& result);

  WatchHandler handler_;
  int inotify_fd_ = -1;
  int stop_fd_ = -1;
  std::mutex mutex_;  // guards folders_
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder path
  std::thread thread_;
};

}  // namespace crv
