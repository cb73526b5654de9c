// Line editing at a terminal with libedit: arrows, Home/End, Ctrl-R, a history kept across
// sessions and Tab completion of statement words. The library is loaded when a terminal asks
// for it: linked to the program, its four libraries would be loaded by every start of the
// host, a supervised session's child and a session from a file included.
#include "console/completion.h"
#include "console/line_input.h"
#include "console/report.h"
#include "language/safe_text.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>
#include <vector>

#include <editline/readline.h>

#include <dlfcn.h>

namespace orbflick::host {

namespace {

constexpr int historyLines = 1000;

// What is used of libedit, found in it by name.
struct Editor {
    decltype(&::readline) readline;
    decltype(&::rl_initialize) initialize;
    decltype(&::rl_parse_and_bind) parseAndBind;
    decltype(&::rl_completion_matches) completionMatches;
    decltype(&::stifle_history) stifleHistory;
    decltype(&::read_history) readHistory;
    decltype(&::write_history) writeHistory;
    decltype(&::add_history) addHistory;
    decltype(&::rl_readline_name) readlineName;
    decltype(&::rl_catch_signals) catchSignals;
    decltype(&::rl_attempted_completion_function) attemptedCompletionFunction;
    decltype(&::rl_attempted_completion_over) attemptedCompletionOver;
    decltype(&::rl_line_buffer) lineBuffer;
};

template <typename T> bool lookUp(void* library, const char* name, T& into) {
    into = reinterpret_cast<T>(dlsym(library, name));
    return into != nullptr;
}

// Loaded once and kept; nullptr, with why in `problem`, when it cannot be.
const Editor* loadEditor(std::string& problem) {
    static Editor editor{};
    static std::string failed;
    static const bool loaded = [] {
        void* library = dlopen(ORBFLICK_LIBEDIT, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* reason = dlerror();
            failed = reason != nullptr ? reason : "cannot load " ORBFLICK_LIBEDIT;
            return false;
        }
        Editor& e = editor;
        if (lookUp(library, "readline", e.readline) &&
            lookUp(library, "rl_initialize", e.initialize) &&
            lookUp(library, "rl_parse_and_bind", e.parseAndBind) &&
            lookUp(library, "rl_completion_matches", e.completionMatches) &&
            lookUp(library, "stifle_history", e.stifleHistory) &&
            lookUp(library, "read_history", e.readHistory) &&
            lookUp(library, "write_history", e.writeHistory) &&
            lookUp(library, "add_history", e.addHistory) &&
            lookUp(library, "rl_readline_name", e.readlineName) &&
            lookUp(library, "rl_catch_signals", e.catchSignals) &&
            lookUp(library, "rl_attempted_completion_function", e.attemptedCompletionFunction) &&
            lookUp(library, "rl_attempted_completion_over", e.attemptedCompletionOver) &&
            lookUp(library, "rl_line_buffer", e.lineBuffer)) {
            return true;
        }
        failed = std::string(ORBFLICK_LIBEDIT " lacks what the host uses of it");
        return false;
    }();
    problem = failed;
    return loaded ? &editor : nullptr;
}

// The one in use: completion is called back without a way to pass it.
const Editor* active = nullptr;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int /*signal*/) {
    interrupted = 1;
}

// libedit reads wide characters, decoded in LC_CTYPE: the C and POSIX locales decode no byte
// beyond ASCII, so the editor would drop every byte of a character typed in UTF-8. There the
// editor decodes UTF-8 instead; any other locale's own characters are kept as they are.
void decodeTypedText(std::ostream& err) {
    std::setlocale(LC_CTYPE, "");
    const char byte = '\xc3';
    std::mbstate_t state{};
    wchar_t wide = 0;
    if (std::mbrtowc(&wide, &byte, 1, &state) != static_cast<std::size_t>(-1)) {
        return; // a UTF-8 locale waits for the rest; a single-byte one takes every byte
    }
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        report(err, "no C.UTF-8 locale: the line editor drops what is typed beyond ASCII");
    }
}

// libedit's completion hands out one match per call; these are the ones of the current Tab.
std::vector<std::string> pendingMatches;

char* nextMatch(const char* /*text*/, int state) {
    static std::size_t next = 0;
    if (state == 0) {
        next = 0;
    }
    if (next >= pendingMatches.size()) {
        return nullptr;
    }
    return strdup(pendingMatches[next++].c_str());
}

