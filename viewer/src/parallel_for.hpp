#pragma once

#include <cstddef>
#include <functional>

namespace crv {

// How many threads parallel_for uses for count items: at most max_threads,
// the cores and count, and at least one when there is an item.
std::size_t parallel_threads(std::size_t count, std::size_t max_threads);

// Calls work(item, thread) for every item below count on `threads` threads
// (the calling one among them, parallel_threads gives the number); thread
// tells a call's thread (0 to threads - 1), so each can have state of its
// own. Returns when all calls have returned; they may run in any order, and
// work must not throw.
void parallel_for(std::size_t count, std::size_t threads, const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace crv
