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

namespace crv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

WsClient::WsClient(std::shared_ptr<CrvDots> dots, ClientType type, beast::tcp_stream stream)
    : dots_(std::move(dots)), type_(type), ws_(std::move(stream)) {}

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
  ws_.auto_fragment(false);
  ws_.text(true);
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
  mailbox_->close();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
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
  if (stopped_) return;
  outgoing_ = mailbox_->take();
  if (!outgoing_) return;
  ws_.async_write(asio::buffer(outgoing_.text()), [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->on_write(error);
  });
}

void WsClient::on_write(beast::error_code error) {
  if (error) {
    // The pending read fails in turn and stops the client.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    return;
  }
  handle_text();
}

}  // namespace crv
