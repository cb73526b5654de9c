#pragma once

// A try of shrinking, played supervised: statements as one file in a fresh child, so that a try
// that crashes or hangs ends only its child. How it ended is data, and so is the one test of
// whether two ends are the same way, which the first failure and every try both go through.

#include "engine/progress.h"
#include "language/scenario.h"
#include "shrink/shrink.h"
#include "supervise/child_runner.h"
#include "supervise/crash_report.h"
#include "supervise/wire.h"
#include "verdict/verdict.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// How a try, or the session shrunk, ended.
struct TryEnd {
    enum class Kind {
        Held,
        Failed,       // an expectation, the plugin's exception: its verdict's kind
        Crashed,      // the signal or exception code in `how`
        EndedProcess, // the plugin's own exit status in `how`
        Hung,
        Unplayable, // it could not come so far: the module, the output, a stop; nothing to shrink
    };
    Kind kind = Kind::Held;
    Verdict verdict; // as it is told: its kind, where and message
    std::string how;
    // Where it failed, crashed or hung: the kind of the statement; else the step (a crash or a
    // hang) or the place its verdict names (a failure: `onUnload`).
    std::optional<Statement::Kind> statement;
    Progress::Step step = Progress::Step::Playing;
    std::string place;
    std::uint32_t lastHostCall = 0; // as the page has it: its Op plus 1, 0 for none
    // A crash's or a hang's frames as its child sent them, named only for the one reported.
    std::optional<wire::RawFrames> frames;
};

// A child's end that no one asked for: a crash, the plugin ending the process, or a hang, the
// verdict's kind and what is said of it ("the plugin crashed (SIGSEGV, ...)"). A sanitizer's
// report names the crash, whatever status or signal ended the child after it.
struct UnaskedEnd {
    Verdict::Kind kind = Verdict::Kind::Crashed;
    std::string what;
    std::string how; // the crash's signal, code or sanitizer's cause; the process's exit status
};
UnaskedEnd unaskedEnd(const ChildEvent& event);

// The end of a crash, a hang or an ended process, from the child's event and the scene read of
// its page: the supervisor's own session and each try alike.
TryEnd crashEnd(const ChildEvent& event, const CrashScene& scene);

// Whether two ends are the same way: an expectation (or another failure) of one verdict kind at
// a statement of one kind, saying the same of what it expected and found; a crash by the same
// signal or code, an ended process with the same status, a hang, each during a statement of the
// same kind (or at the same step) and in the same last host call. Held and unplayable ends are no
// way at all.
bool sameWay(const TryEnd& a, const TryEnd& b);
// The way of a crash, an ended process or a hang as one line of what sameWay compares: two of
// them with the same line are the same way. "" for any other end.
std::string crashWay(const TryEnd& end);

// With what a try is played.
struct TryPlan {
    std::string modulePath;
    std::uint64_t timeoutSeconds = 10;
    // The file's name in its verdicts, and the comment lines before its statements, so that
    // the lines they name are those of the form written out with a header that long.
    std::string name = "try";
    std::size_t headerLines = 0;
    std::string program; // the host program; empty: this one
};

// Plays the statements as one file in a fresh supervised child, its output captured and
// dropped, no replay written. An interrupt or a stop meanwhile stops the child, in order.
TryEnd playTry(const std::vector<Statement>& statements, const TryPlan& plan);

// Statements shrunk, each try played as above and kept when it ends the same way as `first`,
// for at most `time`; an interrupt or a stop ends it with the smallest form so far.
struct ShrunkTries {
    Shrunk shrunk;
    TryEnd smallest; // how the smallest form ends: `first` where no try was kept
};
ShrunkTries shrinkTries(std::vector<Statement> statements, const TryEnd& first, const TryPlan& plan,
                        std::chrono::seconds time);

} // namespace orbflick::host
