#include "http_server.hpp"

#include <algorithm>
#include <sys/resource.h>

#include <csignal>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "error.hpp"
#include "http_session.hpp"
#include "log.hpp"

namespace crv {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Descriptors kept free below the process's limit for files, pipes and the
// like, so that a flood of connections never leaves the server unable to work.
constexpr int kSpareDescriptors = 16;

int descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

Error system_error(const boost::system::error_code& code) {
  return Error(fmt::format("{} (os error {})", code.message(), code.value()));
}

std::optional<tcp::acceptor> listen_on(asio::io_context& context, const tcp::endpoint& endpoint,
                                       boost::system::error_code& failure) {
  tcp::acceptor acceptor(context);
  acceptor.open(endpoint.protocol(), failure);
  if (!failure) {
    acceptor.set_option(asio::socket_base::reuse_address(true), failure);
  }
  if (!failure) {
    acceptor.bind(endpoint, failure);
  }
  if (!failure) {
    acceptor.listen(asio::socket_base::max_listen_connections, failure);
  }
  if (failure) {
    return std::nullopt;
  }
  return acceptor;
}

}  // namespace

HttpWorker::HttpWorker(const AppFactory& factory)
    : work_(asio::make_work_guard(context_)), thread_([this, factory] {
        app_.emplace(factory());
        context_.run();
      }) {
  // The context sets up its reactor (descriptors of its own) with the first
  // socket made on it; made now, it cannot fail later, when descriptors may
  // have run out, and take the server down with it.
  const tcp::socket reactor_warm_up(context_);
}

HttpWorker::~HttpWorker() {
  stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void HttpWorker::serve(tcp::socket socket) {
  asio::post(context_, [this, socket = std::move(socket)]() mutable {
    std::make_shared<HttpSession>(std::move(socket), *app_)->run();
  });
}

void HttpWorker::stop() {
  work_.reset();
  context_.stop();
}

HttpServer::HttpServer(asio::io_context& main, AppFactory factory)
    : main_(main), factory_(std::move(factory)), signals_(main, SIGINT, SIGTERM) {}

HttpServer::~HttpServer() = default;

void HttpServer::bind(const std::string& host, std::uint16_t port) {
  tcp::resolver resolver(main_);
  boost::system::error_code failure;
  const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, failure);
  if (failure) {
    throw system_error(failure);
  }
  for (const auto& entry : endpoints) {
    if (auto acceptor = listen_on(main_, entry.endpoint(), failure)) {
      acceptors_.push_back(std::move(*acceptor));
    }
  }
  if (acceptors_.empty()) {
    throw system_error(failure);
  }
}

bool HttpServer::bound_to_loopback() const {
  return std::all_of(acceptors_.begin(), acceptors_.end(), [](const tcp::acceptor& acceptor) {
    boost::system::error_code ignored;
    return acceptor.local_endpoint(ignored).address().is_loopback();
  });
}

void HttpServer::run() {
  const auto threads = std::thread::hardware_concurrency();
  for (unsigned i = 0; i < (threads ? threads : 2); ++i) {
    workers_.push_back(std::make_unique<HttpWorker>(factory_));
  }
  // Linux hands out the lowest free descriptor, so an accepted socket's
  // number tells how many are in use.
  descriptor_cap_ = descriptor_limit() - kSpareDescriptors;
  for (auto& acceptor : acceptors_) {
    accept(acceptor);
  }

  signals_.async_wait([this](const boost::system::error_code& error, int) {
    if (error) {
      return;
    }
    for (auto& acceptor : acceptors_) {
      boost::system::error_code ignored;
      acceptor.close(ignored);
    }
  });
  main_.run();
  main_.restart();
  workers_.clear();
}

void HttpServer::accept(tcp::acceptor& acceptor) {
  auto& worker = next_worker();
  acceptor.async_accept(worker.context(), [this, &acceptor, &worker](boost::system::error_code error,
                                                                      tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor.is_open()) {
      return;
    }
    if (error) {
      // Out of descriptors and the like: try again shortly rather than spin.
      log::error("Failed to accept a connection: {}", error.message());
      auto timer = std::make_shared<asio::steady_timer>(main_, std::chrono::milliseconds(100));
      timer->async_wait([this, &acceptor, timer](boost::system::error_code) {
        if (acceptor.is_open()) {
          accept(acceptor);
        }
      });
      return;
    }
    if (admit(socket)) {
      worker.serve(std::move(socket));
    }
    accept(acceptor);
  });
}

bool HttpServer::admit(tcp::socket& socket) {
  const bool admitted = socket.native_handle() < descriptor_cap_;
  if (!admitted && !at_cap_) {
    log::warn("Connection limit reached: {} descriptors in use, {} allowed; new connections are refused until "
              "others close",
              socket.native_handle() + 1, descriptor_cap_);
  } else if (admitted && at_cap_) {
    log::info("Accepting connections again");
  }
  at_cap_ = !admitted;
  return admitted;  // a refused socket is closed as it goes out of scope
}

HttpWorker& HttpServer::next_worker() {
  auto& worker = *workers_[next_];
  next_ = (next_ + 1) % workers_.size();
  return worker;
}

}  // namespace crv
