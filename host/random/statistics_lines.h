#pragma once

#include "rules/statistics.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// "1 push", "2 pushes": n and the word, plural but for one.
std::string counted(std::int64_t n, std::string_view what);

// What a random session reached of the rules, as the lines it ends with, each starting with
// `name`: the statements it played by kind, its shots and pushes, the shots each condition
// stopped (in the plugin's order), the shots on the counted ticks about the cooldown's end;
// then, if any, a warning naming the conditions and the edges it never reached.
std::vector<std::string> statisticsLines(std::string_view name, const RuleStatistics& statistics);

} // namespace orbflick::host
