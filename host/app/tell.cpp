#include "app/tell.h"

#include "console/fresh_session.h"
#include "console/report.h"
#include "language/safe_text.h"
#include "supervise/crash_report.h"
#include "verdict/status.h"

#include <exception>
#include <iostream>

namespace orbflick::host {

void tell(const Verdict& verdict, const HostOptions& options) {
    // A stop and an interrupt are said in the session's output, where they happen.
    if (!fails(verdict) || verdict.kind == Verdict::Kind::Stopped || verdict.message.empty()) {
        return;
    }
    report(std::cerr, verdictLine(verdict));
    if (isCrash(verdict.kind)) {
        try {
            const std::string path =
                writeReplay(options.crashDir.value_or("."), verdict.replayId, verdict.replay);
            report(std::cerr, "replay: " + safeText(path));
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

} // namespace orbflick::host
