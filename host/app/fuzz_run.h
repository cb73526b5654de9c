#pragma once

#include "options/options.h"
#include "verdict/verdict.h"

#include <string>

namespace orbflick::host {

// A campaign of --fuzz (--runs, --seconds): the kept failures' lines on standard output, at a
// terminal a progress line as it goes, then what the seeds reached together, the lowest seed
// that failed as one session prints it, the summary and the JUnit report. Returns the verdicts
// that decide its status, each told already.
Verdicts playFuzzCampaign(const HostOptions& options, const std::string& modulePath);

} // namespace orbflick::host
