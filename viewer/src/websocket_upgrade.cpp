/*
 * Takes a connection over from the HTTP session and either answers a refused handshake and ends
 * the sending side, or starts a WsClient on it.
 */
#include "websocket_upgrade.hpp"

#include <boost/beast/http/write.hpp>

#include "crv_dots.hpp"
#include "ws_client.hpp"
#include "ws_handshake.hpp"

namespace crv {

namespace beast = boost::beast;
namespace http = beast::http;

void accept_websocket(beast::tcp_stream stream, http::request<http::string_body> request, ClientType type,
                      std::shared_ptr<CrvDots> dots) {
  // Stays empty unless the server is bound to loopback; check_handshake gets it along with the
  // request.
  std::optional<std::uint16_t> loopback_port;
  if (dots->loopback_bound) {
    beast::error_code ignored;
    loopback_port = stream.socket().local_endpoint(ignored).port();
  }
  if (const auto refusal = check_handshake(request, loopback_port)) {
    // Nothing is registered or logged for a refused upgrade.
    struct Answer {
      beast::tcp_stream stream;
      http::response<http::empty_body> response;
    };
    // The write outlives this function, so the handler's shared pointer keeps both stream and
    // response alive until it completes.
    auto answer = std::make_shared<Answer>(Answer{std::move(stream), refusal_response(*refusal, request.version())});
    answer->response.keep_alive(false);
    http::async_write(answer->stream, answer->response, [answer](beast::error_code, std::size_t) {
      beast::error_code ignored;
      // Ends only the sending direction, after the response has been written, so the peer sees the
      // end of the stream behind the full answer.
      answer->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    });
    return;
  }
  // The client must be owned by a shared_ptr, because run calls shared_from_this; its pending
  // handlers then keep it alive.
  std::make_shared<WsClient>(std::move(dots), type, std::move(stream))->run(std::move(request));
}

}  // namespace crv
