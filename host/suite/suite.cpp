/*
 * Runs a suite in two stages: one session without statements tests the module, then playAtOnce
 * spreads the files over several threads. Each file's outcome, including exceptions from reading
 * or supervising it, is turned into a FileResult, which is passed to the caller's sink and
 * gathered one at a time. One Progress object is shared by the interrupt handling, the sessions
 * and the loop that hands out files, so a single signal reaches them all. The helpers at the end
 * map verdicts to file ends and build the arguments and the replay folder.
 */
#include "suite/suite.h"

#include "console/report.h"
#include "language/safe_text.h"
#include "language/sources.h"
#include "session/interrupts.h"
#include "suite/at_once.h"
#include "suite/failed_record.h"
#include "supervise/crash_report.h"
#include "supervise/shrink_file.h"
#include "supervise/supervisor.h"
#include "verdict/status.h"

#include <chrono>
#include <exception>

namespace orbflick::host {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A line of a file that cannot be read, `NAME:LINE: why` or `why`, as a verdict with its place.
Verdict unusable(const std::string& line, const std::string& file) {
    const std::string lead = safeText(file) + ":";
    if (line.starts_with(lead)) {
        // For `a.txt:12: bad word` the lead is `a.txt:` and this finds the colon after 12, giving
        // the place `a.txt:12` and the reason `bad word`. At least one digit is required, so
        // `a.txt: why` falls through to the unusable file below.
        const std::size_t digits = line.find_first_not_of("0123456789", lead.size());
        if (digits != std::string::npos && digits > lead.size() &&
            line.compare(digits, 2, ": ") == 0) {
            // At a line of it: a line that is no statement.
            return Verdict::failure(Verdict::Kind::Malformed, line.substr(0, digits),
                                    line.substr(digits + 2));
        }
    }
    return Verdict::failure(Verdict::Kind::UnusableFile, "", line);
}

// Good for one run, which moves result_ out. The plan and the sink are held by reference and must
// outlive it.
class Suite {
public:
    Suite(const SuitePlan& plan, const FileSink& ended) : plan_(plan), ended_(ended) {}

    SuiteResult run();

private:
    FileResult play(const std::string& file);

