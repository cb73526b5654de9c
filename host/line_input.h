#pragma once

#include <cstddef>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The longest line the host reads. A statement is a few words; a longer line is no scenario
// (a device, a file of another kind), and reading on would only fill the memory.
inline constexpr std::size_t longestLine = std::size_t{1} << 20;

// One line of a stream, as readLine found it.
struct StreamLine {
    enum class Kind {
        Line,    // text holds it, without its end
        End,     // nothing more, or the stream failed: ferror tells
        TooLong, // more than longestLine bytes before the line's end
        NotText, // a NUL byte
    };
    Kind kind;
    std::string text;
};

// The next line of the stream, a byte at a time so that a pipe's lines come as they are
// written. A line that is too long or holds a NUL byte is read up to that byte and no further.
StreamLine readLine(std::FILE* stream);

// What is wrong with a line of kind TooLong or NotText, as a message says it after file:line.
std::string_view unreadable(StreamLine::Kind kind);

// A line of standard input that is no text; what() says why, as unreadable() does. At a
// terminal the rest of the line has been passed over, so a person can type on.
class LineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the statements typed or piped to the host come from, one line at a time.
class LineInput {
public:
    virtual ~LineInput() = default;
    // The next line without its end, or nullopt at the end of the input. Throws LineError.
    virtual std::optional<std::string> read() = 0;
};

// Standard input: with line editing, history and completion where the build has them and both
// standard input and output are a terminal; with a plain prompt when only standard input is;
// from a pipe or a file, lines as they come. Problems with the history file are reported once
// on err.
std::unique_ptr<LineInput> standardInput(bool terminalIn, bool terminalOut, std::ostream& err);

// The text without the UTF-8 byte-order mark that some editors put at its start.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xef\xbb\xbf";
    return text.starts_with(mark) ? text.substr(mark.size()) : text;
}

// The history file: $XDG_STATE_HOME/orbflick-host/history, or under ~/.local/state without
// it; empty when neither that nor HOME is set.
std::string historyPath();
