#pragma once

#include <cstdint>
#include <functional>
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
  friend class WeakFrame;
  std::shared_ptr<const void> owner_;
  std::string_view text_;
};

// A frame known without being held: it can be taken again as long as some
// mailbox still holds it, and never keeps its bytes alive by itself.
class WeakFrame {
 public:
  WeakFrame() = default;
  explicit WeakFrame(const Frame& frame) : owner_(frame.owner_), text_(frame.text_) {}

  Frame lock() const {
    auto owner = owner_.lock();
    return owner ? Frame(std::move(owner), text_) : Frame();
  }
  bool expired() const { return owner_.expired(); }

 private:
  std::weak_ptr<const void> owner_;
  std::string_view text_;
};

// The bytes of every frame alive in the process, each counted once however
// many mailboxes hold it.
std::uint64_t frame_bytes_held();

// Frames for many texts made on one thread, written in place into large
// blocks: a listing makes thousands of texts, and memory taken page by page
// costs more than writing them. A block is released when its last frame is.
class FrameArena {
 public:
  FrameArena() = default;
  FrameArena(const FrameArena&) = delete;
  FrameArena& operator=(const FrameArena&) = delete;
  FrameArena(FrameArena&&) = default;
  FrameArena& operator=(FrameArena&&) = default;

  // A frame of the bytes that write puts at the pointer it is given, where
  // room bytes are free; write returns how many it wrote. A text of more
  // than a quarter of a block gets memory of its own.
  Frame write(std::size_t room, const std::function<std::size_t(char*)>& write);

 private:
  struct Block;
  std::shared_ptr<Block> block_;
};

}  // namespace crv
