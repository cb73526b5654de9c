#include "console/line_input.h"

#include "language/sources.h"

#include <cstdlib>
#include <iostream>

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
        std::string line;
        if (!std::getline(std::cin, line)) {
            return std::nullopt;
        }
        if (first_) {
            first_ = false;
            return std::string(withoutByteOrderMark(line));
        }
        return line;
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
