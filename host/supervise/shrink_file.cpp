#include "supervise/shrink_file.h"

#include "supervise/frame_names.h"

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

std::vector<std::string> playArguments(const std::string& modulePath, std::uint64_t timeout) {
    std::vector<std::string> arguments{"--module", modulePath};
    if (timeout != HostOptions().timeout) {
        arguments.insert(arguments.end(), {"--timeout", std::to_string(timeout)});
    }
    return arguments;
}

std::vector<std::string> shrinkArguments(const std::string& modulePath, std::uint64_t timeout,
                                         const std::string& file) {
    std::vector<std::string> arguments = playArguments(modulePath, timeout);
    arguments.insert(arguments.begin(), "--shrink");
    if (file.starts_with('-')) {
        arguments.emplace_back("--");
    }
    arguments.push_back(file);
    return arguments;
}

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
    if (shrunk.smallest.frames) {
        out.verdict.frames = nameFrames(*shrunk.smallest.frames);
    }
    out.line = shrunkText(shrunk.shrunk, time);

    out.scenario = "# the smallest form of " + safeText(file.name) + ", by " +
                   commandText(shrinkArguments(modulePath, options.timeout, file.name)) +
                   "\n# play it with: " + commandText(playArguments(modulePath, options.timeout)) +
                   " FILE\n# " + safeText(verdictLine(out.verdict)) + "\n# " + out.line + "\n";
    for (const Statement& statement : shrunk.shrunk.statements) {
        out.scenario += toText(statement) + "\n";
    }
    return out;
}

} // namespace orbflick::host
