#pragma once
// The viewer's shared state, built once at start-up and shared by every
// worker, the folder watcher and every client.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "args.hpp"
#include "cache_dir.hpp"
#include "client_list.hpp"
#include "frame_cache.hpp"
#include "instance_lock.hpp"

namespace crv {

// Keeps the folder watcher alive while it holds it.
struct WatcherSlot {
  mutable std::mutex mutex;
  std::shared_ptr<void> watcher;  // guarded by mutex

  std::string debug_text() const;
};

struct CrvDots {
  std::filesystem::path crvdot_path;
  std::shared_ptr<ClientList> viewer_clients = std::make_shared<ClientList>();
  std::shared_ptr<ClientList> snapshot_clients = std::make_shared<ClientList>();
  WatcherSlot dot_watcher;
  Args args;
  std::string id;
  std::string http_address;
  bool exit_on_socket_close = false;
  bool loopback_bound = false;
  FrameCache listed_frames;  // every bound address is a loopback one; set before serving
  std::unique_ptr<InstanceLock> instance;

  // Creates the dot folder, takes the one-copy lock and starts the folder
  // watcher; throws FatalError when one of them fails.
  static std::shared_ptr<CrvDots> create(Args args);
};

// The address as it stands in a URL: IPv6 literals in brackets.
std::string url_host(const std::string& address);

}  // namespace crv

template <>
struct fmt::formatter<crv::CrvDots> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const crv::CrvDots& dots, fmt::format_context& ctx) const;
};
