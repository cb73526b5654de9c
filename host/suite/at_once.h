#pragma once

// Work shared among a few threads: the standard library's threads where the toolchain has them,
// the system's own on Windows, whose cross toolchain here has none.

#include <cstddef>
#include <functional>

namespace orbflick::host {

// Plays `play(i)` for each i from 0 to count - 1 on up to `workers` threads at once, taking the
// next i only while `stopped()` is false, and calls `ended(i)` for each played, one at a time,
// in the order they finish. Returns how many were played.
std::size_t playAtOnce(std::size_t count, unsigned workers, const std::function<bool()>& stopped,
                       const std::function<void(std::size_t)>& play,
                       const std::function<void(std::size_t)>& ended);

// How many cores this process may run on, at least 1: what --jobs is by default.
unsigned coreCount();

} // namespace orbflick::host
