#pragma once

// A suite: every scenario file a supervised session of its own, several at once, each ending
// as data (how, where, why, what it wrote), told one at a time as it ends.

#include "options/options.h"
#include "supervise/child_process.h"
#include "verdict/verdict.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

// How a file ended, by its exit status: 0, 1, 2, 3. Stopped: a signal ended it on the way.
enum class FileEnd { Passed, Failed, Error, Crashed, Stopped };
FileEnd fileEnd(const Verdict& verdict);

struct FileResult {
    std::string file;
    FileEnd end = FileEnd::Passed;
    // The verdict that decides it, with where (its source and line) and why. A crash's or a
    // hang's replay has been written: `replay` is then its path, or `replayProblem` says why not.
    Verdict verdict;
    std::string replay;
    std::string replayProblem;
    CapturedStream output;
    CapturedStream error;
    double seconds = 0;
};

struct SuitePlan {
    HostOptions options;    // those of the sessions, and --crash-dir
    std::string modulePath; // the module every session loads
    std::vector<std::string> files;
    unsigned jobs = 1; // sessions at once
};

struct SuiteResult {
    // The module cannot be used: refused once, no file played.
    std::optional<Verdict> refused;
    std::vector<FileResult> files; // in the order they ended
    std::size_t notPlayed = 0;     // after a signal
    int signal = 0;                // the signal that stopped the suite, 0 for none
    double seconds = 0;
};

// Told each file as it ends, one at a time: what prints its line does not interleave.
using FileSink = std::function<void(const FileResult&)>;

// Plays the files, the module checked first by a session of no statement. Heeds the
// interrupts itself: a signal stops every session in order, and no file starts after it.
SuiteResult playSuite(const SuitePlan& plan, const FileSink& ended);

// The arguments a file's session is started with, which its replay names: the module and the
// options that change what it plays, then the file.
std::vector<std::string> fileArguments(const SuitePlan& plan, const std::string& file);

// Where the replays of a suite go: --crash-dir, or the host's own folder in the current one.
std::string suiteReplayFolder(const HostOptions& options);

} // namespace orbflick::host
