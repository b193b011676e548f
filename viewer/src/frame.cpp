#include "frame.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace crv {
namespace {

constexpr std::size_t kBlockSize = 32 << 20;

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

// Mapped directly and in huge pages where the system allows it: the block is
// filled once, front to back, and dropped whole.
struct FrameArena::Block {
  explicit Block(std::size_t wanted) : size(wanted) {
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    ::madvise(mapped, size, MADV_HUGEPAGE);
    data = static_cast<char*>(mapped);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    bytes_held -= used;
    ::munmap(data, size);
  }

  std::size_t size;
  std::size_t used = 0;
  char* data;
};

Frame FrameArena::copy(std::string_view text) {
  if (!block_ || block_->size - block_->used < text.size()) {
    block_ = std::make_shared<Block>(std::max(kBlockSize, text.size()));
  }
  char* at = block_->data + block_->used;
  std::memcpy(at, text.data(), text.size());
  block_->used += text.size();
  bytes_held += text.size();
  return Frame(std::shared_ptr<const void>(block_, at), std::string_view(at, text.size()));
}

}  // namespace crv
