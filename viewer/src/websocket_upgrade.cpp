#include "websocket_upgrade.hpp"

#include <boost/beast/http/write.hpp>

namespace crv {

namespace beast = boost::beast;
namespace http = beast::http;

void accept_websocket(beast::tcp_stream stream, http::request<http::string_body> request, ClientType,
                      std::shared_ptr<CrvDots>) {
  struct Answer {
    beast::tcp_stream stream;
    http::response<http::string_body> response;
  };
  auto answer = std::make_shared<Answer>(Answer{std::move(stream), {http::status::not_implemented, request.version()}});
  answer->response.set(http::field::content_type, "text/plain; charset=utf-8");
  answer->response.body() = "WebSocket clients are not supported yet";
  answer->response.keep_alive(false);
  answer->response.prepare_payload();
  http::async_write(answer->stream, answer->response, [answer](beast::error_code, std::size_t) {
    beast::error_code ignored;
    answer->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  });
}

}  // namespace crv
