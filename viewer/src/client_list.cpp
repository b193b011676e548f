/*
 * Renders a client list as text without ever waiting for its lock: when another thread holds it, a
 * fixed placeholder is returned.
 */
#include "client_list.hpp"

#include <fmt/format.h>

namespace crv {

std::string ClientList::debug_text() const {
  const std::unique_lock lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return "Mutex { data: <locked> }";
  }
  std::string text = "Mutex { data: [";
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (i != 0) text += ", ";
    text += clients[i].debug_text();
  }
  return text + "] }";
}

}  // namespace crv
