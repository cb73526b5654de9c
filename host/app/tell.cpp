#include "app/tell.h"

#include "app/default_module.h"
#include "console/fresh_session.h"
#include "console/report.h"
#include "language/safe_text.h"
#include "supervise/crash_report.h"
#include "verdict/status.h"

#include <exception>
#include <iostream>

namespace orbflick::host {

namespace {

// The command that shrinks a replay, with the module the session played and, when it was not
// the usual, the timeout that decides a hang.
std::string shrinkCommand(const HostOptions& options, const std::string& replay) {
    return commandText(
        shrinkArguments(options.modulePath.value_or(defaultModulePath()), options.timeout, replay));
}

// A crash's frames, each on its own line after the crash's.
void tellFrames(const Verdict& verdict) {
    if (verdict.frames) {
        for (const std::string& line : frameLines(*verdict.frames)) {
            report(std::cerr, "  " + line);
        }
    }
}

} // namespace

void tell(const Verdict& verdict, const HostOptions& options) {
    // A stop and an interrupt are said in the session's output, where they happen.
    if (!fails(verdict) || verdict.kind == Verdict::Kind::Stopped || verdict.message.empty()) {
        return;
    }
    report(std::cerr, verdictLine(verdict));
    if (isCrash(verdict.kind)) {
        tellFrames(verdict);
        if (!verdict.shrunk.empty()) {
            report(std::cerr, verdict.shrunk);
        }
        try {
            // A crash with no replay (a try of shrinking a difference) writes none.
            if (!verdict.replay.empty()) {
                const std::string path =
                    writeReplay(options.crashDir.value_or("."), verdict.replayId, verdict.replay);
                report(std::cerr, "replay: " + safeText(path));
                if (verdict.shrinkable) {
                    report(std::cerr, "shrink it with: " + shrinkCommand(options, path));
                }
            }
        } catch (const std::exception& e) {
            report(std::cerr, e.what());
        }
        if (verdict.goesOn) {
            std::cerr << freshSessionNotice << std::endl;
        }
    } else if (!verdict.replay.empty()) {
        std::cout << "# replay: save this as a scenario and play it with orbflick-host\n"
                  << verdict.replay;
        if (!verdict.shrunk.empty()) {
            std::cout.flush();
            report(std::cerr, verdict.shrunk);
        }
    }
    for (const Verdict& after : verdict.more) {
        tell(after, options);
    }
}

Verdict tell(const FileShrink& shrink) {
    switch (shrink.end) {
    case FileShrink::End::Holds:
        report(std::cerr, safeText(shrink.name) + " holds: nothing to shrink");
        return Verdict();
    case FileShrink::End::Unplayable:
        if (!shrink.verdict.message.empty()) {
            report(std::cerr, verdictLine(shrink.verdict));
        }
        return shrink.verdict;
    case FileShrink::End::Shrunk:
        break;
    }
    std::cout << shrink.scenario << std::flush;
    report(std::cerr, verdictLine(shrink.verdict));
    tellFrames(shrink.verdict);
    report(std::cerr, shrink.line);
    return shrink.verdict;
}

} // namespace orbflick::host
