#pragma once

// Whether a crash's replay is shrunk before it is written, and the shrinking of it: the
// supervisor only asks.

#include "options/options.h"
#include "supervise/shrink_tries.h"

#include <string>

namespace orbflick::host {

enum class CrashShrinking {
    Shrink,   // before the replay is written
    Offer,    // written as played, and the report names the command that shrinks it
    AsPlayed, // written as played: asked so, or nothing in it to shrink
};
// At a terminal the person waits for the prompt, every try of a hang would wait out the
// timeout, and a session asked to stop is to end now: those are offered instead.
CrashShrinking crashShrinking(const HostOptions& options, bool waitedFor, Verdict::Kind kind,
                              const std::string& replay);

// The replay shrunk, each try ending the same way as `first`: its header comment kept and
// followed by the shrink line, then the smallest form's statements. A replay that, played
// alone, does not end the same way is given back as it is, with a line that says so.
struct ShrunkReplay {
    std::string replay;
    std::string line; // `shrunk from 12 to 2 statements in 0.3 s (25 sessions)`
};
ShrunkReplay shrinkReplay(const std::string& replay, const TryEnd& first, const TryPlan& plan,
                          const HostOptions& options);

} // namespace orbflick::host
