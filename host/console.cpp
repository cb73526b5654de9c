/*
 * Reads statements from standard input and runs them on the host one by one until the input ends,
 * a quit, or something that stops the session. A terminal is treated more gently than a pipe or
 * file: a bad line or a failed statement is passed over there, while elsewhere the first one ends
 * the run.
 */
#include "console.h"

#include "exit_status.h"
#include "line_input.h"
#include "output.h"
#include "report.h"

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
    // Any outcome but PluginFailed lets the session go on.
    return host.reloadModule("") != PluginHost::Outcome::PluginFailed;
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

} // namespace

InputEnd playStandardInput(PluginHost& host, ModuleWatch* watch) {
    const bool terminal = isTerminal(stdin);
    const std::unique_ptr<LineInput> input = standardInput(terminal, isTerminal(stdout), std::cerr);
    if (terminal) {
        greet();
    }
    int status = exitOk;
    for (int number = 1;; ++number) {
        const std::optional<std::string> line = input->read();
        if (!line) {
            return {status, false};
        }
        // Checked once the line has arrived, so a statement typed after a rebuild runs on the new
        // module.
        if (!reloadIfChanged(host, watch)) {
            return {exitFailed, false};
        }
        std::optional<Statement> statement;
        try {
            statement = parseStatement(*line, "stdin:" + std::to_string(number));
        } catch (const ScenarioError& e) {
            report(std::cerr, e.what());
            // A line that does not parse leaves status as it was.
            if (terminal) {
                continue;
            }
            return {exitUsage, false};
        }
        // Nothing to run on this line, though it still counts in the number.
        if (!statement) {
            continue;
        }
        const PluginHost::Outcome outcome = host.run(*statement);
        // Asked before the outcome is looked at: once output is lost, even a statement that went
        // well ends the session.
        if (outputFailed()) {
            return {toExit(outcome), false};
        }
        if (outcome == PluginHost::Outcome::Ok) {
            continue;
        }
        if (outcome == PluginHost::Outcome::Quit) {
            return {status, true};
        }
        if (terminal && outcome != PluginHost::Outcome::PluginFailed) {
            // Keeps the highest exit status so far, so later successes do not hide a failure when
            // the session ends.
            status = std::max(status, toExit(outcome));
            continue;
        }
        return {toExit(outcome), false};
    }
}
