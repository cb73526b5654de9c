// orbflick-host: loads a plugin module as the framework does and plays scripted sessions.
#include "child_process.h"
#include "console.h"
#include "default_module.h"
#include "exit_status.h"
#include "options.h"
#include "output.h"
#include "report.h"
#include "session.h"
#include "sources.h"
#include "supervisor.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Whether a person at a terminal types the session: an interrupt then asks for the prompt.
bool typedAtTerminal(const std::vector<Source>& sources) {
#if defined(_WIN32)
    const bool terminal = _isatty(_fileno(stdin)) != 0;
#else
    const bool terminal = isatty(fileno(stdin)) != 0;
#endif
    for (const Source& source : sources) {
        if (source.standardInput) {
            return terminal;
        }
    }
    return false;
}

int playInProcess(const HostOptions& options, const std::string& modulePath,
                  const std::vector<Source>& sources) {
    Progress progress;
    heedInterrupts(progress, typedAtTerminal(sources));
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
        // Every file is read and checked before anything runs.
        const std::vector<Source> sources =
            options.fuzz ? std::vector<Source>{} : readSources(options.scenarios);
        if (const std::optional<int> status = playSupervisedSession(options, modulePath, sources)) {
            return *status;
        }
        if (options.inProcess) {
            return playInProcess(options, modulePath, sources);
        }
        return superviseSession(std::vector<std::string>(argv + 1, argv + argc), options, sources);
    } catch (const std::exception& e) {
        // A malformed line, an unreadable file, or what no step above could report.
        report(std::cerr, e.what());
        return exitUsage;
    }
}

} // namespace

int main(int argc, char** argv) {
    installOutput();
    return outputStatus(session(argc, argv));
}
