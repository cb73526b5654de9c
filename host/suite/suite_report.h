#pragma once

// A suite as a JUnit report: a testcase for each file, played or not.

#include "junit/junit.h"
#include "suite/suite.h"

#include <string>

namespace orbflick::host {

// A failure for a failed expectation, an error for anything else that did not pass, a skip for
// a file a signal left unplayed; the message is the file's line, the session's output in
// system-out and system-err. `timestamp` is when the suite started, ISO 8601.
JunitReport junitReport(const SuiteResult& suite, const SuitePlan& plan,
                        const std::string& timestamp);

// A suite refused before any file played: one error, the refusal's line its message.
JunitReport refusedReport(const Verdict& refused, const std::string& timestamp);

} // namespace orbflick::host
