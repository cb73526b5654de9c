#pragma once

#include "engine/progress.h"
#include "language/scenario.h"
#include "records.h"
#include "rules/statistics.h"
#include "verdict/verdict.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// Plays a seeded random session of exactly `ticks` ticks through the module and the reference
// model side by side and stops at the first difference: an ExpectationFailed whose replay is a
// scenario that shows it, headed by the command that plays the session again. Within a run of
// ticks the two are compared after every tick, and the replay's run ends at the tick that
// differed. Its line of no difference goes to out; however a session it played ends, its
// statistics lines (statisticsLines) go to err, each as a report. Stopped when progress asks
// it to stop, UnusableModule, or how the plugin failed. progress, when given, is where it
// writes how far it is: the step as the statement, the ticks and pushes so far; and where it
// takes the terminal back from a progress line before its own lines (Progress::endLine).
// Whether a difference is shrunk before its replay is given, and for how long at most.
struct ShrinkChoice {
    bool shrink = true;
    std::chrono::steady_clock::duration time = std::chrono::seconds(30);
};

// A difference is shrunk as `choice` says: its replay is then the smallest session found that
// differs the same way (the same kind of difference at a statement of the same kind), each try
// a session of its own, and the verdict says how it was shrunk. reached, when given, gets the
// statistics of a session that played.
Verdicts playRandomSession(const std::string& modulePath, std::uint64_t seed, std::int64_t ticks,
                           const ShrinkChoice& choice, std::ostream& out, std::ostream& err,
                           Progress* progress = nullptr,
                           std::optional<RuleStatistics>* reached = nullptr);

// The first `steps` statements the session of that seed and ticks plays, as it plays them.
std::vector<Statement> randomStatements(std::uint64_t seed, std::int64_t ticks, std::int64_t steps);

} // namespace orbflick::host
