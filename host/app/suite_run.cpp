/*
 * Plays a set of scenario files as one suite and remembers which failed, so that a later run can
 * play just those. The memory is a list of file names stored under a key made from the command's
 * words. playEach reads the old list before playing, prints each file as it ends, then stores the
 * list that stillFailing merges from old and new. Because of that merge, a run that was stopped or
 * played only some files does not forget the failures it never reached.
 */
#include "app/suite_run.h"

#include "console/report.h"
#include "language/safe_text.h"
#include "suite/at_once.h"
#include "suite/failed_record.h"
#include "suite/suite.h"
#include "suite/suite_files.h"
#include "suite/suite_lines.h"
#include "suite/suite_report.h"
#include "supervise/crash_report.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace orbflick::host {

namespace {

// What identifies a suite for --failed: the files' words, the module and the options that
// change what a session plays.
std::string suiteKey(const SuitePlan& plan, const HostOptions& options) {
    // The key uses the words as given and not the files found from them, so a file that appears or
    // goes later leaves the key as it was. The `--` keeps the options' words apart from the
    // scenarios'.
    std::vector<std::string> words = fileArguments(plan, {});
    words.emplace_back("--");
    words.insert(words.end(), options.scenarios.begin(), options.scenarios.end());
    return commandText(words);
}

// The files --failed plays, saying so when that is all of them.
std::vector<std::string> failedOnly(const std::vector<std::string>& files, const std::string& key) {
    // No record and an empty record differ: the first means this suite was never recorded, the
    // second that nothing failed.
    const std::optional<std::vector<std::string>> failed = lastFailed(key);
    if (!failed) {
        report(std::cerr, "--failed: no earlier --each of these files with this module and these "
                          "options is recorded: playing every file");
        return files;
    }
    const std::set<std::string> last(failed->begin(), failed->end());
    std::vector<std::string> again;
    // Walks the files and not the record, so the suite's order is kept and names that are gone
    // drop out. With files a, b, c and a record of c, a, it plays a, c.
    std::copy_if(files.begin(), files.end(), std::back_inserter(again),
                 [&](const std::string& file) { return last.contains(file); });
    if (again.empty()) {
        report(std::cerr, failed->empty() ? "--failed: every file passed the last time: playing "
                                            "every file"
                                          : "--failed: none of the files that failed the last "
                                            "time is still here: playing every file");
        return files;
    }
    return again;
}

// The next record: what failed now, and what failed before, is still among the files and was
// not played now.
std::vector<std::string> stillFailing(const SuiteResult& suite,
                                      const std::vector<std::string>& before,
                                      const std::vector<std::string>& files) {
    // Say a, b and d failed before, the files are now a, b and c, and the run was stopped after a
    // passed. The result is b alone: a was played and passed, d is no longer among the files.
    const std::set<std::string> found(files.begin(), files.end());
    std::set<std::string> played;
    std::vector<std::string> failing;
    for (const FileResult& file : suite.files) {
        played.insert(file.file);
        if (file.end != FileEnd::Passed) {
            failing.push_back(file.file);
        }
    }
    for (const std::string& file : before) {
        // The test on `played` also keeps a file that failed both times from being listed twice.
        if (!played.contains(file) && found.contains(file)) {
            failing.push_back(file);
        }
    }
    return failing;
}

void printFile(const FileResult& file, const SuitePlan& plan, bool annotate) {
    for (const std::string& line : fileLines(file, plan)) {
        std::cout << line << '\n';
    }
    if (file.end != FileEnd::Passed) {
        // GitHub Actions runs lines of a special form as commands. Captured output could hold such
        // lines, so commands are switched off around it, and the same token must switch them on
        // again.
        const std::string token = annotate ? githubCommandsToken() : std::string();
        if (annotate) {
            std::cout << githubStopCommands(token) << '\n';
        }
        for (const CapturedStream* stream : {&file.output, &file.error}) {
            std::cout << stream->text;
            if (!stream->text.empty() && !stream->text.ends_with('\n')) {
                // Besides tidiness, the resume command below has to start on a line of its own to
                // be recognised.
                std::cout << '\n';
            }
            if (stream->cut) {
                std::cout << "[host] ... the rest of its output is not kept\n";
            }
        }
        if (annotate) {
            // The annotation is itself a command, so it has to follow the resume line or it would
            // be shown as plain text.
            std::cout << githubResumeCommands(token) << '\n' << githubAnnotation(file) << '\n';
        }
    }
    std::cout.flush();
}

// The verdict comes back already printed; callers only collect it.
Verdict refusal(const std::string& where, const std::string& message) {
    Verdict refused = Verdict::failure(Verdict::Kind::Usage, where, message);
    report(std::cerr, verdictLine(refused));
    return refused;
}

} // namespace

