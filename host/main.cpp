// orbflick-host: loads a plugin module as the framework does and plays scripted sessions.
#include "console.h"
#include "default_module.h"
#include "exit_status.h"
#include "options.h"
#include "output.h"
#include "plugin_host.h"
#include "random_session.h"
#include "report.h"
#include "sources.h"
#include "watch.h"

#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

int play(const HostOptions& options, const std::string& modulePath,
         const std::vector<Source>& sources) {
    // Declared first so that its copies go after the host has unloaded the module.
    std::optional<ModuleWatch> watch;
    PluginHost host(std::cout, std::cerr, options.trace, options.explain);
    int code = exitOk;
    try {
        std::function<PluginHost::ModuleSource()> fetch;
        if (options.watch) {
            watch.emplace(modulePath);
            fetch = [&watch] { return watch->fetch(); };
        }
        code = toExit(host.open(modulePath, fetch));
    } catch (const ModuleError& e) {
        report(std::cerr, e.what());
        return exitUsage;
    }
    bool quit = false;
    for (const Source& source : sources) {
        if (code != exitOk || quit || outputFailed()) {
            break;
        }
        if (source.standardInput) {
            const InputEnd end = playStandardInput(host, watch ? &*watch : nullptr);
            code = end.status;
            quit = end.quit;
            continue;
        }
        for (const Statement& statement : source.statements) {
            const PluginHost::Outcome outcome = host.run(statement);
            code = toExit(outcome);
            quit = outcome == PluginHost::Outcome::Quit;
            if (code != exitOk || quit || outputFailed()) {
                break;
            }
        }
    }
    const int closed = toExit(host.close());
    return code != exitOk ? code : closed;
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
        if (options.fuzz) {
            return playRandomSession(modulePath, options.seed,
                                     static_cast<std::int64_t>(options.ticks), std::cout,
                                     std::cerr);
        }
        // Every file is read and checked before anything runs.
        const std::vector<Source> sources = readSources(options.scenarios);
        return play(options, modulePath, sources);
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
