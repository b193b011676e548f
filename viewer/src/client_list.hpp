#pragma once
// The connected WebSocket clients of one kind, behind a lock of their own.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace crv {

class WsClient;

class ClientList {
 public:
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<WsClient>> clients;  // in order of registration; guarded by mutex

  // The debug text; "<locked>" while another thread holds the list.
  std::string debug_text() const;
};

}  // namespace crv
