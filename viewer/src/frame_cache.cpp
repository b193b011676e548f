#include "frame_cache.hpp"

namespace crv {

FrameCache::Shard& FrameCache::shard_of(const std::filesystem::path& path) {
  return shards_[std::hash<std::string>()(path.native()) % kShards];
}

Frame FrameCache::find(const std::filesystem::path& path, const FileVersion& version) {
  Shard& shard = shard_of(path);
  const std::lock_guard lock(shard.mutex);
  const auto found = shard.entries.find(path.native());
  if (found == shard.entries.end() || !(found->second.version == version)) return {};
  return found->second.frame.lock();
}

void FrameCache::keep(const std::filesystem::path& path, const FileVersion& version, const Frame& frame) {
  Shard& shard = shard_of(path);
  const std::lock_guard lock(shard.mutex);
  shard.entries.insert_or_assign(path.native(), Entry{version, WeakFrame(frame)});
  // Entries of frames that every mailbox has let go go now and then, so the
  // cache grows with the folder, not with the number of listings.
  if (shard.entries.size() > 2 * shard.size_after_prune + 1024 / kShards) {
    std::erase_if(shard.entries, [](const auto& entry) { return entry.second.frame.expired(); });
    shard.size_after_prune = shard.entries.size();
  }
}

}  // namespace crv