Verdicts playEach(const HostOptions& options, const std::string& modulePath) {
    const std::string started = junitTimestampNow();
    if (options.junit) {
        if (const std::string problem = junitFolderProblem(*options.junit); !problem.empty()) {
            // The report's folder is the thing at fault here, so no report of this refusal is
            // attempted.
            return {refusal("--junit", problem)};
        }
    }
    // A suite refused before it plays is reported too, so that no report of an earlier run is
    // taken for this one's.
    const auto refused = [&](Verdicts verdicts) {
        if (options.junit) {
            // Only the front verdict goes into the report, so the list must not be empty.
            if (const std::string problem =
                    writeJunitFile(*options.junit, refusedReport(verdicts.front(), started));
                !problem.empty()) {
                verdicts.push_back(refusal("--junit", problem));
            }
        }
        return verdicts;
    };
    const SuiteFiles found = suiteFiles(options.scenarios);
    if (!found.problems.empty()) {
        Verdicts problems;
        // Every problem with the files is told, not just the first, and a single one is enough to
        // keep the whole suite from playing.
        for (const std::string& problem : found.problems) {
            problems.push_back(refusal("", problem));
        }
        return refused(problems);
    }
    if (options.crashDir) {
        if (const std::string problem = replayFolderProblem(*options.crashDir); !problem.empty()) {
            return refused({refusal("--crash-dir", problem)});
        }
    }
    SuitePlan plan;
    plan.options = options;
    plan.modulePath = modulePath;
    // Tested before the cast, since a negative number turned unsigned would ask for a huge number
    // of jobs. Anything not above zero means the core count.
    plan.jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs) : coreCount();
    const std::string key = suiteKey(plan, options);
    // Read before playing, because the record stored under this key at the end takes its place. No
    // record counts as no earlier failures.
    const std::vector<std::string> before = lastFailed(key).value_or(std::vector<std::string>{});
    plan.files = options.failed ? failedOnly(found.files, key) : found.files;

    const bool annotate = underGithubActions();
    const SuiteResult suite =
        playSuite(plan, [&](const FileResult& file) { printFile(file, plan, annotate); });
    if (suite.refused) {
        // The suite hands its refusal back unprinted, so it is told here before the report is
        // written.
        report(std::cerr, verdictLine(*suite.refused));
        return refused({*suite.refused});
    }
    std::cout << summaryLine(suite) << std::endl;

    Verdicts verdicts;
    if (options.junit) {
        if (const std::string problem =
                writeJunitFile(*options.junit, junitReport(suite, plan, started));
            !problem.empty()) {
            verdicts.push_back(refusal("--junit", problem));
        }
    }
    // Recorded even when a signal stopped the suite. All the files found are passed, not just
    // those chosen to play, so that earlier failures left out of this run can still be matched.
    if (const std::string problem = recordFailed(key, stillFailing(suite, before, found.files));
        !problem.empty()) {
        verdicts.push_back(refusal("", problem));
    }
    if (suite.signal != 0) {
        // After a signal the files' own verdicts are left out: the list holds the signal, behind
        // any trouble with the report or the record.
        verdicts.push_back(Verdict::stoppedBy(suite.signal));
        return verdicts;
    }
    for (const FileResult& file : suite.files) {
        // The kind is enough for the status, as printFile has already shown each file's lines.
        verdicts.push_back(Verdict::of(file.verdict.kind));
    }
    return verdicts;
}

} // namespace orbflick::host
