#include "console/line_input.h"

#include "language/sources.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <utility>

namespace orbflick::host {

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
        const bool first = std::exchange(first_, false);
        StreamLine line = readLine(stdin);
        if (line.kind == StreamLine::Kind::End) {
            // A failed read is no end of the input: taken as one, a session that read nothing
            // would end as if it had played everything.
            if (std::ferror(stdin) != 0) {
                const int reason = errno;
                std::clearerr(stdin);
                throw InputError(std::generic_category().message(reason));
            }
            return std::nullopt;
        }
        if (line.kind != StreamLine::Kind::Line) {
            // A pipe is read no further; a person types on after the line.
            if (terminal_) {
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
// line_editing.cpp; nullptr, told on err, when the line editor cannot be loaded.
std::unique_ptr<LineInput> editedInput(std::ostream& err);
#endif

std::unique_ptr<LineInput> standardInput(bool terminalIn, bool terminalOut, std::ostream& err) {
#if defined(ORBFLICK_LINE_EDITING)
    if (terminalIn && terminalOut) {
        if (std::unique_ptr<LineInput> edited = editedInput(err)) {
            return edited;
        }
    }
#else
    (void)terminalOut;
    (void)err;
#endif
    return std::make_unique<PlainInput>(terminalIn);
}

} // namespace orbflick::host
