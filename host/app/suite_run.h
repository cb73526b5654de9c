#pragma once

#include "options/options.h"
#include "verdict/verdict.h"

#include <string>

namespace orbflick::host {

// --each: the files found, or only those that failed the last time, played as a suite; its lines
// on standard output as each file ends, then the summary, the JUnit report and the record of
// what failed. Returns a verdict for each file (or the one that refused them all, or the signal
// that stopped them), each told already.
Verdicts playEach(const HostOptions& options, const std::string& modulePath);

} // namespace orbflick::host
