#pragma once

// `--shrink SCENARIO`: one failing file played again and again, every try supervised, down to
// its smallest form that fails the same way.

#include "language/sources.h"
#include "options/options.h"
#include "verdict/verdict.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbflick::host {

struct FileShrink {
    enum class End {
        Holds,      // as it is: nothing to shrink
        Unplayable, // it cannot be played so far as to fail: `verdict` says why
        Shrunk,
    };
    End end = End::Holds;
    std::string name; // the file as given
    // Unplayable: why; Shrunk: how the smallest form fails, its place a line of `scenario`.
    Verdict verdict;
    std::string scenario; // Shrunk: the smallest form, headed by a comment saying what it is
    std::string line;     // Shrunk: `shrunk from 40 to 3 statements in 1.2 s (61 sessions)`
};

// The options that play a file with that module as the session did: the timeout named where it
// is not the usual one.
std::vector<std::string> playArguments(const std::string& modulePath, std::uint64_t timeout);
// The command that shrinks `file` so: `--shrink`, those options, then the file, after `--`
// where it would read as an option.
std::vector<std::string> shrinkArguments(const std::string& modulePath, std::uint64_t timeout,
                                         const std::string& file);

// The file, read and checked already, shrunk with the module at modulePath, each try within
// options.timeout and all of them within options.shrinkTime; an interrupt or a stop ends it
// with the smallest form so far.
FileShrink shrinkFile(const Source& file, const std::string& modulePath,
                      const HostOptions& options);

} // namespace orbflick::host
