#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame.hpp"

namespace crv {

// The mailbox of one client actor: texts posted from any thread come out in
// posting order. A post never waits and is never refused for size; once the
// actor has stopped, posts are dropped.
class ClientMailbox {
 public:
  // wake is called when a post finds the actor idle; the actor then takes
  // texts until take() answers nothing. It runs under the mailbox's lock, so
  // once close() has returned no wake is under way; it must not call back.
  explicit ClientMailbox(std::function<void()> wake);

  bool post(Frame frame);
  bool post(std::string text) { return post(Frame(std::move(text))); }
  // Moves the oldest texts into batch, as many as fit in max_bytes and at
  // least one; false when nothing waits.
  bool take(std::vector<Frame>& batch, std::size_t max_bytes);
  void close();  // drops what is queued and every later post

  std::uint64_t id() const { return id_; }

 private:
  const std::uint64_t id_;
  const std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<Frame> frames_;  // guarded by mutex_
  bool draining_ = false;          // the actor takes texts until the queue is empty
  bool closed_ = false;
};

// A client as the registry and the announcers see it. Copies post into the
// same mailbox; two handles are equal when they share the mailbox.
class ClientHandle {
 public:
  explicit ClientHandle(std::shared_ptr<ClientMailbox> mailbox) : mailbox_(std::move(mailbox)) {}

  // Never waits; false when the client has stopped and the text was dropped.
  bool post(std::string text) const { return mailbox_->post(std::move(text)); }
  bool post(Frame frame) const { return mailbox_->post(std::move(frame)); }

  friend bool operator==(const ClientHandle&, const ClientHandle&) = default;

  std::string debug_text() const;

 private:
  std::shared_ptr<ClientMailbox> mailbox_;
};

}  // namespace crv
