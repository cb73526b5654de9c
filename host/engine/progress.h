#pragma once

#include <atomic>
#include <cstdint>

namespace orbflick::host {

// Where a session is, written as it goes by the process that plays it and read by the one
// that supervises it, from a page both map; in one process it is only memory. Plain stores:
// nothing here costs a system call, so a tick stays as cheap as it was.
struct Progress {
    // Outside a statement, what the session was doing.
    enum class Step : std::uint32_t {
        Starting,      // before the module is loaded
        LoadingModule, // the module's static set-up
        OnLoad,        // onLoad at the start
        Playing,       // statements: see source and statement
        OnUnload,      // at the end
        DeleteMe,
        Teardown,    // the module's static teardown at the end
        WatchReload, // --watch loading the changed file again
        Ended,       // the session ended on its own terms
    };
    // What the supervisor asks of the session, checked between ticks and between statements.
    enum class Request : std::uint32_t {
        None,
        Interrupt, // stop the running statement and take the next
        Stop,      // end the session in order; signal says why
    };

    std::atomic<Step> step{Step::Starting};
    std::atomic<std::uint32_t> source{0};       // 1-based among the session's sources; 0 none yet
    std::atomic<std::int64_t> statement{0};     // 1-based in the source: the step of --fuzz, the
                                                // number of a line from standard input
    std::atomic<std::int64_t> tick{0};          // 1-based inside a tick statement, else 0
    std::atomic<std::int64_t> ticks{0};         // that statement's count
    std::atomic<std::uint64_t> calls{0};        // odd while a call into the plugin runs
    std::atomic<std::uint32_t> lastHostCall{0}; // the last host call's Op, plus 1; 0 none
    std::atomic<std::uint32_t> writing{0};      // 1 while blocked writing its own output
    // The last statement an interrupt cut short, for a replay: its source and number, and how
    // many of its ticks ran (0 when it was not begun).
    std::atomic<std::uint32_t> cutSource{0};
    std::atomic<std::int64_t> cutStatement{0};
    std::atomic<std::int64_t> cutTicks{0};
    std::atomic<std::int64_t> interruptedTicks{0}; // how many ran of the last run interrupted
    std::atomic<Request> request{Request::None};
    std::atomic<std::int32_t> signal{0}; // for Stop
    // The kind of the verdict that decides how the session ended, written before step goes to
    // Ended.
    std::atomic<std::uint32_t> endKind{0};

    // Around each call into the plugin: the supervisor tells a call that does not return from
    // a long run of short ones by this count standing still at an odd value.
    void enterPlugin() {
        calls.store(calls.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    void leavePlugin() { enterPlugin(); }
    void clearInterrupt() {
        Request interrupt = Request::Interrupt;
        request.compare_exchange_strong(interrupt, Request::None, std::memory_order_relaxed);
    }
    [[nodiscard]] bool stopRequested() const {
        return request.load(std::memory_order_relaxed) == Request::Stop;
    }
    [[nodiscard]] bool requested() const {
        return request.load(std::memory_order_relaxed) != Request::None;
    }
};

static_assert(std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the page is shared between processes: no atomic may need a lock");

} // namespace orbflick::host
