#include "session/standard_input.h"

#include "console/report.h"
#include "engine/exit_status.h"
#include "session/interrupts.h"
#include "session/output.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orbflick::host {

namespace {

bool isTerminal(std::FILE* stream) {
#if defined(_WIN32)
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// A module that cannot be used leaves the session without one until the next change.
bool reloadIfChanged(PluginHost& host, ModuleWatch* watch) {
    if (watch == nullptr || !watch->changed()) {
        return true;
    }
    std::cout << "[host] module file changed: reloading" << std::endl;
    Progress& progress = host.progress();
    progress.step.store(Progress::Step::WatchReload, std::memory_order_relaxed);
    const bool usable = host.reloadModule("") != PluginHost::Outcome::PluginFailed;
    progress.step.store(Progress::Step::Playing, std::memory_order_relaxed);
    return usable;
}

// On standard error, beside the failures: a person sees it where standard output goes to a
// file, and the file holds only the session.
void greet() {
#if defined(_WIN32)
    const char* const leave = "quit or Ctrl-Z then Enter leaves";
#else
    const char* const leave = "quit or Ctrl-D leaves";
#endif
    std::cerr << "orbflick-host " ORBFLICK_VERSION_TEXT ": help lists the statements; " << leave
              << std::endl;
}

LineOutcome outcomeOf(PluginHost::Outcome outcome) {
    using O = PluginHost::Outcome;
    switch (outcome) {
    case O::Ok:
        return LineOutcome::Ok;
    case O::ExpectationFailed:
        return LineOutcome::ExpectationFailed;
    case O::PluginFailed:
        return LineOutcome::PluginFailed;
    case O::ModuleFailed:
        return LineOutcome::ModuleFailed;
    case O::Quit:
        return LineOutcome::Quit;
    case O::Interrupted:
        return LineOutcome::Interrupted;
    default:
        return LineOutcome::Stopped;
    }
}

} // namespace

LineOutcome playLine(PluginHost& host, ModuleWatch* watch, const std::string& line, int number) {
    if (!reloadIfChanged(host, watch)) {
        return LineOutcome::WatchFailed;
    }
    std::optional<Statement> statement;
    try {
        statement = parseStatement(line, "stdin:" + std::to_string(number));
    } catch (const ScenarioError& e) {
        report(std::cerr, e.what());
        return LineOutcome::Malformed;
    }
    if (!statement) {
        return LineOutcome::Ok;
    }
    const PluginHost::Outcome outcome = host.run(*statement);
    // Played on into a full disk, a session would only lose more.
    return outputFailed() ? LineOutcome::OutputFailed : outcomeOf(outcome);
}

InputEnd playLines(LineInput& input, bool terminal, const std::function<bool()>& stopped,
                   const std::function<LineOutcome(const std::string&, int)>& play) {
    int status = exitOk;
    for (int number = 1;; ++number) {
        setRunning(false);
        std::optional<std::string> line;
        std::optional<std::string> unreadable;
        std::optional<std::string> failed;
        try {
            line = input.read();
        } catch (const LineError& e) {
            unreadable = e.what();
        } catch (const InputError& e) {
            failed = e.what();
        }
        setRunning(true);
        if (stopped()) {
            return {status, false, true};
        }
        if (failed) {
            report(std::cerr, "cannot read standard input: " + *failed);
            return {std::max(status, exitUsage)};
        }
        if (unreadable) {
            report(std::cerr, "stdin:" + std::to_string(number) + ": " + *unreadable);
            if (terminal) {
                continue;
            }
            return {exitUsage};
        }
        if (!line) {
            return {status};
        }
        switch (const LineOutcome outcome = play(*line, number)) {
        case LineOutcome::Ok:
        case LineOutcome::Interrupted:
            continue;
        case LineOutcome::Quit:
            return {status, true};
        case LineOutcome::Stopped:
            return {status, false, true};
        case LineOutcome::Malformed:
            if (terminal) {
                continue;
            }
            return {exitUsage};
        case LineOutcome::ExpectationFailed:
        case LineOutcome::ModuleFailed:
        case LineOutcome::Crashed: {
            const int code = outcome == LineOutcome::ExpectationFailed ? exitFailed
                             : outcome == LineOutcome::ModuleFailed    ? exitUsage
                                                                       : exitCrashed;
            if (terminal) {
                status = std::max(status, code);
                continue;
            }
            return {code};
        }
        case LineOutcome::CrashedForGood:
            return {exitCrashed};
        case LineOutcome::OutputFailed:
            return {exitUsage};
        default: // the plugin failed, also after the watch reloaded it
            return {exitFailed};
        }
    }
}

bool typedAtTerminal(const std::vector<Source>& sources) {
    return isTerminal(stdin) && std::any_of(sources.begin(), sources.end(),
                                            [](const Source& s) { return s.standardInput; });
}

StandardInput openStandardInput() {
    const bool terminal = isTerminal(stdin);
    StandardInput in{terminal, standardInput(terminal, isTerminal(stdout), std::cerr)};
    if (terminal) {
        greet();
    }
    return in;
}

InputEnd playStandardInput(PluginHost& host, ModuleWatch* watch) {
    const StandardInput in = openStandardInput();
    Progress& progress = host.progress();
    const auto stopped = [&progress] { return progress.stopRequested(); };
    return playLines(*in.input, in.terminal, stopped, [&](const std::string& line, int number) {
        // A Ctrl-C at the prompt is no request for the next statement.
        progress.clearInterrupt();
        progress.statement.store(number, std::memory_order_relaxed);
        return playLine(host, watch, line, number);
    });
}

} // namespace orbflick::host
