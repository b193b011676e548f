/*
 * Queues frames between posting threads and the one actor that drains them. The post that finds
 * draining_ unset sets it and calls wake_; later posts only append, until a take() that finds the
 * queue empty clears the flag again.
 */
#include "client_mailbox.hpp"

#include <atomic>

#include <fmt/format.h>

namespace crv {
namespace {

std::atomic<std::uint64_t> next_client_id{1};

}  // namespace

ClientMailbox::ClientMailbox(std::function<void()> wake) : id_(next_client_id++), wake_(std::move(wake)) {}

bool ClientMailbox::post(Frame frame) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  frames_.push_back(std::move(frame));
  if (!draining_) {
    draining_ = true;
    wake_();
  }
  return true;
}

bool ClientMailbox::take(std::vector<Frame>& batch, std::size_t max_bytes) {
  std::lock_guard lock(mutex_);
  if (frames_.empty()) {
    draining_ = false;
    return false;
  }
  std::size_t bytes = 0;
  // The first frame goes out whatever its size, so one larger than max_bytes cannot hold up the
  // queue.
  do {
    bytes += frames_.front().text().size();
    batch.push_back(std::move(frames_.front()));
    frames_.pop_front();
  } while (!frames_.empty() && bytes + frames_.front().text().size() <= max_bytes);
  return true;
}

void ClientMailbox::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  frames_.clear();
}

std::string ClientHandle::debug_text() const { return fmt::format("WsClient#{}", mailbox_->id()); }

}  // namespace crv
