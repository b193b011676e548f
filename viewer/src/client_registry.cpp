#include "client_registry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "crv_dots.hpp"
#include "dot_listing.hpp"
#include "log.hpp"

namespace crv {
namespace {

ClientList& list_of(CrvDots& dots, ClientType type) {
  return type == ClientType::Viewer ? *dots.viewer_clients : *dots.snapshot_clients;
}

// The fields of a client span, made only when the span is recorded: the
// state's debug text is not free.
template <typename MakeFields>
log::Fields span_fields(MakeFields make) {
  return log::enabled(log::Level::Trace) ? make() : log::Fields{};
}

}  // namespace

void add_client(CrvDots& dots, ClientHandle client, ClientType type) {
  const log::Span span(log::Level::Trace, "add_client", span_fields([&] {
                         return log::Fields{{"self", fmt::format("{}", dots)},
                                            {"client", client.debug_text()},
                                            {"client_type", std::string(to_string(type))}};
                       }));
  {
    ClientList& list = list_of(dots, type);
    const std::lock_guard lock(list.mutex);
    log::info("{} Client added: {}", to_string(type), client.debug_text());
    list.clients.push_back(client);
  }
  if (type == ClientType::Viewer) {
    send_all_dots(dots, std::move(client));
  }
}

void remove_client(CrvDots& dots, const ClientHandle& client) {
  // Ending the process below skips its destructor: that span is never closed.
  const log::Span span(log::Level::Trace, "remove_client", span_fields([&] {
                         return log::Fields{{"self", fmt::format("{}", dots)}, {"addr", client.debug_text()}};
                       }));
  log::info("Client removed: {}", client.debug_text());
  {
    const std::lock_guard snapshot_lock(dots.snapshot_clients->mutex);
    std::erase(dots.snapshot_clients->clients, client);
    const std::lock_guard viewer_lock(dots.viewer_clients->mutex);
    std::erase(dots.viewer_clients->clients, client);
    if (dots.exit_on_socket_close && dots.viewer_clients->clients.empty()) {
      log::info("No more clients, exiting");
      std::fflush(nullptr);
      // At once, both lists still held: no client can register in between.
      std::_Exit(0);
    }
  }
}

void send_to_clients(CrvDots& dots, std::string text, ClientType type) {
  ClientList& list = list_of(dots, type);
  // One frame, held once however many mailboxes hold it.
  const Frame frame(std::move(text));
  const std::lock_guard lock(list.mutex);
  for (const auto& client : list.clients) {
    client.post(frame);
  }
}

}  // namespace crv
