#include "session/session.h"

#include "console/report.h"
#include "engine/exit_status.h"
#include "random/random_session.h"
#include "session/output.h"

#include <iostream>
#include <optional>

namespace orbflick::host {

namespace {

void noteCut(Progress& progress, std::int64_t number) {
    progress.cutTicks.store(progress.interruptedTicks.load(std::memory_order_relaxed),
                            std::memory_order_relaxed);
    progress.cutStatement.store(number, std::memory_order_relaxed);
    progress.cutSource.store(progress.source.load(std::memory_order_relaxed),
                             std::memory_order_relaxed);
}

// The statements of one file; the outcome that ends the session early, or none.
std::optional<PluginHost::Outcome> playFile(PluginHost& host, const Source& source) {
    Progress& progress = host.progress();
    std::int64_t number = 0;
    for (const Statement& statement : source.statements) {
        if (progress.stopRequested()) {
            return PluginHost::Outcome::Stopped;
        }
        ++number;
        if (progress.requested()) {
            // A person at a terminal asked for the prompt: the rest of the file is left.
            progress.clearInterrupt();
            progress.interruptedTicks.store(0, std::memory_order_relaxed);
            noteCut(progress, number);
            std::cout << "[host] interrupted before " << statement.where << std::endl;
            return PluginHost::Outcome::Interrupted;
        }
        progress.statement.store(number, std::memory_order_relaxed);
        const PluginHost::Outcome outcome = host.run(statement);
        if (outcome == PluginHost::Outcome::Interrupted) {
            noteCut(progress, number);
        }
        if (outcome != PluginHost::Outcome::Ok) {
            return outcome;
        }
        if (outputFailed()) {
            return PluginHost::Outcome::ModuleFailed; // ends the session; its status is 2
        }
    }
    return std::nullopt;
}

} // namespace

int playSession(const SessionPlan& plan, Progress& progress,
                const StandardInputPlayer& standardInput) {
    const HostOptions& options = plan.options;
    if (options.mode == Mode::Fuzz) {
        return playRandomSession(plan.modulePath, options.seed,
                                 static_cast<std::int64_t>(options.ticks), std::cout, std::cerr,
                                 &progress);
    }
    // Declared first so that its copies go after the host has unloaded the module.
    std::optional<ModuleWatch> watch;
    PluginHost host(std::cout, std::cerr, options.trace, options.explain);
    host.reportTo(progress);
    int code = exitOk;
    try {
        std::function<PluginHost::ModuleSource()> fetch;
        if (options.watch) {
            watch.emplace(plan.modulePath);
            fetch = [&watch] { return watch->fetch(); };
        }
        code = toExit(host.open(plan.modulePath, fetch));
    } catch (const ModuleError& e) {
        report(std::cerr, e.what());
        return exitUsage;
    }
    progress.step.store(Progress::Step::Playing, std::memory_order_relaxed);
    bool stopped = false;
    for (std::size_t i = plan.firstSource; i < plan.sources.size(); ++i) {
        if (code != exitOk || stopped || outputFailed()) {
            break;
        }
        progress.source.store(static_cast<std::uint32_t>(i + 1), std::memory_order_relaxed);
        progress.statement.store(0, std::memory_order_relaxed);
        if (plan.sources[i].standardInput) {
            const InputEnd end = standardInput(host, watch ? &*watch : nullptr);
            code = end.status;
            stopped = end.stopped;
            if (end.quit) {
                break;
            }
            continue;
        }
        const std::optional<PluginHost::Outcome> ended = playFile(host, plan.sources[i]);
        if (ended == PluginHost::Outcome::Quit) {
            break;
        }
        stopped = ended == PluginHost::Outcome::Stopped;
        code = ended ? toExit(*ended) : exitOk;
    }
    const int closed = toExit(host.close());
    if (stopped) {
        return stoppedStatus(progress);
    }
    return code != exitOk ? code : closed;
}

} // namespace orbflick::host
