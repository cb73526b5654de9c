/*
 * Supplies the host's statements from standard input one line at a time, and works out where the
 * history file lives. standardInput() picks the line editor or PlainInput. PlainInput draws
 * bounded lines through readLine(), turns End into nullopt and throws LineError for a refused
 * line, after which read() may be called again.
 */
#include "line_input.h"

#include <cstdlib>
#include <iostream>
#include <utility>

StreamLine readLine(std::FILE* stream) {
    std::string text;
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
        if (c == '\n') {
            return {StreamLine::Kind::Line, std::move(text)};
        }
        if (c == '\0') {
            return {StreamLine::Kind::NotText, {}};
        }
        if (text.size() == longestLine) {
            return {StreamLine::Kind::TooLong, {}};
        }
        text += static_cast<char>(c);
    }
    // The last line may lack its end; a line cut by a failed read is no line.
    if (text.empty() || std::ferror(stream) != 0) {
        return {StreamLine::Kind::End, {}};
    }
    return {StreamLine::Kind::Line, std::move(text)};
}

std::string_view unreadable(StreamLine::Kind kind) {
    static_assert(longestLine == 1024 * 1024, "the message names the bound");
    return kind == StreamLine::Kind::NotText ? "a NUL byte is not text"
                                             : "the line is longer than 1 MiB";
}

namespace {

const char* const prompt = "> ";

class PlainInput : public LineInput {
public:
    explicit PlainInput(bool terminal) : terminal_(terminal) {}
    std::optional<std::string> read() override {
        // On standard error, as the greeting: standard output may be a file that holds only
        // the session.
        if (terminal_) {
            std::cerr << prompt << std::flush;
        }
        // Cleared before the read, so a refused first line still counts as the first: a byte-order
        // mark on the line after it stays in the text.
        const bool first = std::exchange(first_, false);
        StreamLine line = readLine(stdin);
        // A failed read ends the input in the same way, and a partial line cut by it is dropped.
        if (line.kind == StreamLine::Kind::End) {
            return std::nullopt;
        }
        if (line.kind != StreamLine::Kind::Line) {
            // A pipe is read no further; a person types on after the line.
            if (terminal_) {
                // Without this the tail of the refused line would come back as the next statement.
                // The byte that readLine stopped at is never '\n', since it tests for that first,
                // so the following line is not swallowed.
                for (int c = std::getc(stdin); c != EOF && c != '\n'; c = std::getc(stdin)) {
                }
            }
            throw LineError(std::string(unreadable(line.kind)));
        }
        return first ? std::string(withoutByteOrderMark(line.text)) : std::move(line.text);
    }

private:
    bool terminal_;
    bool first_ = true;
};

} // namespace

std::string historyPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Set but empty counts as unset, else the path would start at the root. With /s here the
    // result is /s/orbflick-host/history.
    if (state != nullptr && *state != '\0') {
        return std::string(state) + "/orbflick-host/history";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::string(home) + "/.local/state/orbflick-host/history";
    }
    return {};
}

#if defined(ORBFLICK_LINE_EDITING)
std::unique_ptr<LineInput> editedInput(std::ostream& err); // line_editing.cpp
#endif

std::unique_ptr<LineInput> standardInput(bool terminalIn, bool terminalOut, std::ostream& err) {
#if defined(ORBFLICK_LINE_EDITING)
    if (terminalIn && terminalOut) {
        return editedInput(err);
    }
#else
    (void)terminalOut;
    (void)err;
#endif
    return std::make_unique<PlainInput>(terminalIn);
}
