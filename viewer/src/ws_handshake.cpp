#include "ws_handshake.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include <boost/asio/ip/address.hpp>

namespace crv {
namespace http = boost::beast::http;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool has_token(const http::request_header<>& request, http::field name, std::string_view token) {
  const auto found = request.find(name);
  return found != request.end() && http::token_list(found->value()).exists(token);
}

// "host:port" in lower case, the port made explicit.
std::string with_port(std::string_view authority, std::string_view default_port) {
  std::string text = lower(trim(authority));
  const auto bracket = text.rfind(']');
  const auto colon = text.rfind(':');
  const bool has_port = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  if (!has_port) {
    text += ':';
    text += default_port;
  }
  return text;
}

bool same_origin(std::string_view origin, std::string_view host) {
  const auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return false;  // "null" and other opaque origins
  const std::string scheme = lower(origin.substr(0, scheme_end));
  const std::string_view default_port = scheme == "https" ? "443" : "80";
  std::string_view authority = origin.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find('/'));
  return with_port(authority, default_port) == with_port(host, "80");
}

// "localhost", an IPv4 loopback address or a bracketed IPv6 one, as a Host writes them.
bool is_loopback_name(std::string_view host) {
  if (host == "localhost") return true;
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  boost::system::error_code failure;
  const auto address = boost::asio::ip::make_address(host, failure);
  return !failure && address.is_loopback() && address.is_v6() == bracketed;
}

bool names_loopback(std::string_view host, std::uint16_t port) {
  const std::string authority = with_port(host, "80");
  const auto colon = authority.rfind(':');
  return is_loopback_name(std::string_view(authority).substr(0, colon)) &&
         authority.substr(colon + 1) == std::to_string(port);
}

}  // namespace

std::optional<HandshakeRefusal> check_handshake(const http::request_header<>& request,
                                                std::optional<std::uint16_t> loopback_port) {
  if (!has_token(request, http::field::upgrade, "websocket")) {
    return HandshakeRefusal{http::status::bad_request, "No WebSocket Upgrade header found"};
  }
  if (!has_token(request, http::field::connection, "upgrade")) {
    return HandshakeRefusal{http::status::bad_request, "No Connection upgrade"};
  }
  const auto version = request.find(http::field::sec_websocket_version);
  if (version == request.end()) {
    return HandshakeRefusal{http::status::bad_request, "WebSocket version header is required"};
  }
  const std::string_view number = trim(version->value());
  if (number != "13" && number != "8" && number != "7") {
    return HandshakeRefusal{http::status::bad_request, "Unsupported WebSocket version"};
  }
  const auto key = request.find(http::field::sec_websocket_key);
  // 16 random bytes in base64 are 24 characters.
  if (key == request.end() || trim(key->value()).empty() || trim(key->value()).size() > 24) {
    return HandshakeRefusal{http::status::bad_request, "Handshake error"};
  }
  const auto origin = request.find(http::field::origin);
  if (origin != request.end() && !same_origin(trim(origin->value()), request[http::field::host])) {
    return HandshakeRefusal{http::status::forbidden, "Forbidden"};
  }
  if (loopback_port && !names_loopback(request[http::field::host], *loopback_port)) {
    return HandshakeRefusal{http::status::forbidden, "Forbidden"};
  }
  return std::nullopt;
}

http::response<http::empty_body> refusal_response(const HandshakeRefusal& refusal, unsigned http_version) {
  http::response<http::empty_body> response{refusal.status, http_version};
  response.reason(refusal.reason);
  response.content_length(0);
  return response;
}

}  // namespace crv
