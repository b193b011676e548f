/*
 * Reads a duration from the environment; unset, non-numeric, zero and negative values give the
 * fallback, while "250ms" counts as 250.
 */
#include "test_settings.hpp"

#include <cstdlib>

namespace crv {

std::chrono::milliseconds test_duration(const char* name, std::chrono::milliseconds fallback) {
  const char* text = std::getenv(name);
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? std::chrono::milliseconds(value) : fallback;
}

}  // namespace crv
