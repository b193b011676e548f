#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/beast/http.hpp>

namespace crv {

struct HandshakeRefusal {
  boost::beast::http::status status;
  std::string_view reason;  // the reason phrase of the answer's status line
};

// The checks of a WebSocket opening handshake, in order; the first that
// fails gives the answer. Versions 13, 8 and 7 are taken (they share the
// framing and the accept key). An Origin naming another host and port than
// Host is refused, so no page of another site reads the graphs; a client
// without Origin (a program) is accepted. A server bound to a loopback
// address (`loopback_port` set to the port it serves) also refuses a Host
// that names anything but a loopback address or localhost with that port, so
// no page can reach it through a DNS name that points at 127.0.0.1.
std::optional<HandshakeRefusal> check_handshake(const boost::beast::http::request_header<>& request,
                                                std::optional<std::uint16_t> loopback_port = std::nullopt);

// The answer to a refused upgrade: the status, the reason phrase, no body.
boost::beast::http::response<boost::beast::http::empty_body> refusal_response(
    const HandshakeRefusal& refusal, unsigned http_version);

}  // namespace crv
