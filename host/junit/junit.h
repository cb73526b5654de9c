#pragma once

// A JUnit XML report of a run of several tests, as CI systems read it: one testsuite of
// testcases, each passed, failed, in error or skipped.

#include <string>
#include <vector>

namespace orbflick::host {

struct JunitCase {
    std::string name;      // the test: a scenario's path as shown, "seed 7"
    std::string className; // the folder of the file, dotted, or the suite's name
    std::string file;      // the `file` attribute (a path); empty for none
    double seconds = 0;
    enum class Result { Passed, Failure, Error, Skipped };
    Result result = Result::Passed;
    // The failure's, the error's or the skip's; a passed case writes none of them. The message
    // is one line, FILE:LINE: ...; the type says what ended it ("expectation failed",
    // "crashed"); the detail is the element's text.
    std::string message;
    std::string type;
    std::string detail;
    std::string out, err; // system-out and system-err
};

struct JunitReport {
    std::string name; // the testsuite's, e.g. "orbflick-host"
    double seconds = 0;
    std::string timestamp; // ISO 8601; empty for none
    std::vector<JunitCase> cases;
};

// The report's text, UTF-8. The names, counts and times are always there; a file, timestamp,
// message, type, system-out or system-err that is empty is left out. Times are seconds with
// three decimals; a negative time or one that is not a number is 0.000.
// Text XML 1.0 cannot hold is shown as escapes, as the host shows unsafe text: `\x01` for a
// control byte or a byte of invalid UTF-8, `\ufffe` for the two code points that are not
// characters; in an attribute, a tab or a line's end is a space. Throws std::runtime_error if
// the platform's XML writer fails.
std::string junitXml(const JunitReport& report);

// Now, as a report's timestamp gives it: ISO 8601 in UTC.
std::string junitTimestampNow();

// Why a report could not be written at `path`, found before anything plays: "" or one line.
std::string junitFolderProblem(const std::string& path);

// The report written to the file at `path`, whole or not at all: into PATH.part beside it, then
// renamed onto it. "" or one line saying what went wrong and where.
std::string writeJunitFile(const std::string& path, const JunitReport& report);

} // namespace orbflick::host
