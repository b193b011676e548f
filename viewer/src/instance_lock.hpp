#pragma once
// The one-copy lock: an abstract Unix socket bound to the lock name. The
// kernel releases the name when the process ends in any way.

#include <string>

namespace crv {

class InstanceLock {
 public:
  // Throws std::system_error when the lock cannot be created.
  explicit InstanceLock(const std::string& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Whether this copy is the only one holding the name.
  bool is_single() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace crv
