// orbflick-host: loads a plugin module as the framework does and plays scripted sessions.
#include "app/default_module.h"
#include "console/report.h"
#include "engine/exit_status.h"
#include "language/sources.h"
#include "options/options.h"
#include "session/interrupts.h"
#include "session/output.h"
#include "session/session.h"
#include "session/standard_input.h"
#include "supervise/child_process.h"
#include "supervise/supervisor.h"

#include <iostream>
#include <string>
#include <vector>

namespace orbflick::host {

namespace {

int playInProcess(const HostOptions& options, const std::string& modulePath,
                  const std::vector<Source>& sources) {
    Progress progress;
    heedInterrupts(&progress, typedAtTerminal(sources), true);
    return playSession({options, modulePath, sources}, progress, &playStandardInput);
}

int session(int argc, char** argv) {
    try {
        const ParsedOptions parsed = parseOptions(argc, argv);
        if (!parsed.options) {
            if (!parsed.error.empty()) {
                report(std::cerr, parsed.error);
                std::cerr << helpHint << '\n';
            }
            std::cout << parsed.out;
            return parsed.status;
        }
        const HostOptions& options = *parsed.options;
        const std::string modulePath = options.modulePath.value_or(defaultModulePath());
        // A supervised session's child plays what its supervisor read, not the files again.
        if (const std::optional<int> status = playSupervisedSession(options, modulePath)) {
            return *status;
        }
        // Every file is read and checked before anything runs.
        const std::vector<Source> sources =
            options.mode == Mode::Fuzz ? std::vector<Source>{} : readSources(options.scenarios);
        if (options.inProcess) {
            return playInProcess(options, modulePath, sources);
        }
        return superviseSession(std::vector<std::string>(argv + 1, argv + argc), options, sources);
    } catch (const SourceError& e) {
        for (const std::string& line : e.lines()) {
            report(std::cerr, line);
        }
        return exitUsage;
    } catch (const std::exception& e) {
        // What no step above could report.
        report(std::cerr, e.what());
        return exitUsage;
    }
}

} // namespace

} // namespace orbflick::host

int main(int argc, char** argv) {
    using namespace orbflick::host;
    installOutput();
    return outputStatus(session(argc, argv));
}
