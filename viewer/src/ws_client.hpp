#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "client_mailbox.hpp"
#include "client_type.hpp"
#include "frame_stream.hpp"

namespace crv {

struct CrvDots;

// The actor of one WebSocket connection. It runs on the worker thread of its
// connection: registers itself once the handshake is done, handles incoming
// messages one at a time and writes the texts of its mailbox, one frame
// each, as many as a batch holds in one gathered write. Pings are answered
// and closing handshakes completed by the WebSocket stream; fragments are
// put together up to the message limit. A peer that takes nothing of a
// write for the stall time is closed (status 1008), so that it cannot pin
// texts in memory for ever; its page reconnects and lists again.
class WsClient : public std::enable_shared_from_this<WsClient> {
 public:
  static constexpr std::size_t kMessageLimit = 64 * 1024;

  WsClient(std::shared_ptr<CrvDots> dots, ClientType type, boost::beast::tcp_stream stream);
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;
  ~WsClient();

  // Answers the upgrade (the request has passed check_handshake) and runs.
  void run(boost::beast::http::request<boost::beast::http::string_body> request);

 private:
  void on_accept(boost::beast::error_code error);
  void started();
  void stopping();
  void read_next();
  void on_read(boost::beast::error_code error);
  void handle(std::string_view text);
  void handle_text();
  void on_write(boost::beast::error_code error);
  void on_stall(boost::beast::error_code error);
  void retire();

  std::shared_ptr<CrvDots> dots_;
  ClientType type_;
  boost::beast::websocket::stream<FrameStream> ws_;
  boost::beast::flat_buffer incoming_;
  std::shared_ptr<ClientMailbox> mailbox_;  // from the accepted handshake on
  bool writing_ = false;                    // a batch of texts is under way
  boost::asio::steady_timer stall_timer_;   // runs while a batch is under way
  std::uint64_t writes_ = 0;                // counts started and ended writes
  bool retired_ = false;                    // out of the registry, mailbox closed
  bool stalled_ = false;                    // closing: the peer stopped reading
  bool stopped_ = false;
};

}  // namespace crv
