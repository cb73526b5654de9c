#include "session/session.h"

#include "random/random_session.h"
#include "session/output.h"
#include "verdict/status.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

namespace orbflick::host {

namespace {

void noteCut(Progress& progress, std::int64_t number) {
    progress.cutTicks.set(progress.interruptedTicks.get());
    progress.cutStatement.set(number);
    progress.cutSource.set(progress.source.get());
}

// The statements of one file: Held once all have played, else the verdict that ends it.
Verdict playFile(PluginHost& host, const Source& source) {
    Progress& progress = host.progress();
    std::int64_t number = 0;
    for (const Statement& statement : source.statements) {
        if (progress.stopRequested()) {
            return Verdict::stoppedBy(progress.signal.get());
        }
        ++number;
        if (progress.requested()) {
            // A person at a terminal asked for the prompt: the rest of the file is left.
            progress.clearInterrupt();
            progress.interruptedTicks.set(0);
            noteCut(progress, number);
            std::cout << "[host] interrupted before " << statement.where << std::endl;
            return Verdict::failure(Verdict::Kind::Interrupted, statement.where,
                                    "interrupted before " + statement.where);
        }
        progress.statement.set(number);
        Verdict verdict = host.run(statement);
        if (verdict.kind == Verdict::Kind::Interrupted) {
            noteCut(progress, number);
        }
        if (verdict.kind != Verdict::Kind::Held) {
            return verdict;
        }
        if (outputFailed()) {
            // Played on into a full disk, a session would only lose more; what failed is told
            // once, at the end.
            return Verdict::failure(Verdict::Kind::UnusableOutput, statement.where, "");
        }
    }
    return Verdict();
}

// Whether the session plays on after these verdicts: not after a failure, `quit` or a stop.
bool goesOn(const Verdicts& verdicts) {
    return !verdicts.empty() && verdicts.back().kind != Verdict::Kind::Quit &&
           std::none_of(verdicts.begin(), verdicts.end(),
                        [](const Verdict& v) { return fails(v); });
}

} // namespace

Verdicts playSession(const SessionPlan& plan, Progress& progress,
                     const StandardInputPlayer& standardInput, const VerdictSink& told) {
    const HostOptions& options = plan.options;
    if (options.mode == Mode::Fuzz) {
        const ShrinkChoice shrink{!options.noShrink, std::chrono::seconds(options.shrinkTime)};
        Verdicts verdicts = playRandomSession(plan.modulePath, options.seed,
                                              static_cast<std::int64_t>(options.ticks), shrink,
                                              std::cout, std::cerr, &progress, plan.reached);
        for (const Verdict& verdict : verdicts) {
            told(verdict);
        }
        return verdicts;
    }
    Verdicts verdicts;
    const auto add = [&](Verdict verdict) {
        told(verdict);
        verdicts.push_back(std::move(verdict));
    };
    // Declared first so that its copies go after the host has unloaded the module.
    std::optional<ModuleWatch> watch;
    PluginHost host(std::cout, options.trace, options.explain);
    host.reportTo(progress);
    try {
        std::function<ModuleSource()> fetch;
        if (options.watch) {
            // A supervisor names a crash's frames from the copy its child loaded.
            watch.emplace(plan.modulePath, !options.inProcess);
            fetch = [&watch] { return watch->fetch(); };
        }
        add(host.open(plan.modulePath, fetch));
    } catch (const ModuleError& e) {
        add(Verdict::failure(Verdict::Kind::UnusableModule, "", e.what()));
    }
    if (verdicts.back().kind == Verdict::Kind::UnusableModule) {
        return verdicts;
    }
    progress.step.set(Progress::Step::Playing);
    for (std::size_t i = plan.firstSource; i < plan.sources.size() && goesOn(verdicts); ++i) {
        if (outputFailed()) {
            break;
        }
        progress.source.set(static_cast<std::uint32_t>(i + 1));
        progress.statement.set(0);
        if (plan.sources[i].standardInput) {
            // Told already, as each line was played.
            Verdicts input = standardInput(host, watch ? &*watch : nullptr);
            verdicts.insert(verdicts.end(), std::make_move_iterator(input.begin()),
                            std::make_move_iterator(input.end()));
            continue;
        }
        add(playFile(host, plan.sources[i]));
    }
    add(host.close());
    return verdicts;
}

} // namespace orbflick::host
