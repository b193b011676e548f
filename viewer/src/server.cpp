/*
 * Decides whether this process serves at all, then binds and runs the HTTP server. A false from
 * check_running, whether this copy is single or the hand-over returned false, leads on to serving.
 * Failures of binding and running are wrapped in an Error that keeps the cause.
 */
#include "server.hpp"

#include "app.hpp"
#include "crv_dots.hpp"
#include "error.hpp"
#include "http_server.hpp"
#include "log.hpp"
#include "page_opening.hpp"

namespace crv {

bool check_running(const CrvDots& dots) {
  if (dots.instance->is_single()) {
    return false;
  }
  log::info("Server already running, trying to open dot file");
  return open_dot_file_or_page(dots);
}

void run_server(const std::shared_ptr<CrvDots>& dots, boost::asio::io_context& main) {
  if (check_running(*dots)) {
    return;
  }
  log::info("Starting server on http://{}:{}", url_host(dots->args.address), dots->args.port);
  if (dots->args.dot_file || dots->args.open) {
    schedule_delayed_open(dots);
  }

  HttpServer server(main, [dots] { return app_factory(dots); });
  try {
    server.bind(dots->args.address, dots->args.port);
  } catch (const Error& cause) {
    throw Error("Couldn't bind adresss", cause);
  }
  // Known only after bind, and needed before run: accept_websocket reads it to choose the port it
  // passes to the handshake check.
  dots->loopback_bound = server.bound_to_loopback();
  try {
    server.run();
  } catch (const std::exception& cause) {
    throw Error("Couldn't run server", Error(cause.what()));
  }
}

}  // namespace crv
