#include "frame_cache.hpp"

namespace crv {

Frame FrameCache::find(const std::filesystem::path& path, const FileVersion& version) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(path.native());
  if (found == entries_.end() || !(found->second.version == version)) return {};
  return found->second.frame.lock();
}

void FrameCache::keep(const std::filesystem::path& path, const FileVersion& version, const Frame& frame) {
  const std::lock_guard lock(mutex_);
  entries_.insert_or_assign(path.native(), Entry{version, WeakFrame(frame)});
  // Entries of frames that every mailbox has let go go now and then, so the
  // cache grows with the folder, not with the number of listings.
  if (entries_.size() > 2 * size_after_prune_ + 1024) {
    std::erase_if(entries_, [](const auto& entry) { return entry.second.frame.expired(); });
    size_after_prune_ = entries_.size();
  }
}

}  // namespace crv
