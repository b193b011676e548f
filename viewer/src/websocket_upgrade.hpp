#pragma once
// Where the HTTP session hands a GET of /ws/ or /snapshot/.

#include <memory>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "client_type.hpp"

namespace crv {

struct CrvDots;

// Takes over the connection: runs the WebSocket handshake of the request and
// the client session of the given kind, or answers the handshake error.
void accept_websocket(boost::beast::tcp_stream stream,
                      boost::beast::http::request<boost::beast::http::string_body> request, ClientType type,
                      std::shared_ptr<CrvDots> dots);

}  // namespace crv
