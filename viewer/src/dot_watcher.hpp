#pragma once

#include <memory>

namespace crv {

struct CrvDots;

// Starts watching the dot folder tree and stores the watcher in
// dots->dot_watcher; throws FatalError when the watch cannot start.
void watch_dot_dir(const std::shared_ptr<CrvDots>& dots);

}  // namespace crv
