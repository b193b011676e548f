#include "frame.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace crv {
namespace {

// Each listing thread fills blocks of its own, so a listing leaves up to a
// block per thread partly used.
constexpr std::size_t kBlockSize = 8 << 20;

std::atomic<std::uint64_t> bytes_held{0};

// A text of its own, counted while it lives.
struct OwnedText {
  explicit OwnedText(std::string value) : text(std::move(value)) { bytes_held += text.size(); }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  ~OwnedText() { bytes_held -= text.size(); }

  std::string text;
};

}  // namespace

std::uint64_t frame_bytes_held() { return bytes_held.load(); }

Frame::Frame(std::string text) {
  auto owned = std::make_shared<const OwnedText>(std::move(text));
  text_ = owned->text;
  owner_ = std::move(owned);
}

namespace {

// Blocks that frames have let go, kept for the next listing: fresh memory
// costs a fault and the zeroing of every page, more than writing the texts,
// and pages reload and list again. The kernel may take a kept block's pages
// back whenever it needs memory (MADV_FREE); until it does, they are reused
// as they are.
class BlockPool {
 public:
  // Enough for a listing of ten thousand 20 KB graphs.
  static constexpr std::size_t kMaxKept = (256 << 20) / kBlockSize;

  void* take() {
    {
      const std::lock_guard lock(mutex_);
      if (!kept_.empty()) {
        void* block = kept_.back();
        kept_.pop_back();
        return block;
      }
    }
    return map(kBlockSize);
  }

  void give(void* block) {
    ::madvise(block, kBlockSize, MADV_FREE);
    {
      const std::lock_guard lock(mutex_);
      if (kept_.size() < kMaxKept) {
        kept_.push_back(block);
        return;
      }
    }
    ::munmap(block, kBlockSize);
  }

  // Mapped directly and in huge pages where the system allows it: a block is
  // filled once, front to back, and let go whole.
  static void* map(std::size_t size) {
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    ::madvise(mapped, size, MADV_HUGEPAGE);
    return mapped;
  }

 private:
  std::mutex mutex_;
  std::vector<void*> kept_;  // guarded by mutex_
};

BlockPool& block_pool() {
  // Never destroyed: the last frames may go after the exit handlers have run.
  static auto* pool = new BlockPool;
  return *pool;
}

}  // namespace

struct FrameArena::Block {
  explicit Block(std::size_t wanted)
      : size(wanted), data(static_cast<char*>(size == kBlockSize ? block_pool().take() : BlockPool::map(size))) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    bytes_held -= used;
    if (size == kBlockSize) {
      block_pool().give(data);
    } else {
      ::munmap(data, size);
    }
  }

  std::size_t size;
  std::size_t used = 0;
  char* data;
};

Frame FrameArena::write(std::size_t room, const std::function<std::size_t(char*)>& write) {
  std::shared_ptr<Block> own;
  if (room > kBlockSize / 4) {
    own = std::make_shared<Block>(room);
  } else if (!block_ || block_->size - block_->used < room) {
    block_ = std::make_shared<Block>(kBlockSize);
  }
  const auto& block = own ? own : block_;
  char* at = block->data + block->used;
  const std::size_t size = write(at);
  block->used += size;
  bytes_held += size;
  return Frame(std::shared_ptr<const void>(block, at), std::string_view(at, size));
}

}  // namespace crv
