/*
 * Runs one connection as a loop: read_request reads, on_read answers, and on_write goes back to
 * read_request while the connection is kept alive. Each pending operation holds a shared pointer
 * to the session, so returning without starting another lets the session go, and its socket with
 * it. A WebSocket route leaves the loop for good, as the stream itself is moved away.
 */
#include "http_session.hpp"

#include <chrono>

#include <boost/asio/dispatch.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "test_settings.hpp"
#include "websocket_upgrade.hpp"

namespace crv {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(30);

// How long a new connection may take to send its first request (a page's
// upgrade among them): a peer that connects and never finishes gives its
// descriptor back after this. Tests shorten it.
std::chrono::milliseconds first_request_timeout() {
  static const auto timeout = test_duration("CRV_DOTS_TEST_HANDSHAKE_TIMEOUT_MS", std::chrono::seconds(10));
  return timeout;
}
constexpr std::uint64_t kBodyLimit = 64 * 1024;

std::optional<ClientType> websocket_route(const http::request<http::string_body>& request) {
  if (request.method() != http::verb::get) {
    return std::nullopt;
  }
  // The query is cut off first: "/ws/?a=1" matches as "/ws/", while "/ws" without the final slash
  // does not match. With no '?', find returns npos and substr keeps the whole target.
  const auto path = request.target().substr(0, request.target().find('?'));
  if (path == "/ws/") {
    return ClientType::Viewer;
  }
  if (path == "/snapshot/") {
    return ClientType::Snapshot;
  }
  return std::nullopt;
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, const App& app)
    : stream_(std::move(socket)), app_(app) {}

void HttpSession::run() {
  boost::asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_request(); });
}

void HttpSession::read_request() {
  // A parser takes a single message, so each request gets a new one; buffer_ stays, as it may
  // already hold the start of the next request.
  parser_.emplace();
  parser_->body_limit(kBodyLimit);
  if (first_request_) {
    stream_.expires_after(first_request_timeout());
    first_request_ = false;
  } else {
    stream_.expires_after(kRequestTimeout);
  }
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
}

void HttpSession::on_read(beast::error_code error) {
  if (error == http::error::end_of_stream) {
    close();
    return;
  }
  if (error) {
    return;
  }
  auto request = parser_->release();
  if (const auto route = websocket_route(request)) {
    stream_.expires_never();
    accept_websocket(std::move(stream_), std::move(request), *route, app_.dots);
    return;
  }
  // Held in a member because async_write refers to it until on_write resets it. The deadline set
  // in read_request keeps running and covers this write too.
  response_ = serve_embedded_file(app_.resources, request);
  response_->keep_alive(request.keep_alive());
  const bool keep_alive = response_->keep_alive();
  http::async_write(stream_, *response_,
                    [self = shared_from_this(), keep_alive](beast::error_code write_error, std::size_t) {
                      self->on_write(write_error, keep_alive);
                    });
}

void HttpSession::on_write(beast::error_code error, bool keep_alive) {
  response_.reset();
  if (error) {
    return;
  }
  if (!keep_alive) {
    close();
    return;
  }
  read_request();
}

void HttpSession::close() {
  beast::error_code ignored;
  // Ends the sending side only; the descriptor is freed with the session.
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace crv
