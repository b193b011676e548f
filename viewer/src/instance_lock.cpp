/*
 * Takes the lock by binding a socket to the name and holds it while the descriptor stays open. A
 * name already in use is not an error: fd_ stays at -1, which is_single reports as false.
 */
#include "instance_lock.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>

namespace crv {

InstanceLock::InstanceLock(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Abstract names begin with a NUL byte and take the rest of sun_path.
  if (name.size() + 1 > sizeof(address.sun_path)) {
    throw std::system_error(ENAMETOOLONG, std::generic_category(), "one-copy lock name too long");
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The length marks where the name ends, as zero bytes count in abstract names: for "abc" it is
  // the offset of sun_path plus 4.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "Could not create the one-copy lock");
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    fd_ = fd;
    return;
  }
  // Saved first, since close may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (error != EADDRINUSE) {
    throw std::system_error(error, std::generic_category(), "Could not take the one-copy lock");
  }
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

}  // namespace crv
