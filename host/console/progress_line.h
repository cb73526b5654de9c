#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace orbflick::host {

// How wide a progress line may be: a terminal of 80 columns never wraps it.
inline constexpr std::size_t progressColumns = 79;

// One line on standard error at a terminal that says how far a long run has come, written
// over itself: `\r`, the text, then an erase to the end of the line. About once a second at
// most, the first after about a second, so that a short run shows none. Whatever else is
// written to standard error must come after clear(), on the clean line it leaves.
// Not thread-safe: one thread, or calls made one at a time, writes it.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Nothing is written unless shown, nor to a Windows console that cannot be made to read
    // the erase.
    explicit ProgressLine(bool shown);
    // Written to `to`, the time read from `now`: for a test.
    ProgressLine(bool shown, std::ostream& to, std::function<Clock::time_point()> now);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Standard error is a terminal.
    static bool errorIsTerminal();

    // Whether show() would write now.
    [[nodiscard]] bool due() const;
    // The text made safe and cut to progressColumns, a character a column; when due.
    void show(std::string_view text);
    // Erases the line if one is up.
    void clear();

private:
    bool shown_;
    std::ostream& to_;
    std::function<Clock::time_point()> now_;
    Clock::time_point next_;
    bool up_ = false;
};

} // namespace orbflick::host