    const SuitePlan& plan_;
    const FileSink& ended_;
    Progress stop_; // where the interrupts are heeded; its stop goes to every session
    SuiteResult result_;
};

// Runs on several threads at once, so it fills a result of its own and leaves result_ alone.
// Exceptions become verdicts here, because one that escaped a std::thread would end the whole
// process.
FileResult Suite::play(const std::string& file) {
    const Clock::time_point start = Clock::now();
    FileResult result;
    result.file = file;
    try {
        // Read before a session is started, so a file that cannot be read or parsed costs none.
        const std::vector<Source> sources = readSources({file});
        KeptSession kept = superviseOneOfMany(fileArguments(plan_, file), plan_.options,
                                              plan_.modulePath, sources, ManyPlan{&stop_});
        result.verdict = decisive(kept.verdicts);
        result.output = std::move(kept.output);
        result.error = std::move(kept.error);
    } catch (const SourceError& e) {
        result.verdict = unusable(e.lines().front(), file);
        // The first line has become the verdict; the others go into the error text, under the
        // default capture limit.
        for (std::size_t i = 1; i < e.lines().size(); ++i) {
            const std::string line = std::string(reportLead) + e.lines()[i] + "\n";
            result.error.add(line.data(), line.size(), ChildStart().captureLimit);
        }
    } catch (const std::exception& e) {
        result.verdict = Verdict::failure(Verdict::Kind::Usage, "", e.what());
    }
    result.end = fileEnd(result.verdict);
    if (result.end == FileEnd::Passed) {
        result.output = {}; // shown for no file that passed, and a suite may hold many
        result.error = {};
    }
    // Failing to write the replay is kept beside the verdict and does not change it.
    if (!result.verdict.replay.empty()) {
        try {
            result.replay = writeReplay(suiteReplayFolder(plan_.options), result.verdict.replayId,
                                        result.verdict.replay);
        } catch (const std::exception& e) {
            result.replayProblem = e.what();
        }
    }
    result.seconds = secondsSince(start);
    return result;
}

SuiteResult Suite::run() {
    const Clock::time_point start = Clock::now();
    // Set up before the module check, so that a signal during the check is heeded too.
    const HeededInterrupts heeded(&stop_, false, false); // the page goes with the suite
    // The module is loaded and checked once, by a session of no statement, so that a module
    // that cannot be used is refused once and not for every file.
    KeptSession check = superviseOneOfMany(fileArguments(plan_, {}), plan_.options,
                                           plan_.modulePath, {}, ManyPlan{&stop_});
    // Exit statuses are compared, not kinds, so any verdict that shares the status of an unusable
    // module refuses the suite. Other outcomes of this empty session let the files be played.
    if (const Verdict checked = decisive(check.verdicts);
        checked.kind == Verdict::Kind::Stopped ||
        exitStatus(checked) == exitStatus(Verdict::of(Verdict::Kind::UnusableModule))) {
        result_.seconds = secondsSince(start);
        if (checked.kind == Verdict::Kind::Stopped) {
            result_.signal = checked.signal;
            result_.notPlayed = plan_.files.size();
        } else {
            result_.refused = checked;
        }
        // A member is not moved by a plain return; without std::move the result would be copied.
        return std::move(result_);
    }
    // Sized up front, so that threads write to separate elements and the vector never reallocates
    // under them.
    std::vector<FileResult> played(plan_.files.size());
    playAtOnce(
        plan_.files.size(), plan_.jobs, [this] { return stop_.stopRequested(); },
        [&](std::size_t at) { played[at] = play(plan_.files[at]); },
        [&](std::size_t at) {
            // One stopped on the way is counted below, with those never started.
            if (played[at].end != FileEnd::Stopped) {
                // The sink has to come before the move, which empties the element. Both run inside
                // playAtOnce's lock, so result_.files needs none of its own.
                ended_(played[at]);
                result_.files.push_back(std::move(played[at]));
            }
        });
    if (stop_.stopRequested()) {
        result_.signal = stop_.signal.get();
    }
    // If 10 files were planned, 6 ended, 1 was stopped midway and 3 never started, this gives 4.
    result_.notPlayed = plan_.files.size() - result_.files.size();
    result_.seconds = secondsSince(start);
    return std::move(result_);
}

} // namespace

FileEnd fileEnd(const Verdict& verdict) {
    // Tested first because the switch below cannot yield Stopped.
    if (verdict.kind == Verdict::Kind::Stopped) {
        return FileEnd::Stopped;
    }
    switch (exitStatus(verdict)) {
    case 0:
        return FileEnd::Passed;
    case 1:
        return FileEnd::Failed;
    case 3:
        return FileEnd::Crashed;
    // Takes status 2 and any other value without a case above.
    default:
        return FileEnd::Error;
    }
}

std::vector<std::string> fileArguments(const SuitePlan& plan, const std::string& file) {
    std::vector<std::string> arguments = playArguments(plan.modulePath, plan.options.timeout);
    if (plan.options.trace) {
        arguments.emplace_back("--trace");
    }
    if (plan.options.explain) {
        arguments.emplace_back("--explain");
    }
    // An empty name means no file: run() asks for that when it checks the module.
    if (!file.empty()) {
        // A name such as `-x.txt` would otherwise be taken for an option, so `--` goes before it.
        if (file.starts_with('-')) {
            arguments.emplace_back("--");
        }
        arguments.push_back(file);
    }
    return arguments;
}

std::string suiteReplayFolder(const HostOptions& options) {
    return options.crashDir.value_or(std::string(hostFolder) + "/replays");
}

SuiteResult playSuite(const SuitePlan& plan, const FileSink& ended) {
    Suite suite(plan, ended);
    return suite.run();
}

} // namespace orbflick::host
