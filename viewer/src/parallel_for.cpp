/*
 * Spreads items over threads that each fetch the next index from a shared counter, so slow items
 * do not hold up the rest.
 */
#include "parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace crv {

std::size_t parallel_threads(std::size_t count, std::size_t max_threads) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Three items, a limit of 8 and 4 cores give 3 threads; no items give 0.
  return std::min({std::max<std::size_t>(max_threads, 1), cores, count});
}

void parallel_for(std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t, std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto run = [&](std::size_t thread) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(i, thread);
  };
  // Declared after the counter and run, so the helpers are joined before either goes away.
  std::vector<std::jthread> helpers;
  helpers.reserve(threads);
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(run, t);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  run(0);
}

}  // namespace crv
