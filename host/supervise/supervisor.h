#pragma once

#include "engine/progress.h"
#include "language/sources.h"
#include "options/options.h"
#include "rules/statistics.h"
#include "supervise/child_process.h"
#include "verdict/verdict.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// Plays the session in a child process, the host program run again, and supervises it: a
// crash, a call into the plugin that does not return within the timeout, or the plugin ending
// the process is reported with where the session was, and a replay of it is written. Standard
// input is read here and passed on a line at a time; at a terminal a fresh session goes on
// after a crash. Returns the verdicts that count, each told as it comes: its own (a crash, a
// hang) and the one the child's session ended with, which the child has told. Away from a
// terminal a crash's replay is shrunk first, its tries played with the module at modulePath.
// A --fuzz whose standard error is a terminal shows a progress line there as it plays.
Verdicts superviseSession(const std::vector<std::string>& arguments, const HostOptions& options,
                          const std::string& modulePath, const std::vector<Source>& sources,
                          const VerdictSink& told);

// One of many sessions supervised at once: the child's output kept rather than passed through,
// and a stop heard by whoever plays them all. Its crash replay is written as played, offered
// for shrinking; nothing here looks at the interrupts or writes a file.
struct ManyPlan {
    const Progress* stopFrom = nullptr; // null: never asked to stop
    // Each child's page as it is waited for (ChildRun::look); empty: none.
    std::function<void(const Progress&)> look = nullptr;
};
struct KeptSession {
    Verdicts verdicts; // as superviseSession returns them
    CapturedStream output;
    CapturedStream error;
    // A random session that ended on its own terms: what it reached and how many ticks it
    // played.
    std::optional<RuleStatistics> reached;
    std::int64_t ticked = 0;
};
KeptSession superviseOneOfMany(const std::vector<std::string>& arguments,
                               const HostOptions& options, const std::string& modulePath,
                               const std::vector<Source>& sources, const ManyPlan& plan);

} // namespace orbflick::host
