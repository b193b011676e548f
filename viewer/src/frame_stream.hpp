#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include "frame.hpp"

namespace crv {

// The connection under a client's WebSocket stream, and the one writer of
// it. Texts go out as final text frames, many of them in one gathered write:
// a listing sends thousands, and a write per frame costs a system call and a
// wake-up of the reader each. The stream's own frames (pongs, close frames)
// are copied and sent at the next frame boundary, never inside a batch; the
// stream is told at once that they are written. A write never interleaves
// with another, so the stream's frames and the texts stay whole.
class FrameStream {
 public:
  using next_layer_type = boost::beast::tcp_stream;
  using executor_type = next_layer_type::executor_type;

  explicit FrameStream(next_layer_type stream);
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;
  ~FrameStream();

  executor_type get_executor() { return stream_.get_executor(); }
  next_layer_type& next_layer() { return stream_; }

  template <class MutableBuffers, class Handler>
  auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
    return stream_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  // The WebSocket stream's writes, each one whole frame of its own.
  template <class ConstBuffers, class Handler>
  auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
    return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, const ConstBuffers& buffers) {
          std::size_t size = 0;
          for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
               ++it) {
            const boost::asio::const_buffer buffer(*it);
            control_.append(static_cast<const char*>(buffer.data()), buffer.size());
            size += buffer.size();
          }
          const auto failure = failure_;
          write_next();
          boost::asio::post(stream_.get_executor(),
                            boost::beast::bind_front_handler(std::move(handler), failure, failure ? 0 : size));
        },
        handler, buffers);
  }

  // Writes each text as one final, unfragmented text frame, after the
  // stream's frames queued so far; done comes once all are written or the
  // connection has failed. One batch at a time.
  void write_texts(std::vector<Frame> texts, std::function<void(boost::beast::error_code)> done);

  // Runs then once nothing waits to be written (at once when nothing does).
  void after_writes(std::function<void()> then);

 private:
  void write_next();
  void on_written(boost::beast::error_code error);

  next_layer_type stream_;
  std::shared_ptr<char> alive_;  // a write's completion checks the stream still exists
  std::string control_;          // the stream's frames for the next write
  std::string control_writing_;  // those of the write under way
  std::vector<Frame> texts_;     // the batch waiting or under way
  std::vector<std::array<unsigned char, 10>> heads_;
  std::vector<boost::asio::const_buffer> buffers_;
  std::function<void(boost::beast::error_code)> done_;
  std::vector<std::function<void()>> after_writes_;
  boost::beast::error_code failure_;
  bool writing_ = false;
  bool texts_waiting_ = false;
  bool texts_writing_ = false;
};

// The closing handshake's end: the connection is shut only after its last
// frame, the close frame among them, has gone out.
template <class Handler>
void async_teardown(boost::beast::role_type role, FrameStream& stream, Handler&& handler) {
  auto held = std::make_shared<std::decay_t<Handler>>(std::forward<Handler>(handler));
  stream.after_writes([role, &stream, held] {
    boost::beast::async_teardown(role, stream.next_layer(), std::move(*held));
  });
}

}  // namespace crv
