#include "supervise/crash_shrink.h"

#include <chrono>

namespace orbflick::host {

namespace {

// A replay as written: its header comment, and its statements (a line that failed on the way
// stands as a comment and is no statement).
struct ReplayParts {
    std::string header;
    std::vector<Statement> statements;
};

ReplayParts replayParts(const std::string& replay) {
    ReplayParts parts;
    std::size_t at = 0;
    while (at < replay.size() && replay[at] == '#') {
        const std::size_t end = std::min(replay.find('\n', at), replay.size());
        parts.header.append(replay, at, end - at).push_back('\n');
        at = end + 1;
    }
    try {
        parts.statements = parseScenario(replay, "replay");
    } catch (const ScenarioError&) {
        // Written from statements that read: nothing to shrink should one not.
        parts.statements.clear();
    }
    return parts;
}

} // namespace

CrashShrinking crashShrinking(const HostOptions& options, bool waitedFor, Verdict::Kind kind,
                              const std::string& replay) {
    if (options.noShrink || replayParts(replay).statements.empty()) {
        return CrashShrinking::AsPlayed;
    }
    // Under --watch the file may have changed since: the tries would load another module.
    return waitedFor || options.watch || kind == Verdict::Kind::Hung ? CrashShrinking::Offer
                                                                     : CrashShrinking::Shrink;
}

ShrunkReplay shrinkReplay(const std::string& replay, const TryEnd& first, const TryPlan& plan,
                          const HostOptions& options) {
    ReplayParts parts = replayParts(replay);
    const auto time = std::chrono::seconds(options.shrinkTime);
    // Played alone, as a file of its own, it must end as the session did, or no smaller form
    // of it can: a session of several files, or one --trace or --explain changed, say.
    if (!sameWay(playTry(parts.statements, plan), first)) {
        return {replay, "not shrunk: played alone, the replay does not end the same way; it is "
                        "written as played"};
    }
    const ShrunkTries shrunk = shrinkTries(std::move(parts.statements), first, plan, time);
    ShrunkReplay out;
    out.line = shrunkText(shrunk.shrunk, time);
    out.replay = parts.header + "# " + out.line + "\n";
    for (const Statement& statement : shrunk.shrunk.statements) {
        out.replay += toText(statement) + "\n";
    }
    return out;
}

} // namespace orbflick::host
