#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orbflick::host {

// How far a run of --fuzz has come, for its progress line.
struct FuzzFigures {
    std::int64_t sessionsDone = 0;
    std::optional<std::int64_t> sessions; // how many in all, where known
    std::int64_t ticks = 0;               // played so far, over all sessions
    std::int64_t pushes = 0;              // so far, over all sessions
    double seconds = 0;                   // since the run began
    std::optional<double> secondsLeft;    // where known
};

// `fuzz: 3 of 8 sessions, 1.2M ticks/s, 340 pushes, 5 s left`: the sessions done (of how many
// where known), the ticks a second since the run began (none before any time has passed) in
// three figures at most, with k, M or G past a thousand, the pushes, and the time left rounded
// up (`2:05 left` past a minute, `1:02:05` past an hour) where known.
std::string fuzzProgressText(const FuzzFigures& figures);

} // namespace orbflick::host
