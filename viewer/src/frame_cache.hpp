#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "frame.hpp"

namespace crv {

// What tells one content of a file from another without reading it.
struct FileVersion {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;

  friend bool operator==(const FileVersion& a, const FileVersion& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

inline FileVersion file_version(const struct stat& info) {
  return FileVersion{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The frames of listed graphs by file and version. A listing for a new page
// takes the frame that a mailbox still holds for the same version of a file
// instead of reading it again, so a text waits once however many clients
// wait for it; the cache itself keeps no frame alive. The listing threads
// ask for every file they read: the files are spread over shards with a lock
// each, so that they seldom wait for one another.
class FrameCache {
 public:
  Frame find(const std::filesystem::path& path, const FileVersion& version);
  void keep(const std::filesystem::path& path, const FileVersion& version, const Frame& frame);

 private:
  struct Entry {
    FileVersion version;
    WeakFrame frame;
  };
  struct alignas(64) Shard {  // a cache line of its own: shards are locked from several threads
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;  // guarded by mutex
    std::size_t size_after_prune = 0;
  };
  static constexpr std::size_t kShards = 64;

  Shard& shard_of(const std::filesystem::path& path);

  std::array<Shard, kShards> shards_;
};

}  // namespace crv
