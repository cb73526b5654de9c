#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Plays a seeded random session through the module and the reference model side by side and
// stops at the first difference, printing the seed, the step and a scenario that replays it.
// Returns the exit status: 0 no difference, 1 a difference, 2 an unusable module.
int playRandomSession(const std::string& modulePath, std::uint64_t seed, std::int64_t ticks,
                      std::ostream& out, std::ostream& err);
