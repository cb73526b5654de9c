#include "console/progress_line.h"

#include "language/safe_text.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orbflick::host {

namespace {

constexpr auto interval = std::chrono::seconds(1);
constexpr std::string_view eraseToEnd = "\x1b[K";

// At most `columns` characters of safe text: a valid UTF-8 sequence is one, as is each byte of
// the escapes safe text writes.
std::string cut(const std::string& text, std::size_t columns) {
    std::size_t at = 0;
    for (std::size_t shown = 0; at < text.size() && shown < columns; ++shown) {
        const std::size_t length = utf8Length(text, at);
        at += length == 0 ? 1 : length;
    }
    return text.substr(0, at);
}

// Whether the terminal of standard error reads the erase as one: a Windows console writes
// escapes as text unless asked to read them.
bool readsEscapes() {
#if defined(_WIN32)
    HANDLE const err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode) == 0) {
        return false;
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    return true;
#endif
}

} // namespace

ProgressLine::ProgressLine(bool shown)
    : ProgressLine(shown && readsEscapes(), std::cerr, &Clock::now) {}

ProgressLine::ProgressLine(bool shown, std::ostream& to, std::function<Clock::time_point()> now)
    : shown_(shown), to_(to), now_(std::move(now)), next_(now_() + interval) {}

ProgressLine::~ProgressLine() {
    clear();
}

bool ProgressLine::errorIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

bool ProgressLine::due() const {
    return shown_ && now_() >= next_;
}

void ProgressLine::show(std::string_view text) {
    const Clock::time_point now = now_();
    if (!shown_ || now < next_) {
        return;
    }
    next_ = now + interval;
    // One write: a line that another process's lines may come before or after, never into.
    to_ << '\r' + cut(safeText(text), progressColumns) + std::string(eraseToEnd) << std::flush;
    up_ = true;
}

void ProgressLine::clear() {
    if (!up_) {
        return;
    }
    to_ << '\r' + std::string(eraseToEnd) << std::flush;
    up_ = false;
}

} // namespace orbflick::host