char** complete(const char* text, int start, int /*end*/) {
    *active->attemptedCompletionOver = 1; // statement words only, never file names
    pendingMatches =
        completions(std::string_view(*active->lineBuffer, static_cast<std::size_t>(start)), text);
    return active->completionMatches(text, &nextMatch);
}

// While a line is typed, Ctrl-C abandons it; at any other time (a long `tick`, say) it ends
// the session as usual.
class InterruptsAbandonTheLine {
public:
    InterruptsAbandonTheLine() {
        struct sigaction action {};
        action.sa_handler = &onInterrupt; // without SA_RESTART, so that the read returns
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &before_);
    }
    ~InterruptsAbandonTheLine() { sigaction(SIGINT, &before_, nullptr); }
    InterruptsAbandonTheLine(const InterruptsAbandonTheLine&) = delete;
    InterruptsAbandonTheLine& operator=(const InterruptsAbandonTheLine&) = delete;

private:
    struct sigaction before_ {};
};

class EditedInput : public LineInput {
public:
    EditedInput(const Editor& editor, std::ostream& err)
        : editor_(editor), err_(err), path_(historyPath()) {
        active = &editor;
        decodeTypedText(err);
        *editor_.readlineName = "orbflick-host";
        *editor_.catchSignals = 0;
        *editor_.attemptedCompletionFunction = &complete;
        editor_.initialize();
        // The keys terminals send for Home and End, beside what the terminal database names.
        // Quoted, so that the backslash reaches the key parser rather than the tokenizer.
        for (const char* binding : {"bind '\\e[H' ed-move-to-beg", "bind '\\e[1~' ed-move-to-beg",
                                    "bind '\\eOH' ed-move-to-beg", "bind '\\e[F' ed-move-to-end",
                                    "bind '\\e[4~' ed-move-to-end", "bind '\\eOF' ed-move-to-end",
                                    "bind ^R em-inc-search-prev"}) {
            editor_.parseAndBind(binding);
        }
        editor_.stifleHistory(historyLines);
        if (path_.empty()) {
            reportOnce("cannot be kept: neither XDG_STATE_HOME nor HOME is set");
            return;
        }
        if (const int error = editor_.readHistory(path_.c_str()); error != 0 && error != ENOENT) {
            reportOnce("cannot be read: " + std::string(std::strerror(error)));
        }
    }

    std::optional<std::string> read() override {
        char* raw = nullptr;
        for (;;) {
            interrupted = 0;
            const InterruptsAbandonTheLine whileTyping;
            raw = editor_.readline("> ");
            if (raw == nullptr && interrupted != 0) {
                std::cout << "^C\n" << std::flush;
                continue;
            }
            break;
        }
        if (raw == nullptr) {
            std::cout << '\n'; // the shell's prompt starts on a line of its own
            return std::nullopt;
        }
        std::string line(raw);
        std::free(raw);
        if (line.size() > longestLine) {
            throw LineError(std::string(unreadable(StreamLine::Kind::TooLong)));
        }
        if (line.find_first_not_of(" \t") != std::string::npos && line != last_) {
            editor_.addHistory(line.c_str());
            last_ = line;
            save();
        }
        return line;
    }

private:
    void save() {
        if (path_.empty()) {
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
        if (ec) {
            reportOnce("cannot be written: " + ec.message());
            return;
        }
        if (const int error = editor_.writeHistory(path_.c_str()); error != 0) {
            reportOnce("cannot be written: " + std::string(std::strerror(error)));
        }
    }

    // Once per session: a history is a convenience, never a reason to stop.
    void reportOnce(const std::string& what) {
        if (!reported_) {
            reported_ = true;
            report(err_, "history " + (path_.empty() ? "" : safeText(path_) + " ") + what +
                             "; the session goes on without it");
        }
    }

    const Editor& editor_;
    std::ostream& err_;
    std::string path_;
    std::string last_;
    bool reported_ = false;
};

} // namespace

std::unique_ptr<LineInput> editedInput(std::ostream& err) {
    std::string problem;
    const Editor* editor = loadEditor(problem);
    if (editor == nullptr) {
        report(err, "no line editing: " + problem + "; lines are read as typed");
        return nullptr;
    }
    return std::make_unique<EditedInput>(*editor, err);
}

} // namespace orbflick::host
