#include "supervise/shrink_file.h"

#include "language/safe_text.h"
#include "session/interrupts.h"
#include "supervise/shrink_tries.h"

#include <chrono>

namespace orbflick::host {

namespace {

// The smallest form is written to standard output under a header this many lines long, and its
// tries are played under as many blank comment lines, so that the line its failure names is
// the line of standard output.
constexpr std::size_t headerLines = 4;
constexpr const char* outputName = "stdout";

} // namespace

FileShrink shrinkFile(const Source& file, const std::string& modulePath,
                      const HostOptions& options) {
    // Between tries a signal is only counted; during one it stops the try's child in order.
    heedInterrupts(nullptr, false, false);
    FileShrink out;
    out.name = file.name;
    TryPlan plan;
    plan.modulePath = modulePath;
    plan.timeoutSeconds = options.timeout;
    plan.name = outputName;
    plan.headerLines = headerLines;
    const TryEnd first = playTry(file.statements, plan);
    if (first.kind == TryEnd::Kind::Held) {
        return out;
    }
    if (first.kind == TryEnd::Kind::Unplayable) {
        out.end = FileShrink::End::Unplayable;
        out.verdict = first.verdict;
        return out;
    }
    const auto time = std::chrono::seconds(options.shrinkTime);
    const ShrunkTries shrunk = shrinkTries(file.statements, first, plan, time);
    out.end = FileShrink::End::Shrunk;
    out.verdict = shrunk.smallest.verdict;
    out.line = shrunkText(shrunk.shrunk, time);

    std::vector<std::string> play{"--module", modulePath};
    if (options.timeout != HostOptions().timeout) {
        play.insert(play.end(), {"--timeout", std::to_string(options.timeout)});
    }
    std::vector<std::string> shrink = play;
    shrink.insert(shrink.begin(), "--shrink");
    if (file.name.starts_with('-')) {
        shrink.emplace_back("--");
    }
    shrink.push_back(file.name);
    out.scenario = "# the smallest form of " + safeText(file.name) + ", by " + commandText(shrink) +
                   "\n# play it with: " + commandText(play) + " FILE\n# " +
                   safeText(verdictLine(out.verdict)) + "\n# " + out.line + "\n";
    for (const Statement& statement : shrunk.shrunk.statements) {
        out.scenario += toText(statement) + "\n";
    }
    return out;
}

} // namespace orbflick::host
