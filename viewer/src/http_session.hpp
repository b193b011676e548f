#pragma once
// One HTTP connection: reads requests, answers them from the embedded files
// and hands WebSocket routes over to accept_websocket.

#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "app.hpp"
#include "file_service.hpp"

namespace crv {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // Runs on the worker that owns `app`.
  HttpSession(boost::asio::ip::tcp::socket socket, const App& app);

  void run();

 private:
  void read_request();
  void on_read(boost::beast::error_code error);
  void on_write(boost::beast::error_code error, bool keep_alive);
  void close();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::optional<FileResponse> response_;
  const App& app_;
  bool first_request_ = true;
};

}  // namespace crv
