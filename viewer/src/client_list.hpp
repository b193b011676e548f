#pragma once
// The connected WebSocket clients of one kind, behind a lock of their own.

#include <mutex>
#include <string>
#include <vector>

#include "client_mailbox.hpp"

namespace crv {

class ClientList {
 public:
  mutable std::mutex mutex;
  std::vector<ClientHandle> clients;  // in order of registration; guarded by mutex

  // The debug text; "<locked>" while another thread holds the list.
  std::string debug_text() const;
};

}  // namespace crv
