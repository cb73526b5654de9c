#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <type_traits>

namespace orbflick::host {

// One value of the page: written by one process, read by the other whenever it looks. Each
// value stands alone (set/get), but for the few that say the ones before them are written:
// a reader that has seen a value published sees what was set before it (publish/seen).
template <typename T> class PageValue {
public:
    constexpr explicit PageValue(T initial = T{}) noexcept : value_(initial) {}
    void set(T value) noexcept { value_.store(value, std::memory_order_relaxed); }
    [[nodiscard]] T get() const noexcept { return value_.load(std::memory_order_relaxed); }
    void publish(T value) noexcept { value_.store(value, std::memory_order_release); }
    [[nodiscard]] T seen() const noexcept { return value_.load(std::memory_order_acquire); }
    // Sets desired where the value is expected; false when it was not.
    bool replace(T expected, T desired) noexcept {
        return value_.compare_exchange_strong(expected, desired, std::memory_order_relaxed);
    }
    // The value itself, for a writer that knows nothing of the page (the stand-in notes its
    // last host call here).
    [[nodiscard]] std::atomic<T>& slot() noexcept { return value_; }

private:
    static_assert(std::atomic<T>::is_always_lock_free,
                  "the page is shared between processes: no value may need a lock");
    std::atomic<T> value_;
};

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
    // A supervisor's progress line on the terminal the session's standard error shares: up
    // only until the session takes the terminal back for the lines it ends with.
    enum class Line : std::uint32_t {
        None,   // none is up; one may come
        Up,     // the supervisor shows one
        Wanted, // the session waits for it to be erased
        Done,   // none is up, and none comes
    };

    PageValue<Step> step{Step::Starting};
    PageValue<std::uint32_t> source{0};   // 1-based among the session's sources; 0 none yet
    PageValue<std::int64_t> statement{0}; // 1-based in the source: the step of --fuzz, the
                                          // number of a line from standard input
    PageValue<std::int64_t> tick{0};      // 1-based inside a tick statement, else 0
    PageValue<std::int64_t> ticks{0};     // that statement's count
    // --fuzz: the ticks its session has played, and the pushes the module made as the session
    // counts them, after each statement (the run of ticks under way is in tick); the tries of
    // shrinking leave them be.
    PageValue<std::int64_t> ticked{0};
    PageValue<std::int64_t> pushes{0};
    PageValue<std::uint64_t> calls{0}; // odd while a call into the plugin runs
    // The last host call's Op plus 1, and a bit while it runs (standin::callUnderWay); 0 none.
    PageValue<std::uint32_t> lastHostCall{0};
    PageValue<std::uint32_t> writing{0}; // 1 while blocked writing its own output
    // The last statement an interrupt cut short, for a replay: its source and number, and how
    // many of its ticks ran (0 when it was not begun).
    PageValue<std::uint32_t> cutSource{0};
    PageValue<std::int64_t> cutStatement{0};
    PageValue<std::int64_t> cutTicks{0};
    PageValue<std::int64_t> interruptedTicks{0}; // how many ran of the last run interrupted
    // While --fuzz shrinks the difference it found at this step (from 1), else 0: the tries
    // play on the page meanwhile, so that a hang is seen and a stop heard, and a crash then is
    // one of a try, not of that step.
    PageValue<std::int64_t> shrinking{0};
    PageValue<Request> request{Request::None};
    PageValue<std::int32_t> signal{0}; // for Stop
    // The kind of the verdict that decides how the session ended, written before step goes to
    // Ended.
    PageValue<std::uint32_t> endKind{0};
    // Mutable: the supervisor answers here from a look that has the page to read.
    mutable PageValue<Line> line{Line::None};

    // Around each call into the plugin: the supervisor tells a call that does not return from
    // a long run of short ones by this count standing still at an odd value.
    void enterPlugin() { calls.publish(calls.get() + 1); }
    void leavePlugin() { enterPlugin(); }
    void clearInterrupt() { request.replace(Request::Interrupt, Request::None); }
    [[nodiscard]] bool stopRequested() const { return request.get() == Request::Stop; }
    [[nodiscard]] bool requested() const { return request.get() != Request::None; }
    // Before the session writes the lines it ends with: a progress line that is up is erased
    // first, and none shows after. A supervisor that does not answer within a second is not
    // waited for.
    void endLine() {
        if (line.replace(Line::None, Line::Done) || !line.replace(Line::Up, Line::Wanted)) {
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (line.seen() != Line::Done && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// Mapped by both processes: nothing in it may point into either.
static_assert(std::is_standard_layout_v<Progress>);

} // namespace orbflick::host
