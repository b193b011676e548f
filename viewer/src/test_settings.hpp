#pragma once
// Times that tests shorten through the environment.

#include <chrono>

namespace crv {

// The milliseconds in the variable `name` when it holds a positive number,
// else `fallback`.
std::chrono::milliseconds test_duration(const char* name, std::chrono::milliseconds fallback);

}  // namespace crv
