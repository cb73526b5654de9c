#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Where the statements typed or piped to the host come from, one line at a time.
class LineInput {
public:
    virtual ~LineInput() = default;
    // The next line without its end, or nullopt at the end of the input.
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
