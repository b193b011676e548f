#include "client_mailbox.hpp"

#include <atomic>

#include <fmt/format.h>

namespace crv {
namespace {

std::atomic<std::uint64_t> next_client_id{1};

}  // namespace

ClientMailbox::ClientMailbox(std::function<void()> wake) : id_(next_client_id++), wake_(std::move(wake)) {}

bool ClientMailbox::post(std::string text) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  texts_.push_back(std::move(text));
  if (!draining_) {
    draining_ = true;
    wake_();
  }
  return true;
}

std::optional<std::string> ClientMailbox::take() {
  std::lock_guard lock(mutex_);
  if (texts_.empty()) {
    draining_ = false;
    return std::nullopt;
  }
  std::string text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

void ClientMailbox::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  texts_.clear();
}

std::string ClientHandle::debug_text() const { return fmt::format("WsClient#{}", mailbox_->id()); }

}  // namespace crv
