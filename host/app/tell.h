#pragma once

#include "options/options.h"
#include "supervise/shrink_file.h"
#include "verdict/verdict.h"

namespace orbflick::host {

// Where the program meets its streams: a failure is one line on standard error; a crash or a
// hang also gets its replay file, named on the next line, and the notice of a fresh session
// that goes on; a difference found by --fuzz gets its replay on standard output. What did not
// fail, or was said in the session's output already, prints nothing.
void tell(const Verdict& verdict, const HostOptions& options);

// What `--shrink` found: a file that holds, one line; one that cannot be played, its failure;
// else the smallest form on standard output, and on standard error its failure and then the
// shrink line. Returns the verdict that decides the status: the smallest form's.
Verdict tell(const FileShrink& shrink);

} // namespace orbflick::host
