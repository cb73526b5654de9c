/*
 * Builds a one-line progress text from the figures of a fuzz run, leaving out the total, the rate
 * or the time left when there is nothing to work them out from.
 */
#include "random/fuzz_progress.h"

#include "random/statistics_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace orbflick::host {

namespace {

// 850, 1.2k, 12k, 340k, 1.0M: the unit chosen after rounding, so 999.6 is 1.0k, not 1000.
std::string compact(double n) {
    constexpr std::array<const char*, 4> units{"", "k", "M", "G"};
    std::size_t unit = 0;
    // Stops at the last unit, so 5e12 shows as 5000G; 1234567 is divided twice and shows as 1.2M.
    while (unit + 1 < units.size() && std::round(n) >= 1000) {
        n /= 1000;
        ++unit;
    }
    std::array<char, 32> text{};
    const bool decimal = unit > 0 && n < 9.95; // 9.95 would show as 10.0
    std::snprintf(text.data(), text.size(), decimal ? "%.1f%s" : "%.0f%s", n, units[unit]);
    return text.data();
}

std::string twoDigits(std::int64_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string duration(double seconds) {
    // Bounded past any run's length, so that the cast cannot overflow.
    const double bounded = seconds > 0 ? std::min(seconds, 1e15) : 0.0;
    // Rounded up before the unit is chosen, so 0.2 shows as 1 s and 59.5 as 1:00. Zero, negative
    // and NaN input have already become 0.
    const auto whole = static_cast<std::int64_t>(std::ceil(bounded));
    if (whole < 60) {
        return std::to_string(whole) + " s";
    }
    if (whole < 3600) {
        return std::to_string(whole / 60) + ':' + twoDigits(whole % 60);
    }
    // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds: 1:02:05.
    return std::to_string(whole / 3600) + ':' + twoDigits(whole / 60 % 60) + ':' +
           twoDigits(whole % 60);
}

} // namespace

std::string fuzzProgressText(const FuzzFigures& figures) {
    std::string text = "fuzz: ";
    if (figures.sessions) {
        text +=
            std::to_string(figures.sessionsDone) + " of " + counted(*figures.sessions, "session");
    } else {
        text += counted(figures.sessionsDone, "session");
    }
    // Without elapsed time the division would have no meaningful result, so the rate is omitted.
    if (figures.seconds > 0) {
        text += ", " + compact(static_cast<double>(figures.ticks) / figures.seconds) + " ticks/s";
    }
    text += ", " + counted(figures.pushes, "push");
    if (figures.secondsLeft) {
        text += ", " + duration(*figures.secondsLeft) + " left";
    }
    return text;
}

} // namespace orbflick::host
