#include "dot_watcher.hpp"

#include "crv_dots.hpp"
#include "log.hpp"

namespace crv {

void watch_dot_dir(const std::shared_ptr<CrvDots>& dots) {
  log::info("Watching dot files in {}", log::quoted(dots->crvdot_path));
}

}  // namespace crv
