/*
 * Converts a suite's result into the data of a JUnit report. Files with a result come first, in
 * the order of the results; files of the plan without one follow as skipped. Messages and details
 * are taken from the same functions that make the console lines, so a change to those lines shows
 * here too. A suite that was refused gets a report with a single error in place of its files.
 */
#include "suite/suite_report.h"

#include "suite/suite_lines.h"
#include "verdict/status.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace orbflick::host {

namespace {

// The file's folder, dotted as the CI systems group their tests by class.
std::string classOf(const std::string& file) {
    // The root is dropped and the rest normalised: `/t/sub/a.scenario` gives `t.sub`, and
    // `./t/a.scenario` gives `t`. A file with no folder, `a.scenario` or `./a.scenario`, falls
    // back to the host's own name.
    std::string folder = std::filesystem::path(file)
                             .parent_path()
                             .relative_path()
                             .lexically_normal()
                             .generic_string();
    // Normalising can leave a slash at the end, as `t/.` becomes `t/`, which would turn into a
    // trailing dot.
    while (folder.ends_with('/')) {
        folder.pop_back();
    }
    std::replace(folder.begin(), folder.end(), '/', '.');
    return folder.empty() || folder == "." ? "orbflick-host" : folder;
}

JunitCase caseOf(const FileResult& file, const SuitePlan& plan) {
    JunitCase test;
    test.name = file.file;
    test.className = classOf(file.file);
    test.file = file.file;
    test.seconds = file.seconds;
    // A passed case leaves here with the default result, and without the session's output.
    if (file.end == FileEnd::Passed) {
        return test;
    }
    // Only a failed expectation is a failure; crashes and hangs are errors.
    test.result = file.verdict.kind == Verdict::Kind::ExpectationFailed ? JunitCase::Result::Failure
                                                                        : JunitCase::Result::Error;
    test.message = fileMessage(file);
    test.type = std::string(kindName(file.verdict.kind));
    std::vector<std::string> lines = fileLines(file, plan);
    // Starts at 1 because the first line says what the message already holds.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        test.detail += lines[i].substr(lines[i].find_first_not_of(' ')) + '\n';
    }
    test.out = file.output.text;
    test.err = file.error.text;
    return test;
}

} // namespace

JunitReport junitReport(const SuiteResult& suite, const SuitePlan& plan,
                        const std::string& timestamp) {
    JunitReport report;
    report.name = "orbflick-host";
    report.seconds = suite.seconds;
    report.timestamp = timestamp;
    std::set<std::string> ended;
    for (const FileResult& file : suite.files) {
        ended.insert(file.file);
        report.cases.push_back(caseOf(file, plan));
    }
    for (const std::string& file : plan.files) {
        // Matched by exact text, so a result must carry its file's name just as the plan spells
        // it, or the file would be reported twice.
        if (!ended.contains(file)) {
            JunitCase test;
            test.name = file;
            test.className = classOf(file);
            test.file = file;
            test.result = JunitCase::Result::Skipped;
            test.message = "not played to its end: stopped by " + signalName(suite.signal);
            report.cases.push_back(std::move(test));
        }
    }
    return report;
}

// No file was played, so the one case names no file and the times stay at their defaults.
JunitReport refusedReport(const Verdict& refused, const std::string& timestamp) {
    JunitReport report;
    report.name = "orbflick-host";
    report.timestamp = timestamp;
    JunitCase test;
    test.name = "the suite";
    test.className = "orbflick-host";
    test.result = JunitCase::Result::Error;
    test.message = verdictLine(refused);
    test.type = std::string(kindName(refused.kind));
    report.cases.push_back(std::move(test));
    return report;
}

} // namespace orbflick::host
