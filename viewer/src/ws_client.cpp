#include "ws_client.hpp"

#include <chrono>

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include "client_registry.hpp"
#include "crv_dots.hpp"
#include "log.hpp"
#include "log_text.hpp"
#include "protocol.hpp"
#include "test_settings.hpp"

namespace crv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

// How long a write may go without the peer taking any of it. Tests shorten it.
std::chrono::milliseconds stall_timeout() {
  static const auto timeout = test_duration("CRV_DOTS_TEST_STALL_TIMEOUT_MS", std::chrono::seconds(30));
  return timeout;
}

// What a stalled peer gets to read its close frame before the connection goes.
constexpr auto kCloseTimeout = std::chrono::seconds(2);

// What one gathered write takes from the mailbox at most (and at least one
// text): large enough that a listing needs few system calls, small enough
// that the stall time bounds a batch of a reading peer.
constexpr std::size_t kBatchBytes = 1 << 20;

}  // namespace

WsClient::WsClient(std::shared_ptr<CrvDots> dots, ClientType type, beast::tcp_stream stream)
    : dots_(std::move(dots)), type_(type), ws_(std::move(stream)), stall_timer_(ws_.get_executor()) {}

WsClient::~WsClient() {
  // Also when the server stops with the connection open: the watcher may
  // still post, and must not reach a worker that is gone.
  if (mailbox_) mailbox_->close();
}

void WsClient::run(http::request<http::string_body> request) {
  // No idle time-out and no pings of our own: a client stays until its
  // connection ends. The time-out bounds only the opening and closing
  // handshakes.
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = std::chrono::seconds(30);
  timeout.idle_timeout = websocket::stream_base::none();
  timeout.keep_alive_pings = false;
  ws_.set_option(timeout);
  ws_.read_message_max(kMessageLimit);
  // Versions 8 and 7 differ from 13 in nothing the server does.
  request.set(http::field::sec_websocket_version, "13");
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->on_accept(error); });
}

void WsClient::on_accept(beast::error_code error) {
  if (error) return;
  mailbox_ = std::make_shared<ClientMailbox>([weak = weak_from_this(), executor = ws_.get_executor()] {
    asio::post(executor, [weak] {
      if (const auto self = weak.lock()) self->handle_text();
    });
  });
  started();
  read_next();
}

void WsClient::started() { add_client(*dots_, ClientHandle(mailbox_), type_); }

void WsClient::stopping() {
  if (stopped_) return;
  stopped_ = true;
  stall_timer_.cancel();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
  retire();
}

// Nothing more is posted to the client, and what waited for it is let go.
void WsClient::retire() {
  if (retired_) return;
  retired_ = true;
  mailbox_->close();
  remove_client(*dots_, ClientHandle(mailbox_));
}

void WsClient::read_next() {
  ws_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->on_read(error);
  });
}

void WsClient::on_read(beast::error_code error) {
  // The peer's close, a broken connection or a protocol error (the stream
  // has sent its close frame then): the connection is over.
  if (error) {
    stopping();
    return;
  }
  if (ws_.got_text()) handle(beast::buffers_to_string(incoming_.data()));
  incoming_.consume(incoming_.size());
  read_next();
}

void WsClient::handle(std::string_view text) {
  IncomingMessage message{};
  try {
    message = read_incoming_message(text);
  } catch (const MessageError& failure) {
    log::error("Failed to parse message `{}`: {}", escape_controls(text), escape_controls(failure.what()));
    return;
  }
  switch (message.type) {
    case IncomingMessageType::Hello:
      log::debug("Got Hello message");
      break;
    case IncomingMessageType::Snapshot:
      send_to_clients(*dots_, snapshot_message(), ClientType::Snapshot);
      break;
  }
}

void WsClient::handle_text() {
  if (stopped_ || stalled_ || !ws_.is_open()) return;
  std::vector<Frame> batch;
  if (!mailbox_->take(batch, kBatchBytes)) return;
  writing_ = true;
  // A wait that has fired cannot be cancelled: it checks that its write is still the one under way.
  stall_timer_.expires_after(stall_timeout());
  stall_timer_.async_wait([self = shared_from_this(), write = ++writes_](beast::error_code error) {
    if (write == self->writes_) self->on_stall(error);
  });
  ws_.next_layer().write_texts(std::move(batch),
                               [self = shared_from_this()](beast::error_code error) { self->on_write(error); });
}

void WsClient::on_write(beast::error_code error) {
  writing_ = false;
  ++writes_;
  if (!stalled_) stall_timer_.cancel();
  if (error) {
    // The pending read fails in turn and stops the client.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    return;
  }
  if (stalled_) {
    // The peer read on after all: it gets the close frame with its reason.
    ws_.async_close(websocket::close_reason(websocket::close_code::policy_error, "no write progress"),
                    [self = shared_from_this()](beast::error_code) {});
    return;
  }
  handle_text();
}

// The peer took nothing of a write for the stall time. The write stays under
// way, so the close frame can only follow it; a peer that never reads never
// gets it, and the connection ends after the close time-out.
void WsClient::on_stall(beast::error_code error) {
  if (error || stopped_ || stalled_ || !writing_) return;
  stalled_ = true;
  log::warn("Closing {}: no write progress for {} ms while texts wait for it", ClientHandle(mailbox_).debug_text(),
            stall_timeout().count());
  retire();
  stall_timer_.expires_after(kCloseTimeout);
  stall_timer_.async_wait([self = shared_from_this()](beast::error_code wait_error) {
    if (wait_error) return;
    beast::error_code ignored;
    beast::get_lowest_layer(self->ws_).socket().close(ignored);
  });
}

}  // namespace crv
