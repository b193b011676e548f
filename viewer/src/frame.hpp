#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace crv {

// One text as it waits to be written: never changed once made, so any number
// of mailboxes can hold it without a copy; its bytes go with the last holder.
class Frame {
 public:
  Frame() = default;
  explicit Frame(std::string text);
  // Bytes that owner keeps alive, such as a slice of a larger block.
  Frame(std::shared_ptr<const void> owner, std::string_view text) : owner_(std::move(owner)), text_(text) {}

  std::string_view text() const { return text_; }
  explicit operator bool() const { return owner_ != nullptr; }

 private:
  std::shared_ptr<const void> owner_;
  std::string_view text_;
};

// Frames for many texts made on one thread, copied into large blocks: a
// listing makes thousands of texts, and memory taken page by page costs
// more than writing them. A block is released when its last frame is.
class FrameArena {
 public:
  FrameArena() = default;
  FrameArena(const FrameArena&) = delete;
  FrameArena& operator=(const FrameArena&) = delete;
  FrameArena(FrameArena&&) = default;
  FrameArena& operator=(FrameArena&&) = default;

  Frame copy(std::string_view text);

 private:
  struct Block;
  std::shared_ptr<Block> block_;
  std::size_t used_ = 0;
};

}  // namespace crv
