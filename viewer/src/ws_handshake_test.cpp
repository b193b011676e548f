#include "ws_handshake.hpp"

#include <gtest/gtest.h>

namespace crv {
namespace {

namespace http = boost::beast::http;

struct HandshakeCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> changes;  // an empty value drops the header
  unsigned status;  // 0: accepted
  std::string reason;
  std::optional<std::uint16_t> loopback_port = std::nullopt;  // set: the server is bound to loopback
};

class HandshakeTest : public testing::TestWithParam<HandshakeCase> {};

TEST_P(HandshakeTest, ChecksInOrder) {
  http::request_header<> request;
  request.method(http::verb::get);
  request.target("/ws/");
  request.set(http::field::host, "127.0.0.1:3000");
  request.set(http::field::upgrade, "websocket");
  request.set(http::field::connection, "Upgrade");
  request.set(http::field::sec_websocket_version, "13");
  request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  for (const auto& [name, value] : GetParam().changes) {
    if (value.empty()) {
      request.erase(name);
    } else {
      request.set(name, value);
    }
  }
  const auto refusal = check_handshake(request, GetParam().loopback_port);
  if (GetParam().status == 0) {
    EXPECT_FALSE(refusal) << refusal->reason;
  } else {
    ASSERT_TRUE(refusal);
    EXPECT_EQ(static_cast<unsigned>(refusal->status), GetParam().status);
    EXPECT_EQ(refusal->reason, GetParam().reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HandshakeTest,
    testing::Values(
        HandshakeCase{"valid", {}, 0, ""},
        HandshakeCase{"tokens in lists and any case",
                      {{"Upgrade", "foo, WebSocket"}, {"Connection", "keep-alive, upgrade"}}, 0, ""},
        HandshakeCase{"version 8", {{"Sec-WebSocket-Version", "8"}}, 0, ""},
        HandshakeCase{"version 7", {{"Sec-WebSocket-Version", "7"}}, 0, ""},
        HandshakeCase{"no upgrade", {{"Upgrade", ""}}, 400, "No WebSocket Upgrade header found"},
        HandshakeCase{"upgrade to another protocol", {{"Upgrade", "h2c"}}, 400, "No WebSocket Upgrade header found"},
        HandshakeCase{"no upgrade before no connection", {{"Upgrade", ""}, {"Connection", ""}}, 400,
                      "No WebSocket Upgrade header found"},
        HandshakeCase{"no connection upgrade", {{"Connection", "keep-alive"}}, 400, "No Connection upgrade"},
        HandshakeCase{"no version", {{"Sec-WebSocket-Version", ""}}, 400, "WebSocket version header is required"},
        HandshakeCase{"version 12", {{"Sec-WebSocket-Version", "12"}}, 400, "Unsupported WebSocket version"},
        HandshakeCase{"no key", {{"Sec-WebSocket-Key", ""}}, 400, "Handshake error"},
        HandshakeCase{"overlong key", {{"Sec-WebSocket-Key", std::string(30, 'A')}}, 400, "Handshake error"},
        HandshakeCase{"same origin", {{"Origin", "http://127.0.0.1:3000"}}, 0, ""},
        HandshakeCase{"same origin, default port", {{"Host", "Example.test"}, {"Origin", "http://example.test"}}, 0,
                      ""},
        HandshakeCase{"same IPv6 origin", {{"Host", "[::1]:3000"}, {"Origin", "http://[::1]:3000"}}, 0, ""},
        HandshakeCase{"other host", {{"Origin", "http://evil.test:3000"}}, 403, "Forbidden"},
        HandshakeCase{"other port", {{"Origin", "http://127.0.0.1:8080"}}, 403, "Forbidden"},
        HandshakeCase{"https default port", {{"Host", "a.test"}, {"Origin", "https://a.test"}}, 403, "Forbidden"},
        HandshakeCase{"opaque origin", {{"Origin", "null"}}, 403, "Forbidden"},
        HandshakeCase{"loopback host", {}, 0, "", 3000},
        HandshakeCase{"loopback host names", {{"Host", "LocalHost:3000"}}, 0, "", 3000},
        HandshakeCase{"other loopback address", {{"Host", "127.4.5.6:3000"}}, 0, "", 3000},
        HandshakeCase{"IPv6 loopback", {{"Host", "[::1]:3000"}}, 0, "", 3000},
        HandshakeCase{"no port for port 80", {{"Host", "localhost"}}, 0, "", 80},
        HandshakeCase{"no port for another port", {{"Host", "localhost"}}, 403, "Forbidden", 3000},
        HandshakeCase{"loopback, other port", {{"Host", "127.0.0.1:3001"}}, 403, "Forbidden", 3000},
        HandshakeCase{"a name that points at loopback", {{"Host", "evil.example:3000"}, {"Origin", "http://evil.example:3000"}},
                      403, "Forbidden", 3000},
        HandshakeCase{"an outside address", {{"Host", "192.0.2.1:3000"}}, 403, "Forbidden", 3000},
        HandshakeCase{"unbracketed IPv6", {{"Host", "::1"}}, 403, "Forbidden", 80},
        HandshakeCase{"no host", {{"Host", ""}}, 403, "Forbidden", 3000},
        HandshakeCase{"any host when shared", {{"Host", "evil.example:3000"}, {"Origin", "http://evil.example:3000"}}, 0,
                      ""},
        HandshakeCase{"origin checked last", {{"Origin", "http://evil.test"}, {"Sec-WebSocket-Version", "99"}}, 400,
                      "Unsupported WebSocket version"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (auto& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(HandshakeTest, RefusalCarriesTheReasonPhrase) {
  const auto response = refusal_response({http::status::bad_request, "No Connection upgrade"}, 11);
  EXPECT_EQ(response.result_int(), 400u);
  EXPECT_EQ(response.reason(), "No Connection upgrade");
  EXPECT_EQ(response[http::field::content_length], "0");
}

}  // namespace
}  // namespace crv
