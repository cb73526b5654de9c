#pragma once

#include "engine/progress.h"
#include "language/scenario.h"
#include "language/sources.h"
#include "verdict/verdict.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// What the supervisor knows of a session that ended unasked, and writes of it.
struct CrashScene {
    std::string what; // "the plugin crashed (SIGSEGV, segmentation fault)"
    Progress::Step step = Progress::Step::Starting;
    std::optional<Statement> statement; // the one that ran, where it was playing
    bool statementUnread = false;       // playing, but the page names no statement it played
    std::int64_t tick = 0;              // 1-based in that statement's ticks, else 0
    std::int64_t ticks = 0;
    // Its Op plus 1, with standin::callUnderWay while it had not returned; 0 for none; as read,
    // named only if known.
    std::uint32_t lastHostCall = 0;
    // --fuzz: the step of the difference being shrunk when a try of it ended so; else 0.
    std::int64_t shrinking = 0;
};

// The scene as a verdict of that kind (Crashed, Hung, EndedProcess), its line without the
// program's name reading `FILE:LINE: the plugin crashed (...) during "tick 10" (tick 3 of 10);
// its last host call was GameWrapper::GetLocalCar`, or `; during the host call ...` for one
// that had not returned.
Verdict crashVerdict(const CrashScene& scene, Verdict::Kind kind);
// That line.
std::string crashLine(const CrashScene& scene);

// The frames' lines, each on its own after the crash's, shown safely: `in FUNCTION at
// FILE:LINE`, the file from the current folder where it is below it, or `in FUNCTION+0x1a
// (MODULE+0x11a4)`, and last how many were not listed.
std::vector<std::string> frameLines(const CrashFrames& frames);

// The replay: a comment with the command line and what happened, then the statements played
// before, each failed one as a comment, and the one that ran with just the ticks it took.
struct ReplayLine {
    Statement statement;
    bool failed = false; // it failed on the way; it stands as a comment
    std::string text;    // for a failed line: the line as typed
};
std::string replayText(const std::vector<std::string>& arguments, const CrashScene& scene,
                       const std::vector<ReplayLine>& played);

// What the supervisor knows of the session besides its page.
struct SessionRecord {
    const std::vector<Source>& sources;
    std::uint32_t firstSource = 0; // 0-based: where this child started
    // --fuzz: the statements drawn again from the seed, up to the page's step; null otherwise.
    const std::vector<Statement>* drawn = nullptr;
    const std::vector<ReplayLine>& typed;    // the lines standard input gave this child
    const std::optional<Statement>& running; // the line it was given last, not yet answered
};

// The scene and what was played before it, as the page tells them. A child that crashed may
// have written anything there: each value is checked against what it can be and what the
// session holds, and one that makes no sense is left out, so that the report and the replay
// still come, with what could be read.
struct CrashReading {
    CrashScene scene;
    std::vector<ReplayLine> played;
};
CrashReading readCrash(const Progress& page, std::string what, const SessionRecord& session);

// Makes the folder if it is missing and checks that a file can be written there; what is
// wrong, shown safely, or "".
std::string replayFolderProblem(const std::string& folder);

// The file `name` in `folder` as the folder was given: in the current folder by its name
// alone, in another with the separator its path already uses.
std::string pathInFolder(const std::string& folder, const std::string& name);

// Writes the replay into folder (made if missing) as orbflick-crash-DATE-TIME-ID.scenario and
// returns its path; throws std::runtime_error saying why it cannot.
std::string writeReplay(const std::string& folder, long id, const std::string& text);

} // namespace orbflick::host
