#include "client_list.hpp"

#include <fmt/format.h>

namespace crv {

std::string ClientList::debug_text() const {
  const std::unique_lock lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return "Mutex { data: <locked> }";
  }
  return fmt::format("Mutex {{ data: [{} clients] }}", clients.size());
}

}  // namespace crv
