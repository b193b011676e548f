#include "frame.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace crv {
namespace {

constexpr std::size_t kBlockSize = 32 << 20;

}  // namespace

Frame::Frame(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  text_ = *owned;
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
  ~Block() { ::munmap(data, size); }

  std::size_t size;
  char* data;
};

Frame FrameArena::copy(std::string_view text) {
  if (!block_ || block_->size - used_ < text.size()) {
    block_ = std::make_shared<Block>(std::max(kBlockSize, text.size()));
    used_ = 0;
  }
  char* at = block_->data + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return Frame(std::shared_ptr<const void>(block_, at), std::string_view(at, text.size()));
}

}  // namespace crv
