#include "session/standard_input.h"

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

// A module that cannot be used leaves the session without one until the next change, told but
// not counted: the next build may mend it. Only the plugin failing ends the session.
Verdict reloadIfChanged(PluginHost& host, ModuleWatch* watch) {
    if (watch == nullptr || !watch->changed()) {
        return Verdict();
    }
    std::cout << "[host] module file changed: reloading" << std::endl;
    Progress& progress = host.progress();
    progress.step.set(Progress::Step::WatchReload);
    Verdict verdict = host.reloadModule("");
    progress.step.set(Progress::Step::Playing);
    if (verdict.kind == Verdict::Kind::PluginFailed) {
        verdict.kind = Verdict::Kind::WatchFailed;
    }
    return verdict;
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

// How playLines goes on after a line's verdict.
enum class After { Next, Keep, End };

After afterLine(const Verdict& verdict, bool terminal) {
    using K = Verdict::Kind;
    switch (verdict.kind) {
    case K::Held:
    case K::Interrupted:
        return After::Next;
    case K::Malformed:
        // At a terminal the person types it again; it does not count.
        return terminal ? After::Next : After::End;
    case K::ExpectationFailed:
    case K::UnusableModule:
        return terminal ? After::Keep : After::End;
    default:
        if (isCrash(verdict.kind)) {
            return verdict.goesOn ? After::Keep : After::End;
        }
        // Quit, a stop, the plugin failing (also after the watch reloaded it), the output.
        return After::End;
    }
}

} // namespace

Verdict playLine(PluginHost& host, ModuleWatch* watch, const std::string& line, int number,
                 const VerdictSink& told) {
    const std::string where = "stdin:" + std::to_string(number);
    if (Verdict reloaded = reloadIfChanged(host, watch);
        reloaded.kind == Verdict::Kind::UnusableModule) {
        told(reloaded);
    } else if (reloaded.kind != Verdict::Kind::Held) {
        return reloaded;
    }
    std::optional<Statement> statement;
    try {
        statement = parseStatement(line, where);
    } catch (const ScenarioError& e) {
        // Its text begins with where, as a file's malformed lines are told.
        const std::string_view what = e.what();
        const std::string lead = where + ": ";
        return what.starts_with(lead)
                   ? Verdict::failure(Verdict::Kind::Malformed, where,
                                      std::string(what.substr(lead.size())))
                   : Verdict::failure(Verdict::Kind::Malformed, "", std::string(what));
    }
    if (!statement) {
        return Verdict();
    }
    Verdict verdict = host.run(*statement);
    if (outputFailed()) {
        // Played on into a full disk, a session would only lose more; what failed is told once,
        // at the end, after what this line came to.
        if (verdict.kind != Verdict::Kind::Held) {
            told(verdict);
        }
        return Verdict::failure(Verdict::Kind::UnusableOutput, where, "");
    }
    return verdict;
}

Verdicts playLines(LineInput& input, bool terminal, const std::function<int()>& stopSignal,
                   const std::function<Verdict(const std::string&, int)>& play,
                   const VerdictSink& told) {
    Verdicts kept;
    const auto end = [&kept](Verdict verdict) {
        kept.push_back(std::move(verdict));
        return std::move(kept);
    };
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
        if (const int signal = stopSignal(); signal != 0) {
            return end(Verdict::stoppedBy(signal));
        }
        if (failed) {
            Verdict verdict = Verdict::failure(Verdict::Kind::UnusableFile, "",
                                               "cannot read standard input: " + *failed);
            told(verdict);
            return end(std::move(verdict));
        }
        if (unreadable) {
            Verdict verdict = Verdict::failure(Verdict::Kind::Malformed,
                                               "stdin:" + std::to_string(number), *unreadable);
            told(verdict);
            if (terminal) {
                continue;
            }
            return end(std::move(verdict));
        }
        if (!line) {
            return end(Verdict());
        }
        Verdict verdict = play(*line, number);
        switch (afterLine(verdict, terminal)) {
        case After::Next:
            continue;
        case After::Keep:
            kept.push_back(std::move(verdict));
            continue;
        case After::End:
            return end(std::move(verdict));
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

Verdicts playStandardInput(PluginHost& host, ModuleWatch* watch, const VerdictSink& told) {
    const StandardInput in = openStandardInput();
    Progress& progress = host.progress();
    const auto stopSignal = [&progress] {
        return progress.stopRequested() ? progress.signal.get() : 0;
    };
    return playLines(
        *in.input, in.terminal, stopSignal,
        [&](const std::string& line, int number) {
            // A Ctrl-C at the prompt is no request for the next statement.
            progress.clearInterrupt();
            progress.statement.set(number);
            Verdict verdict = playLine(host, watch, line, number, told);
            told(verdict);
            return verdict;
        },
        told);
}

} // namespace orbflick::host
