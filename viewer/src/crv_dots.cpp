/*
 * Builds the state shared by the server and renders it for logs. create() works in a fixed order:
 * dot folder, one-copy lock, address, arguments and finally the folder watcher, turning the
 * failures it catches into FatalError. The debug text takes the lists' and the watcher's locks
 * only by trying, so formatting the state does not wait for them.
 */
#include "crv_dots.hpp"

#include <system_error>

#include "dot_watcher.hpp"
#include "error.hpp"
#include "log.hpp"

namespace crv {

std::string WatcherSlot::debug_text() const {
  const std::unique_lock lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return "Mutex { data: <locked> }";
  }
  return watcher ? "Mutex { data: Some(..) }" : "Mutex { data: None }";
}

std::string url_host(const std::string& address) {
  if (address.find(':') != std::string::npos && !address.starts_with('[')) {
    return "[" + address + "]";
  }
  return address;
}

std::shared_ptr<CrvDots> CrvDots::create(Args args) {
  auto dots = std::make_shared<CrvDots>();
  dots->crvdot_path = args.dotdir ? *args.dotdir : default_dot_dir();

  std::error_code failure;
  // A folder that already exists is not an error here; failure is set only when the folder cannot
  // be made.
  std::filesystem::create_directories(dots->crvdot_path, failure);
  if (failure) {
    throw FatalError(fmt::format("Failed to create dot directory: {} (os error {})", failure.message(),
                                 failure.value()));
  }

  dots->exit_on_socket_close = args.dot_file.has_value() || args.open;
  // The lock's name combines address and port, so copies serving on different ports get different
  // names.
  dots->id = fmt::format("crvdots-{}-{}", args.address, args.port);
  try {
    dots->instance = std::make_unique<InstanceLock>(dots->id);
  } catch (const std::system_error& lock_failure) {
    throw FatalError(fmt::format("Failed to create the one-copy lock {}: {} (os error {})", dots->id,
                                 lock_failure.what(), lock_failure.code().value()));
  }
  log::info("Instance {} is single: {}", dots->id, dots->instance->is_single());
  dots->http_address = fmt::format("http://{}:{}", url_host(args.address), args.port);
  // Moved only now, since the lines above still read the address, port and other options from
  // args.
  dots->args = std::move(args);

  // Last, so that the watcher is handed a state whose path, id and arguments are already filled
  // in.
  watch_dot_dir(dots);
  return dots;
}

}  // namespace crv

fmt::format_context::iterator fmt::formatter<crv::CrvDots>::format(const crv::CrvDots& dots,
                                                                    fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(),
                        "CrvDots {{ crvdot_path: {}, viewer_clients: {}, snapshot_clients: {}, dot_watcher: {}, "
                        "args: {}, id: {}, http_address: {}, exit_on_socket_close: {} }}",
                        crv::log::quoted(dots.crvdot_path), dots.viewer_clients->debug_text(),
                        dots.snapshot_clients->debug_text(), dots.dot_watcher.debug_text(),
                        dots.args, crv::log::quoted(dots.id), crv::log::quoted(dots.http_address),
                        dots.exit_on_socket_close);
}
