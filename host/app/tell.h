#pragma once

#include "options/options.h"
#include "verdict/verdict.h"

namespace orbflick::host {

// Where the program meets its streams: a failure is one line on standard error; a crash or a
// hang also gets its replay file, named on the next line, and the notice of a fresh session
// that goes on; a difference found by --fuzz gets its replay on standard output. What did not
// fail, or was said in the session's output already, prints nothing.
void tell(const Verdict& verdict, const HostOptions& options);

} // namespace orbflick::host
