// How long a difference takes to reach its smallest replay: for each module of the tests made
// wrong in one way, the random session of seed 1 at the default ticks finds the difference and
// shrinks it, in this process, as `orbflick-host --fuzz --in-process` would. The time is the
// whole call, the session that finds the difference included; the counters are read from the
// verdict's shrink line, the one a user sees.
#include "options/options.h"
#include "random/random_session.h"
#include "verdict/verdict.h"

#include <algorithm>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

struct WrongModule {
    const char* name;
    const char* path;
};

// Written by the build, one {name, path} for each module of the tests made wrong in one way.
constexpr WrongModule wrongModules[] = {
#include "shrink_modules.inc"
};

struct ShrinkLine {
    long from = 0;
    long to = 0;
    long sessions = 0;
    bool smallest = false; // neither the shrink time nor a stop cut it short
};

// `fuzz: shrunk from 134 to 7 statements in 0.1 s (117 sessions)`, maybe followed by why it
// is not the smallest.
bool readShrinkLine(const std::string& text, ShrinkLine& line) {
    int end = 0;
    if (std::sscanf(text.c_str(), "fuzz: shrunk from %ld to %ld statements in %*f s (%ld session%n",
                    &line.from, &line.to, &line.sessions, &end) != 3 ||
        end == 0) {
        return false;
    }
    line.smallest = text.find("maybe not the smallest") == std::string::npos;
    return true;
}

void shrinkDifference(benchmark::State& state, const WrongModule& module) {
    const orbflick::host::HostOptions defaults;
    const orbflick::host::ShrinkChoice choice{true, std::chrono::seconds(defaults.shrinkTime)};
    std::ostream quiet(nullptr);
    ShrinkLine line;
    for (auto _ : state) {
        const orbflick::host::Verdicts verdicts = orbflick::host::playRandomSession(
            module.path, defaults.seed, static_cast<std::int64_t>(defaults.ticks), choice, quiet,
            quiet);
        // A failure at the end (onUnload's, say) may come after the difference.
        const auto found = std::find_if(verdicts.begin(), verdicts.end(), [](const auto& v) {
            return v.kind == orbflick::host::Verdict::Kind::ExpectationFailed;
        });
        if (found == verdicts.end()) {
            state.SkipWithError("the session found no difference");
            return;
        }
        const orbflick::host::Verdict& last = *found;
        if (!readShrinkLine(last.shrunk, line)) {
            state.SkipWithError(("no shrink line: \"" + last.shrunk + "\"").c_str());
            return;
        }
    }
    state.counters["sessions"] = static_cast<double>(line.sessions);
    state.counters["statements_before"] = static_cast<double>(line.from);
    state.counters["statements_after"] = static_cast<double>(line.to);
    state.counters["smallest"] = line.smallest ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    for (const WrongModule& module : wrongModules) {
        benchmark::RegisterBenchmark((std::string("shrink/") + module.name).c_str(),
                                     shrinkDifference, module)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
