#pragma once

#include <memory>

#include <boost/asio/io_context.hpp>

namespace crv {

struct CrvDots;

// Whether another copy holds the lock and was handed the file or the page
// opening. Throws Error or CopyError when that hand-over fails.
bool check_running(const CrvDots& dots);

// Hands over to a running copy, or serves on the main context until SIGINT
// or SIGTERM. Throws Error ("Couldn't bind adresss", "Couldn't run server").
void run_server(const std::shared_ptr<CrvDots>& dots, boost::asio::io_context& main);

}  // namespace crv
