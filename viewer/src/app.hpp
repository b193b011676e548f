#pragma once
// What each HTTP worker owns: its handle of the shared state and its own
// embedded-file table.

#include <memory>

#include "crv_dots.hpp"
#include "embedded_resources.hpp"

namespace crv {

struct App {
  std::shared_ptr<CrvDots> dots;
  ResourceTable resources;
};

inline App app_factory(const std::shared_ptr<CrvDots>& dots) { return App{dots, generate_resources()}; }

}  // namespace crv
