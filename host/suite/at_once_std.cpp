/*
 * Hands out indices from one atomic counter to a pool of std::thread workers that includes the
 * calling thread. Plays overlap, endings take turns under a mutex, and the pool is joined before
 * the count is returned.
 */
#include "suite/at_once.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orbflick::host {

std::size_t playAtOnce(std::size_t count, unsigned workers, const std::function<bool()>& stopped,
                       const std::function<void(std::size_t)>& play,
                       const std::function<void(std::size_t)>& ended) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> played{0};
    std::mutex endings;
    const auto work = [&] {
        while (!stopped()) {
            // No two threads get the same index. The counter runs past count as workers finish, so
            // the number played is counted apart.
            const std::size_t at = next++;
            if (at >= count) {
                return;
            }
            play(at);
            ++played;
            const std::lock_guard<std::mutex> lock(endings);
            ended(at);
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the caller works too: 8 workers for 3 items start 2 threads, and 0
    // workers count as 1.
    for (std::size_t i = 1; i < std::min<std::size_t>(std::max(workers, 1U), count); ++i) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return played;
}

unsigned coreCount() {
    return std::max(1U, std::thread::hardware_concurrency());
}

} // namespace orbflick::host
