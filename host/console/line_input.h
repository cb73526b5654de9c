#pragma once

#include "language/stream_line.h"

#include <cstddef>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orbflick::host {

// A line of standard input that is no text; what() says why, as unreadable() does. At a
// terminal the rest of the line has been passed over, so a person can type on.
class LineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard input that cannot be read at all (closed, a folder, a failed device); what() gives
// the system's reason. Nothing more comes of it.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the statements typed or piped to the host come from, one line at a time.
class LineInput {
public:
    virtual ~LineInput() = default;
    // The next line without its end, or nullopt at the end of the input. Throws LineError or
    // InputError.
    virtual std::optional<std::string> read() = 0;
};

// Standard input: with line editing, history and completion where the build has them and both
// standard input and output are a terminal; with a plain prompt when only standard input is;
// from a pipe or a file, lines as they come. Problems with the history file are reported once
// on err.
std::unique_ptr<LineInput> standardInput(bool terminalIn, bool terminalOut, std::ostream& err);

// The history file: $XDG_STATE_HOME/orbflick-host/history, or under ~/.local/state without
// it; empty when neither that nor HOME is set.
std::string historyPath();

} // namespace orbflick::host
