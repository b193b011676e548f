#pragma once
// The HTTP server: listeners on the main thread's event loop, worker threads
// that each run their own event loop with their own App, and an orderly stop
// on SIGINT or SIGTERM.

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>

#include "app.hpp"

namespace crv {

using AppFactory = std::function<App()>;

class HttpWorker {
 public:
  explicit HttpWorker(const AppFactory& factory);
  ~HttpWorker();
  HttpWorker(const HttpWorker&) = delete;
  HttpWorker& operator=(const HttpWorker&) = delete;

  boost::asio::io_context& context() { return context_; }

  // Starts a session for a socket accepted onto this worker's context.
  void serve(boost::asio::ip::tcp::socket socket);

  void stop();

 private:
  std::optional<App> app_;  // built and used on the worker's thread
  boost::asio::io_context context_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

class HttpServer {
 public:
  // One worker per logical processor, two when the system reports none.
  HttpServer(boost::asio::io_context& main, AppFactory factory);
  ~HttpServer();

  // Binds every address that the host name resolves to; throws Error with
  // the system's reason when none can be bound.
  void bind(const std::string& host, std::uint16_t port);

  // Whether every bound address is a loopback one (decided from the resolved
  // addresses, so "localhost" counts).
  bool bound_to_loopback() const;

  // Serves on the main context until SIGINT or SIGTERM, which are caught from
  // construction on.
  void run();

 private:
  void accept(boost::asio::ip::tcp::acceptor& acceptor);
  bool admit(boost::asio::ip::tcp::socket& socket);
  HttpWorker& next_worker();

  boost::asio::io_context& main_;
  AppFactory factory_;
  boost::asio::signal_set signals_;  // set up before the bind, so no stop is lost
  std::list<boost::asio::ip::tcp::acceptor> acceptors_;
  std::vector<std::unique_ptr<HttpWorker>> workers_;
  std::size_t next_ = 0;
  int descriptor_cap_ = 0;  // an accepted socket at or above it is refused
  bool at_cap_ = false;     // main thread only
};

}  // namespace crv
