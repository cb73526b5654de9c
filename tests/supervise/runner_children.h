#pragma once

// The small children the child runner is tried with: the test program started again, doing
// what its first argument names.

#include <cstddef>
#include <string>

namespace orbflick::host {

// echo KIND   each byte it is sent comes back as the next one; 'e' ends its session with KIND
// exit N      exits with status N at once
// abort       aborts
// fault       writes through a null pointer
// hang        enters a call into the plugin that never returns
// flood       enters a call into the plugin that writes to standard output for ever
// write N     N bytes of `pattern(N, 'a')` on standard output and N/4 of 'A' on its error,
//             then ends its session as held
int playRunnerChild(const std::string& what, const std::string& argument);

// A text in which a lost or doubled chunk shows.
std::string pattern(std::size_t size, char first);

} // namespace orbflick::host
