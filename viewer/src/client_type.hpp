#pragma once

#include <string_view>

namespace crv {

// Fixed by the route of the connection: a page on /ws/, a snapshot client on /snapshot/.
enum class ClientType { Viewer = 0, Snapshot = 1 };

constexpr std::string_view to_string(ClientType type) {
  return type == ClientType::Viewer ? "Viewer" : "Snapshot";
}

}  // namespace crv
