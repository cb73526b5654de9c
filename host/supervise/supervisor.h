#pragma once

#include "language/sources.h"
#include "options/options.h"

#include <string>
#include <vector>

namespace orbflick::host {

// Plays the session in a child process, the host program run again, and supervises it: a
// crash, a call into the plugin that does not return within the timeout, or the plugin ending
// the process is reported with where the session was, and a replay of it is written. Standard
// input is read here and passed on a line at a time; at a terminal a fresh session goes on
// after a crash. Returns the exit status.
int superviseSession(const std::vector<std::string>& arguments, const HostOptions& options,
                     const std::vector<Source>& sources);

// The child's part: plays the session the supervisor handed over, the sources as the
// supervisor read them, and returns its status. Returns nullopt when this process is no child.
std::optional<int> playSupervisedSession(const HostOptions& options, const std::string& modulePath);

} // namespace orbflick::host
