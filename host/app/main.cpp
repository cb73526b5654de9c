// orbflick-host: loads a plugin module as the framework does and plays scripted sessions.
#include "app/default_module.h"
#include "app/fuzz_run.h"
#include "app/suite_run.h"
#include "app/tell.h"
#include "console/report.h"
#include "language/sources.h"
#include "options/options.h"
#include "session/interrupts.h"
#include "session/output.h"
#include "session/session.h"
#include "session/standard_input.h"
#include "supervise/child_process.h"
#include "supervise/shrink_file.h"
#include "supervise/supervised_child.h"
#include "supervise/supervisor.h"
#include "verdict/status.h"

#include <iostream>
#include <string>
#include <vector>

namespace orbflick::host {

namespace {

// Plays the session in this process, with no supervisor around it. The same Progress is given to
// the interrupt handling and to playSession, so both work on one state.
Verdicts playInProcess(const HostOptions& options, const std::string& modulePath,
                       const std::vector<Source>& sources, const VerdictSink& told) {
    Progress progress;
    heedInterrupts(&progress, typedAtTerminal(sources), true);
    return playSession(
        {options, modulePath, sources}, progress,
        [&told](PluginHost& host, ModuleWatch* watch) {
            // Called back by playSession with its host and watch, so standard input is played in
            // the same session and its failures reach the same sink.
            return playStandardInput(host, watch, told);
        },
        told);
}

// Picks one way to play and returns its verdicts, already told. The order of the tests matters: a
// supervised child is recognised before any mode is looked at, since it must play its session and
// not start supervising one. Whatever is thrown on the way becomes a verdict here.
Verdicts session(int argc, char** argv, const ParsedOptions& parsed) {
    const HostOptions& options = *parsed.options;
    // Holds a reference to the options, which live in `parsed` in run until the status is worked
    // out.
    const VerdictSink told = [&options](const Verdict& verdict) { tell(verdict, options); };
    try {
        // Looked for only when none is named.
        const std::string modulePath =
            options.modulePath ? *options.modulePath : defaultModulePath();
        // A supervised session's child plays what its supervisor read, not the files again.
        if (std::optional<Verdicts> child = playSupervisedSession(options, modulePath, told)) {
            return std::move(*child);
        }
        // Comes before the single session: a --fuzz that is no campaign passes this test and goes
        // on below with an empty list of sources.
        if (options.campaign()) {
            return playFuzzCampaign(options, modulePath);
        }
        if (options.mode == Mode::Each) {
            return playEach(options, modulePath); // each file read as its session starts
        }
        // Every file is read and checked before anything runs.
        const std::vector<Source> sources =
            options.mode == Mode::Fuzz ? std::vector<Source>{} : readSources(options.scenarios);
        if (options.mode == Mode::Shrink) {
            // Only the first source is shrunk. This tell prints the result and hands back the
            // verdict for the status.
            return {tell(shrinkFile(sources.front(), modulePath, options))};
        }
        if (options.inProcess) {
            return playInProcess(options, modulePath, sources, told);
        }
        // The arguments are passed on without the program's name, which is argv[0].
        return superviseSession(std::vector<std::string>(argv + 1, argv + argc), options,
                                modulePath, sources, told);
    } catch (const SourceError& e) {
        Verdicts refused;
        // One error can carry several lines, and each becomes a verdict of its own, so all the
        // unusable files are named in one go.
        for (const std::string& line : e.lines()) {
            refused.push_back(Verdict::failure(Verdict::Kind::UnusableFile, "", line));
            told(refused.back());
        }
        return refused;
    } catch (const std::exception& e) {
        // What no step above could tell.
        Verdict failed = Verdict::failure(Verdict::Kind::Usage, "", e.what());
        told(failed);
        return {failed};
    }
}

// The status of the verdicts, with a write of the output that failed among them.
int finish(Verdicts verdicts, const HostOptions& options) {
    // Asked last, when everything has been printed, so that a session that passed still fails if
    // its output could not be written, on a full disk for instance.
    if (std::optional<Verdict> failed = outputFailure()) {
        tell(*failed, options);
        verdicts.push_back(std::move(*failed));
    }
    return exitStatus(verdicts);
}

int run(int argc, char** argv) {
    ParsedOptions parsed;
    try {
        parsed = parseOptions(argc, argv);
    } catch (const std::exception& e) {
        const Verdict failed = Verdict::failure(Verdict::Kind::Usage, "", e.what());
        // No options came out of the parsing, so default ones stand in for telling and finishing.
        tell(failed, HostOptions());
        return finish({failed}, HostOptions());
    }
    // No options and no error means there is only text to print, which counts as success; with an
    // error the status is that of wrong usage. Both go through finish, so a failed write is
    // noticed here too.
    if (!parsed.options) {
        if (!parsed.error.empty()) {
            report(std::cerr, parsed.error);
            std::cerr << helpHint << '\n';
        }
        std::cout << parsed.out;
        return finish({parsed.error.empty() ? Verdict() : Verdict::of(Verdict::Kind::Usage)},
                      HostOptions());
    }
    // The session has fully ended before finish starts, so its last writes are covered by the
    // check there.
    return finish(session(argc, argv, parsed), *parsed.options);
}

} // namespace

} // namespace orbflick::host

int main(int argc, char** argv) {
    using namespace orbflick::host;
    // Done before run, which prints from its first steps and ends by asking whether the output
    // failed.
    installOutput();
    return run(argc, argv);
}
