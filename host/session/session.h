#pragma once

#include "engine/progress.h"
#include "language/sources.h"
#include "options/options.h"
#include "rules/statistics.h"
#include "session/standard_input.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// What one session plays, and with what.
struct SessionPlan {
    const HostOptions& options;
    std::string modulePath;
    const std::vector<Source>& sources;
    std::size_t firstSource = 0; // a fresh session after a crash starts at standard input
    // Where a random session that played puts its statistics, when given.
    std::optional<RuleStatistics>* reached = nullptr;
};

// How the statements of standard input are played, where the session meets them: as
// playLines() returns them, each told already by whoever made it.
using StandardInputPlayer = std::function<Verdicts(PluginHost&, ModuleWatch*)>;

// Plays the plan's sources in turn in one session, or its random session, writing where it is
// into progress and heeding its requests. Returns the verdicts that count, in order, each told
// to `told` as it comes; the last one says how the session ended.
Verdicts playSession(const SessionPlan& plan, Progress& progress,
                     const StandardInputPlayer& standardInput, const VerdictSink& told);

} // namespace orbflick::host
