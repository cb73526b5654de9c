/*
 * Shares indices among Win32 threads and the calling thread through one atomic counter. Plays
 * overlap, a slim lock lets one ending run at a time, and the threads are waited for before the
 * count is returned.
 */
#include "suite/at_once.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace orbflick::host {

namespace {

// Lives on playAtOnce's stack and refers to the caller's functions, so it is valid only until that
// call returns; no thread may outlast it.
struct Shared {
    std::size_t count;
    const std::function<bool()>& stopped;
    const std::function<void(std::size_t)>& play;
    const std::function<void(std::size_t)>& ended;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> played{0};
    SRWLOCK endings = SRWLOCK_INIT;
};

void work(Shared& shared) {
    while (!shared.stopped()) {
        // Taking the index is one atomic step, so no item is played twice. Workers that find
        // nothing left still raise the counter beyond count.
        const std::size_t at = shared.next++;
        if (at >= shared.count) {
            return;
        }
        shared.play(at);
        ++shared.played;
        ::AcquireSRWLockExclusive(&shared.endings);
        shared.ended(at);
        ::ReleaseSRWLockExclusive(&shared.endings);
    }
}

// CreateThread passes its function a single pointer, which is why the state is gathered in one
// struct.
DWORD WINAPI worker(LPVOID shared) {
    work(*static_cast<Shared*>(shared));
    return 0;
}

} // namespace

std::size_t playAtOnce(std::size_t count, unsigned workers, const std::function<bool()>& stopped,
                       const std::function<void(std::size_t)>& play,
                       const std::function<void(std::size_t)>& ended) {
    Shared shared{count, stopped, play, ended};
    std::vector<HANDLE> threads;
    for (std::size_t i = 1; i < std::min<std::size_t>(std::max(workers, 1U), count); ++i) {
        // One that cannot be started leaves its share to the others.
        if (HANDLE thread = ::CreateThread(nullptr, 0, &worker, &shared, 0, nullptr)) {
            threads.push_back(thread);
        }
    }
    // The calling thread takes items as well, so they get played even when no thread could be
    // started.
    work(shared);
    for (HANDLE thread : threads) {
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
    return shared.played;
}

unsigned coreCount() {
    // The toolchain's std::thread::hardware_concurrency says 0 here.
    return std::max<unsigned>(1, ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

} // namespace orbflick::host
