/*
 * Puts batches of texts and the stream's own frames onto one connection, with at most one write
 * under way. write_next gathers whatever waits into buffers_ and starts the write; on_written
 * releases what was sent and calls write_next again, so work queued meanwhile goes out with the
 * following write. The first failure is kept in failure_, and write_next starts nothing after it.
 */
#include "frame_stream.hpp"

#include <boost/asio/write.hpp>

namespace crv {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// The head of a final, unmasked text frame of the given payload size; the
// bytes used are returned.
std::size_t text_frame_head(std::array<unsigned char, 10>& head, std::size_t size) {
  head[0] = 0x81;
  if (size < 126) {
    head[1] = static_cast<unsigned char>(size);
    return 2;
  }
  // Sizes above 125 follow a marker byte, highest byte first: 300 is 0x012C, so the head is 0x81,
  // 126, 0x01, 0x2C.
  if (size <= 0xFFFF) {
    head[1] = 126;
    head[2] = static_cast<unsigned char>(size >> 8);
    head[3] = static_cast<unsigned char>(size);
    return 4;
  }
  head[1] = 127;
  for (int i = 0; i < 8; ++i) head[2 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(size) >> (56 - 8 * i));
  return 10;
}

}  // namespace

FrameStream::FrameStream(next_layer_type stream) : stream_(std::move(stream)), alive_(std::make_shared<char>()) {}

FrameStream::~FrameStream() = default;

void FrameStream::write_texts(std::vector<Frame> texts, std::function<void(beast::error_code)> done) {
  // Posted rather than called, so that done does not run before write_texts has returned.
  if (failure_) {
    asio::post(stream_.get_executor(), [done = std::move(done), failure = failure_] { done(failure); });
    return;
  }
  texts_ = std::move(texts);
  done_ = std::move(done);
  texts_waiting_ = true;
  write_next();
}

void FrameStream::after_writes(std::function<void()> then) {
  if (!writing_ && control_.empty() && !texts_waiting_) {
    then();
    return;
  }
  after_writes_.push_back(std::move(then));
}

void FrameStream::write_next() {
  if (writing_ || failure_) return;
  if (control_.empty() && !texts_waiting_) {
    for (auto& then : std::exchange(after_writes_, {})) then();
    return;
  }
  buffers_.clear();
  // The bytes to send get a string of their own: async_write_some may append to control_ during
  // the write, which could reallocate what buffers_ points to.
  control_writing_.swap(control_);
  control_.clear();
  if (!control_writing_.empty()) buffers_.emplace_back(control_writing_.data(), control_writing_.size());
  if (texts_waiting_) {
    // Sized before any head is pointed to: the buffers refer into it.
    heads_.resize(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const auto text = texts_[i].text();
      buffers_.emplace_back(heads_[i].data(), text_frame_head(heads_[i], text.size()));
      buffers_.emplace_back(text.data(), text.size());
    }
    texts_waiting_ = false;
    texts_writing_ = true;
  }
  writing_ = true;
  // The buffers only point into control_writing_, heads_ and texts_, so these must stay unchanged
  // until on_written. The weak pointer is checked before this is used, as the completion can
  // arrive after the stream is destroyed.
  asio::async_write(stream_, buffers_, [this, alive = std::weak_ptr<char>(alive_)](beast::error_code error, std::size_t) {
    if (!alive.expired()) on_written(error);
  });
}

void FrameStream::on_written(beast::error_code error) {
  writing_ = false;
  control_writing_.clear();
  if (error) failure_ = error;
  // The callbacks run last: each may end the client, and this stream with it.
  std::vector<std::function<void(beast::error_code)>> done;
  if (texts_writing_) {
    texts_writing_ = false;
    texts_.clear();
    done.push_back(std::exchange(done_, {}));
  }
  std::vector<std::function<void()>> after;
  if (failure_) {
    // Nothing more goes out: what waits for the writes learns it now.
    control_.clear();
    if (texts_waiting_) {
      texts_waiting_ = false;
      texts_.clear();
      done.push_back(std::exchange(done_, {}));
    }
    after = std::exchange(after_writes_, {});
  } else {
    write_next();
  }
  const auto failure = failure_;
  for (auto& then : after) then();
  for (auto& each : done) {
    if (each) each(failure ? failure : error);
  }
}

}  // namespace crv
