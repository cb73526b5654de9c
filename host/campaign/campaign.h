#pragma once

// A campaign of random sessions: many seeds, each a supervised session of its own, several at
// once; the failures kept by earlier campaigns played first. It ends as data: every seed and
// kept failure with how it ended, what the sessions reached together, and the lowest seed that
// failed.

#include "options/options.h"
#include "random/fuzz_progress.h"
#include "rules/statistics.h"
#include "supervise/child_process.h"
#include "verdict/verdict.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

struct CampaignPlan {
    HostOptions options;    // those of each session: --ticks, --no-shrink, --timeout ...
    std::string modulePath; // the module every session loads
    std::uint64_t firstSeed = 1;
    std::optional<std::uint64_t> runs;           // none: as many as the time allows
    std::optional<std::chrono::seconds> seconds; // none: no limit
    unsigned jobs = 1;                           // sessions at once
    std::optional<std::string> store;            // where failures are kept; none: nowhere
    bool recordEach = false; // a record of every seed that ended, not only of those that failed
};

// A session of one seed, or of one kept failure, as it ended.
struct CampaignSession {
    std::uint64_t seed = 0;
    std::string file;  // a kept failure's; "" for a seed
    Verdict verdict;   // the one that decides it
    Verdicts verdicts; // every one that counts
    CapturedStream output;
    CapturedStream error;
    std::int64_t ticks = 0; // what it played, as its page said
    std::optional<RuleStatistics> reached;
    bool cut = false; // stopped at the time limit: no difference so far
    double seconds = 0;
    [[nodiscard]] bool failed() const;
};

// What is kept of a seed that ended, however many there are: a few numbers.
struct SeedRecord {
    std::uint64_t seed = 0;
    std::int64_t ticks = 0;
    double seconds = 0;
    bool cut = false;
    std::optional<std::size_t> failure; // among the failures, where it failed
};

struct CampaignResult {
    // Nothing could be played: the store cannot be read, or the module cannot be used.
    std::optional<Verdict> refused;
    std::vector<CampaignSession> kept; // the kept failures played first, in seed order
    std::vector<std::string> dropped;  // those of them that hold now, removed
    std::vector<std::string> problems; // what could not be removed or kept, one line each
    // The seeds that ended, a signal's aside: how many, the lowest and the highest, how many
    // the time limit cut short; every one that failed whole, the lowest first; and with
    // recordEach a record of each, in seed order.
    std::int64_t sessions = 0;
    std::uint64_t firstSeed = 0;
    std::uint64_t lastSeed = 0;
    std::int64_t cut = 0;
    std::vector<CampaignSession> failures;
    std::vector<SeedRecord> records;
    std::int64_t stopped = 0;         // sessions a signal stopped on the way: not counted
    bool reachedAny = false;          // some seed played, and sent what it reached
    std::vector<std::string> keptNow; // the files new failures were kept in
    RuleStatistics reached;           // summed over the seeds
    std::int64_t ticks = 0;
    std::int64_t pushes = 0;
    int signal = 0;      // the signal that stopped it, 0 for none
    bool timeUp = false; // --seconds ended it
    double seconds = 0;
};

// Where a campaign is, at most about once a second and once as it ends: what a progress line is
// made of. Called from the threads that wait for the sessions, one at a time.
using CampaignLook = std::function<void(const FuzzFigures&)>;

// Plays it, heeding the interrupts itself: a signal stops every session in order, and no seed
// starts after it.
CampaignResult playCampaign(const CampaignPlan& plan, const CampaignLook& look);

// The arguments a seed's session is started with: the module and the options of the
// campaign's that change what it plays, then the seed.
std::vector<std::string> seedArguments(const CampaignPlan& plan, std::uint64_t seed);

} // namespace orbflick::host
